#pragma once
// Decimal integer parsing whose errors read as Go's strconv words them, for
// the places where such an error is quoted to the user.
#include <cstdint>
#include <string_view>

#include "support/error.h"

namespace support {

// Go's strconv.ParseUint(s, 10, 64): ASCII digits only, no sign. Fails with
// `strconv.ParseUint: parsing "s": invalid syntax` or `...: value out of range`.
Result<std::uint64_t> ParseUint(std::string_view s);
// Go's strconv.ParseInt(s, 10, 64): an optional "+" or "-", then digits.
// Errors name strconv.ParseInt.
Result<std::int64_t> ParseInt(std::string_view s);

}  // namespace support
