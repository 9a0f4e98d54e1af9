#pragma once
// Test comments are comment lines of a Mirel source as its lexer reads
// them: a line that begins inside a text literal is part of the text,
// whatever it looks like.
#include <string>
#include <string_view>
#include <vector>

#include "cmd/mirel/labtest/lines.h"

namespace mirel::labtest {

// The comment lines of the source that any of the patterns matches, trimmed,
// in order. Lines end where the lexer ends them (a carriage return ends one
// too). A source that does not lex has its lines split at line feeds and
// matched whatever they lie in, as LinePatterns::lines does.
std::vector<std::string> comment_lines(std::string_view source, const LinePatterns& patterns);

}  // namespace mirel::labtest
