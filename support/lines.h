#pragma once
// Text cut at its line feeds.
#include <string_view>
#include <vector>

namespace support {

// The pieces of text between its line feeds, views into it: "a\nb" gives
// "a" and "b", "a\n" gives "a" and "", and "" gives one empty piece. A
// carriage return stays part of its piece.
std::vector<std::string_view> SplitLines(std::string_view text);

}  // namespace support
