#include "support/format.h"

#include <fmt/format.h>

namespace support {

std::string HexEncode(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.resize(bytes.size() * 2);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    out[2 * i] = kDigits[bytes[i] >> 4];
    out[2 * i + 1] = kDigits[bytes[i] & 0x0f];
  }
  return out;
}

std::string HexPrefixed(std::span<const std::uint8_t> bytes) { return "0x" + HexEncode(bytes); }

std::string HexUint(std::uint64_t v) { return fmt::format("{:#x}", v); }

}  // namespace support
