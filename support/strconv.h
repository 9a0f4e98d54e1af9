#pragma once
// Integer parsing with the error texts that the lab quotes to its users
// (`strconv.ParseUint: parsing "12a": invalid syntax`), and the quoting of a
// text that those messages use.
#include <cstdint>
#include <string>
#include <string_view>

#include "support/error.h"

namespace support {

// A decimal unsigned 64-bit number: ASCII digits only, no sign or blanks
// ("007" gives 7). Fails with `strconv.ParseUint: parsing "s": invalid
// syntax` (s as Quote writes it) for an empty text or any other character,
// and with `...: value out of range` above 18446744073709551615.
Result<std::uint64_t> ParseUint(std::string_view s);
// A decimal signed 64-bit number: an optional "+" or "-", then digits ("-12",
// "+7"). The same errors, naming strconv.ParseInt; the range is
// -9223372036854775808 to 9223372036854775807.
Result<std::int64_t> ParseInt(std::string_view s);

// An unsigned 64-bit number in base 0 or 2 to 36 (any other base aborts).
// Digits are 0-9, then letters of either case for 10 and up ("zz" in base
// 36 is 1295). Base 0 takes the base from a prefix: "0x" 16, "0o" 8, "0b" 2,
// in either case and only when more follows; else a leading 0 means octal
// ("017" is 15); else decimal. In base 0 single underscores may stand
// between digits and after a prefix ("1_000", "0x_ff"), never first, last
// or doubled; they are checked after every digit has been read. Digits are
// read left to right and the first fault decides: `value out of range` as
// soon as the value passes 2^64-1, `invalid syntax` for a character that is
// not a digit of the base; errors name strconv.ParseUint.
Result<std::uint64_t> ParseUint(std::string_view s, int base);

// s in double quotes, escaped so that every byte can be read back: printable
// characters (by the pinned Unicode tables) as they are; " and \ behind a
// backslash; \a \b \f \n \r \t \v; other control characters and bytes
// outside valid UTF-8 as \xNN; other unprintable characters as \uNNNN, or
// \UNNNNNNNN above U+FFFF; hex digits in lower case. The text
// `a"b<tab>é<byte FF><U+200B>` gives `"a\"b\té\xff\u200b"`.
std::string Quote(std::string_view s);

}  // namespace support
