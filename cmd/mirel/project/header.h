#pragma once
// The header line that ties a source file to its module: "mirel", white
// space, the module's name, at the start of a line. White space and word
// characters are Unicode's; the name is matched as literal text, never as a
// pattern, so any name can be searched for. A line ends as the lexer ends
// it: at a line feed, a carriage return and line feed, or a carriage return
// alone.
#include <optional>
#include <string>
#include <string_view>

namespace mirel {

// True when text has a line "mirel", one or more white-space characters
// (line feeds included), then module, not followed by a word character
// where module ends in one (and followed by one where it does not).
bool header_names(std::string_view text, std::string_view module);

// The rest of the first header line: after "mirel" and its white space, up
// to the last place on that line where word and non-word characters meet
// ("mirel Ledger // main" gives "Ledger // main", "mirel Ledger;" gives
// "Ledger"). Nothing when no line qualifies.
std::optional<std::string> first_header_rest(std::string_view text);

}  // namespace mirel
