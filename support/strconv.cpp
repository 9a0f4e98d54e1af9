#include "support/strconv.h"

#include <limits>
#include <string>

#include <fmt/format.h>

namespace support {
namespace {

// Go's strconv.Quote for the texts these parsers meet: printable ASCII as is,
// the usual backslash escapes, other control bytes as \xNN. Bytes from 0x80
// up are kept as they are.
std::string Quote(std::string_view s) {
  std::string out = "\"";
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\a': out += "\\a"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\v': out += "\\v"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += fmt::format("\\x{:02x}", c);
        } else {
          out.push_back(ch);
        }
    }
  }
  out += '"';
  return out;
}

enum class Fault { None, Syntax, Range };

Fault ParseDigits(std::string_view s, std::uint64_t& out) {
  if (s.empty()) return Fault::Syntax;
  std::uint64_t v = 0;
  for (const char c : s) {
    if (c < '0' || c > '9') return Fault::Syntax;
    const auto d = static_cast<std::uint64_t>(c - '0');
    // Like Go, the overflow is reported where it happens, before any bad
    // character further on.
    if (v > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return Fault::Range;
    v = v * 10 + d;
  }
  out = v;
  return Fault::None;
}

std::unexpected<Error> NumError(std::string_view fn, std::string_view s, Fault f) {
  return Failf("strconv.{}: parsing {}: {}", fn, Quote(s),
               f == Fault::Syntax ? "invalid syntax" : "value out of range");
}

}  // namespace

Result<std::uint64_t> ParseUint(std::string_view s) {
  std::uint64_t v = 0;
  if (const Fault f = ParseDigits(s, v); f != Fault::None) return NumError("ParseUint", s, f);
  return v;
}

Result<std::int64_t> ParseInt(std::string_view s) {
  std::string_view digits = s;
  bool negative = false;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  std::uint64_t v = 0;
  Fault f = ParseDigits(digits, v);
  constexpr std::uint64_t kLimit = std::uint64_t{1} << 63;  // |min int64|
  if (f == Fault::None && (negative ? v > kLimit : v >= kLimit)) f = Fault::Range;
  if (f != Fault::None) return NumError("ParseInt", s, f);
  if (negative) return static_cast<std::int64_t>(0 - v);
  return static_cast<std::int64_t>(v);
}

}  // namespace support
