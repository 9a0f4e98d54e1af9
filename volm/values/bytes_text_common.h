#pragma once
// Pieces of work shared by the byte-string, text and address methods.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "volm/exception/exception.h"
#include "volm/values/uint256.h"

namespace volm::values::detail {

struct Cut {
  std::size_t start, size;
};

// Where s splits at every occurrence of delim, scanning from the left
// without overlaps: one piece more than there are occurrences. An empty
// delim cuts after each UTF-8 character (each byte outside a valid sequence
// alone), so an empty s gives no piece at all.
std::vector<Cut> SplitCuts(std::string_view s, std::string_view delim);
// SplitCuts, or the memory exception when the pieces it leads to (a value
// and a varray slot each) would not fit the call's memory budget; counted
// before anything is allocated.
exception::Expected<std::vector<Cut>> SplitCutsWithin(std::string_view s, std::string_view delim);

// The bytes read as a big-endian number; at most 32 of them.
Uint256 Uint256FromBigEndian(std::span<const std::uint8_t> bytes);

}  // namespace volm::values::detail
