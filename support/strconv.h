#pragma once
// Integer parsing whose errors read as Go's strconv words them, for the
// places where such an error is quoted to the user, and Go's quoting of a
// text.
#include <cstdint>
#include <string>
#include <string_view>

#include "support/error.h"

namespace support {

// Go's strconv.ParseUint(s, 10, 64): ASCII digits only, no sign. Fails with
// `strconv.ParseUint: parsing "s": invalid syntax` or `...: value out of range`.
Result<std::uint64_t> ParseUint(std::string_view s);
// Go's strconv.ParseInt(s, 10, 64): an optional "+" or "-", then digits.
// Errors name strconv.ParseInt.
Result<std::int64_t> ParseInt(std::string_view s);

// Go's strconv.ParseUint(s, base, 64) for base 0 or 2 to 36 (any other base
// aborts). Digits are 0-9 and letters of either case. Base 0 takes the base
// from a prefix (0x, 0o, 0b in either case, when more follows; else a
// leading 0 means octal; else decimal) and allows single underscores between
// digits and after a prefix, checked only once every digit has been read.
// The first fault met decides: "value out of range" past 2^64-1, otherwise
// "invalid syntax"; errors name strconv.ParseUint.
Result<std::uint64_t> ParseUint(std::string_view s, int base);

// Go's strconv.Quote: s in double quotes; printable characters as they are;
// a quote or backslash escaped; \a \b \f \n \r \t \v; other control
// bytes and bytes outside valid UTF-8 as \xNN; other unprintable characters
// as \uNNNN or \UNNNNNNNN. Printable follows the pinned Unicode data.
std::string Quote(std::string_view s);

}  // namespace support
