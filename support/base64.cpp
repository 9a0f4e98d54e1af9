/*
 * Converts between bytes and padded Base64 text, three bytes to four digits of six bits. Both
 * directions share one alphabet, from which the decoding table is built at compile time. The
 * decoder gathers digits into a quantum of four, and stops at the first bad character with its
 * position in the text.
 */
#include "support/base64.h"

#include <array>

#include <fmt/format.h>

namespace support {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Filled with -1 first, because 0 is the value of the digit A. The padding sign stays at -1 too
// and is handled before any lookup.
constexpr std::array<int, 256> kDecode = [] {
  std::array<int, 256> t{};
  t.fill(-1);
  for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = i;
  return t;
}();

std::unexpected<Error> illegal(std::size_t at) { return Failf("illegal base64 data at input byte {}", at); }

}  // namespace

std::string Base64Encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t v = bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2];
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest != 0) {
    // Absent bytes count as zero bits. A single 0x4d yields the digits 19 and 16, so the text is
    // TQ==.
    const std::uint32_t v = bytes[i] << 16 | (rest == 2 ? bytes[i + 1] << 8 : 0);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

Result<Bytes> Base64Decode(std::string_view text) {
  Bytes out;
  out.reserve(text.size() / 4 * 3);
  int quantum[4];
  std::size_t at[4];  // where each digit of the quantum stood
  int n = 0;
  int pads = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') continue;
    if (c == '=') {
      // Padding may only fill the last one or two places of a quantum.
      if (n < 2 || pads + n >= 4) return illegal(i);
      ++pads;
      if (n + pads == 4) {
        out.push_back(static_cast<std::uint8_t>(quantum[0] << 2 | quantum[1] >> 4));
        if (n == 3) out.push_back(static_cast<std::uint8_t>((quantum[1] & 15) << 4 | quantum[2] >> 2));
        // Nothing but line breaks may follow the padding.
        for (std::size_t j = i + 1; j < text.size(); ++j) {
          if (text[j] != '\r' && text[j] != '\n') return illegal(j);
        }
        return out;
      }
      continue;
    }
    // No digit may follow a padding sign: TQ=A fails at byte 3.
    if (pads != 0) return illegal(i);
    const int d = kDecode[static_cast<unsigned char>(c)];
    if (d < 0) return illegal(i);
    at[n] = i;
    quantum[n++] = d;
    if (n == 4) {
      out.push_back(static_cast<std::uint8_t>(quantum[0] << 2 | quantum[1] >> 4));
      out.push_back(static_cast<std::uint8_t>((quantum[1] & 15) << 4 | quantum[2] >> 2));
      out.push_back(static_cast<std::uint8_t>((quantum[2] & 3) << 6 | quantum[3]));
      n = 0;
    }
  }
  // The text ended inside a quantum. The error points at that quantum's first digit: TWFuTQ fails
  // at byte 4.
  if (n != 0 || pads != 0) return illegal(n != 0 ? at[0] : text.size());
  return out;
}

}  // namespace support
