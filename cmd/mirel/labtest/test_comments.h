#pragma once
// Test comments are comment lines of a Mirel source as its lexer reads
// them: a line that begins inside a text literal is part of the text,
// whatever it looks like.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cmd/mirel/labtest/lines.h"

namespace mirel::labtest {

// One comment line: its row, counted from 0 as the lexer counts lines, and
// its trimmed text.
struct CommentLine {
  std::size_t row = 0;
  std::string text;

  bool operator==(const CommentLine&) const = default;
};

// The comment lines of the source that any of the patterns matches, trimmed,
// in order. Lines end where the lexer ends them (a carriage return ends one
// too). A source that does not lex has its lines split at line feeds and
// matched whatever they lie in, as LinePatterns::lines does; their rows are
// still the lexer's.
std::vector<CommentLine> comment_lines(std::string_view source, const LinePatterns& patterns);

// The test comments of one source file of a module: its invocations
// ("// <") and its expectations ("// >"), each in the file's order.
struct SourceTestComments {
  std::string_view file;
  std::vector<CommentLine> invocations;
  std::vector<CommentLine> expectations;
};

// Where a module's test comments stop pairing up, walking the files in the
// order given and each file's lines in order: the first invocation with
// another invocation, or the end, before any expectation follows it, or the
// first expectation with no open invocation before it. Told as "<file>:<line>:
// <comment> has no // >" (or "has no // <"), the line counted from 1, file
// and comment as shown(). Nothing when every comment has its partner.
std::optional<std::string> first_unpaired(const std::vector<SourceTestComments>& sources);

}  // namespace mirel::labtest
