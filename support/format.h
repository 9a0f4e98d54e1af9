#pragma once
// Small text forms used across the lab: hex with a 0x prefix, and the hex
// decoder whose messages read as Go's encoding/hex words them.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "support/error.h"
#include "support/hostvalue.h"

namespace support {

// "0x" and the lower-case hex digits of the bytes ("0x" for none): Go's %#x.
std::string HexPrefixed(std::span<const std::uint8_t> bytes);
// Go's %#x of bytes exactly: as HexPrefixed, but nothing at all for no bytes.
// Display forms (error data, hex byte values) print this way.
std::string HexPrefixedOrEmpty(std::span<const std::uint8_t> bytes);
// Lower-case hex digits of the bytes, no prefix.
std::string HexEncode(std::span<const std::uint8_t> bytes);
// "0x" and the number in hex without leading zeros ("0x0" for zero).
std::string HexUint(std::uint64_t v);

// Decodes pairs of hex digits (either case, no prefix). Fails with
// "encoding/hex: invalid byte: U+0058 'X'" for the first non-hex character
// (reported before a bad length) or "encoding/hex: odd length hex string".
Result<Bytes> HexDecode(std::string_view text);

}  // namespace support
