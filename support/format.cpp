#include "support/format.h"

#include <fmt/format.h>

namespace support {

namespace {

// Two lower-case digits a byte, from `offset` of a string sized for them.
std::string Hex(std::span<const std::uint8_t> bytes, std::size_t offset) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(offset + 2 * bytes.size(), '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    out[offset + 2 * i] = kDigits[bytes[i] >> 4];
    out[offset + 2 * i + 1] = kDigits[bytes[i] & 0x0f];
  }
  return out;
}

}  // namespace

std::string HexEncode(std::span<const std::uint8_t> bytes) { return Hex(bytes, 0); }

// Written into one string: constants of a module are exported this way.
std::string HexPrefixed(std::span<const std::uint8_t> bytes) {
  std::string out = Hex(bytes, 2);
  out[0] = '0';
  out[1] = 'x';
  return out;
}

std::string HexPrefixedOrEmpty(std::span<const std::uint8_t> bytes) {
  return bytes.empty() ? std::string() : HexPrefixed(bytes);
}

std::string HexUint(std::uint64_t v) { return fmt::format("{:#x}", v); }

namespace {

int HexDigit(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "U+00XX" and, when the byte is a printable character, a blank and the
// character in single quotes (as UTF-8). Within Latin-1 the printable ones
// are 0x20-0x7E, 0xA1-0xAC and 0xAE-0xFF.
std::string InvalidByte(unsigned char c) {
  std::string out = fmt::format("encoding/hex: invalid byte: U+{:04X}", c);
  const bool printable = (c >= 0x20 && c <= 0x7E) || (c >= 0xA1 && c != 0xAD);
  if (!printable) return out;
  out += " '";
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
  out += '\'';
  return out;
}

}  // namespace

Result<Bytes> HexDecode(std::string_view text) {
  Bytes out;
  out.reserve(text.size() / 2);
  std::size_t i = 1;
  for (; i < text.size(); i += 2) {
    const auto hi = static_cast<unsigned char>(text[i - 1]);
    const auto lo = static_cast<unsigned char>(text[i]);
    const int a = HexDigit(hi);
    const int b = HexDigit(lo);
    if (a < 0) return Fail(InvalidByte(hi));
    if (b < 0) return Fail(InvalidByte(lo));
    out.push_back(static_cast<std::uint8_t>((a << 4) | b));
  }
  if (text.size() % 2 == 1) {
    // A bad character is the earlier problem, so it wins over the length.
    const auto last = static_cast<unsigned char>(text.back());
    if (HexDigit(last) < 0) return Fail(InvalidByte(last));
    return Fail("encoding/hex: odd length hex string");
  }
  return out;
}

std::string EscapeControls(std::string_view text) {
  const auto isControl = [](unsigned char c) { return c < 0x20 || c == 0x7f; };
  // C1 characters in UTF-8: C2 80 to C2 9F.
  const auto isC1 = [&](std::size_t i) {
    return static_cast<unsigned char>(text[i]) == 0xc2 && i + 1 < text.size() &&
           (static_cast<unsigned char>(text[i + 1]) & 0xe0) == 0x80;
  };
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (isControl(c)) {
      out += fmt::format("\\x{:02x}", c);
    } else if (isC1(i)) {
      out += fmt::format("\\u{:04x}", static_cast<unsigned char>(text[++i]));
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

std::string QuoteValue(std::string_view value, const std::function<std::string(std::string_view)>& quote) {
  if (value.size() <= kQuotedBytes) return quote(value);
  std::size_t cut = kQuotedBytes;
  // Not inside a UTF-8 sequence: continuation bytes are 10xxxxxx.
  while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xc0) == 0x80) --cut;
  return fmt::format("{} ({} bytes)", quote(std::string(value.substr(0, cut)) + "..."), value.size());
}

std::string QuoteValue(std::string_view value, std::string_view mark) {
  return QuoteValue(value, [mark](std::string_view v) { return fmt::format("{}{}{}", mark, EscapeControls(v), mark); });
}

}  // namespace support
