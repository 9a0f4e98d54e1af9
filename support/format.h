#pragma once
// Small text forms used across the lab: hex with a 0x prefix, the hex
// decoder with the messages the lab prints for bad hex text, and how a
// message quotes a value it read.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "support/error.h"
#include "support/hostvalue.h"

namespace support {

// "0x" and two lower-case hex digits per byte: f6 cd gives "0xf6cd", no
// bytes give "0x".
std::string HexPrefixed(std::span<const std::uint8_t> bytes);
// As HexPrefixed, but no bytes give the empty text, not "0x". Display forms
// (error data, hex byte values) print this way.
std::string HexPrefixedOrEmpty(std::span<const std::uint8_t> bytes);
// Two lower-case hex digits per byte, no prefix: f6 cd gives "f6cd".
std::string HexEncode(std::span<const std::uint8_t> bytes);
// "0x" and the number in lower-case hex without leading zeros: 255 gives
// "0xff", 0 gives "0x0".
std::string HexUint(std::uint64_t v);

// Decodes pairs of hex digits, either case, no prefix: "F6cd" gives f6 cd.
// The first byte that is not a hex digit fails with "encoding/hex: invalid
// byte: U+0058 'X'": "U+" and the byte's value in four upper-case hex digits,
// then, when the byte is a printable Latin-1 character (20-7E, A1-AC or
// AE-FF), a blank and the character in single quotes, in UTF-8; a newline
// gives "U+000A" alone. A bad byte anywhere is reported before a bad length;
// an odd number of digits fails with "encoding/hex: odd length hex string".
Result<Bytes> HexDecode(std::string_view text);

// text with each control character written as an escape, so that a value
// a message quotes cannot move the cursor, wipe the line or colour the
// terminal: \n, \r and \t, other C0 characters and DEL as \xNN, C1 characters
// (U+0080-U+009F) as \uNNNN. Everything else, a backslash too, stays as it
// is, so escaping twice changes nothing: "a<LF>b<ESC>[31m" gives
// "a\nb\x1b[31m".
std::string EscapeControls(std::string_view text);

// The longest value a message quotes whole.
inline constexpr std::size_t kQuotedBytes = 80;

// A value from a file or a manifest as a message quotes it: between the
// marks, its control characters escaped (EscapeControls), whole when it is
// at most kQuotedBytes long; a longer one only by its first kQuotedBytes
// bytes (whole characters) and "...", followed by its length, so that a
// 20 MB kind costs a line, not 20 MB:
// QuoteValue("state") gives 'state', a long kind 'aaaa...' (20971520 bytes).
std::string QuoteValue(std::string_view value, std::string_view mark = "'");
// As QuoteValue, with the (possibly shortened) value written by quote, for
// messages that escape it (JSON text).
std::string QuoteValue(std::string_view value, const std::function<std::string(std::string_view)>& quote);

}  // namespace support
