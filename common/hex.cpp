/*
 * Strips an optional prefix and hands the digits to support::HexDecode; FromHex also pads odd
 * text, then goes through Hex2Bytes.
 */
#include "common/hex.h"

#include <string>

#include "support/format.h"

namespace common {
namespace {

bool hasPrefix(std::string_view s) { return s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X'); }

}  // namespace

support::Result<support::Bytes> Hex2Bytes(std::string_view s) {
  if (hasPrefix(s)) s.remove_prefix(2);
  return support::HexDecode(s);
}

support::Result<support::Bytes> FromHex(std::string_view s) {
  if (hasPrefix(s)) s.remove_prefix(2);
  // Counted without the prefix: "0xabc" leaves three digits and is decoded as "0abc".
  if (s.size() % 2 == 0) return Hex2Bytes(s);
  return Hex2Bytes("0" + std::string(s));
}

}  // namespace common
