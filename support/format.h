#pragma once
// Small text forms used across the lab: hex with a 0x prefix.
#include <cstdint>
#include <span>
#include <string>

namespace support {

// "0x" and the lower-case hex digits of the bytes ("0x" for none): Go's %#x.
std::string HexPrefixed(std::span<const std::uint8_t> bytes);
// Lower-case hex digits of the bytes, no prefix.
std::string HexEncode(std::span<const std::uint8_t> bytes);
// "0x" and the number in hex without leading zeros ("0x0" for zero).
std::string HexUint(std::uint64_t v);

}  // namespace support
