#pragma once
// Hex decoding of byte strings with an optional "0x" prefix. The plain
// decoder is support::HexDecode, the writers support::HexEncode and
// support::HexPrefixed (always lower case).
#include <string_view>

#include "support/error.h"
#include "support/hostvalue.h"

namespace common {

// Removes one leading "0x" or "0X", then decodes two digits a byte; fails on
// an odd number of digits or a character that is not a hex digit, naming it.
support::Result<support::Bytes> Hex2Bytes(std::string_view s);
// Removes one leading "0x" or "0X", puts a "0" before an odd number of digits,
// then Hex2Bytes (which removes a further prefix if one follows).
support::Result<support::Bytes> FromHex(std::string_view s);

}  // namespace common
