/*
 * Turns text into 64-bit integers and writes text as an escaped, quoted literal. Both parsers go
 * through Parse, which works on an unsigned magnitude and answers with a Fault rather than a
 * message. ParseInt takes the sign off first and applies the signed range afterwards. A fault
 * becomes an Error in NumError, which shows the caller's full text, sign and prefix included, by
 * way of Quote.
 */
#include "support/strconv.h"

#include <limits>
#include <string>

#include <fmt/format.h>

#include "common/unicode/unicode.h"
#include "support/invariant.h"

namespace support {
namespace {

enum class Fault { None, Syntax, Range };

// Setting bit 0x20 folds A-Z onto a-z. It alters other characters too ('_' becomes 0x7F), so the
// result is fit for comparing with lower-case letters, not for output.
char Lower(char c) { return static_cast<char>(c | 0x20); }

// Underscores only between digits, or between a base prefix and a digit:
// "1_000" and "0x_ff" pass, "_1", "1_", "1__0" and "0_x1" do not.
bool UnderscoresOk(std::string_view s) {
  char saw = '^';  // ^ start, 0 digit or prefix, _ underscore, ! other
  std::size_t i = 0;
  bool hex = false;
  if (s.size() >= 2 && s[0] == '0' && (Lower(s[1]) == 'b' || Lower(s[1]) == 'o' || Lower(s[1]) == 'x')) {
    i = 2;
    // The prefix counts as a digit, which lets an underscore follow it directly.
    saw = '0';
    hex = Lower(s[1]) == 'x';
  }
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if ((c >= '0' && c <= '9') || (hex && Lower(c) >= 'a' && Lower(c) <= 'f')) {
      saw = '0';
      continue;
    }
    if (c == '_') {
      if (saw != '0') return false;
      saw = '_';
      continue;
    }
    if (saw == '_') return false;
    saw = '!';
  }
  return saw != '_';
}

Fault Parse(std::string_view s, int base, std::uint64_t& out) {
  if (s.empty()) return Fault::Syntax;
  const std::string_view whole = s;
  const bool base0 = base == 0;
  if (base0) {
    base = 10;
    if (s[0] == '0') {
      // A prefix needs something behind it: "0x" alone falls to octal, where 'x' is a syntax
      // error. A lone "0" also goes to octal, leaves no digits to read and gives 0.
      const char p = s.size() >= 3 ? Lower(s[1]) : '\0';
      base = p == 'b' ? 2 : p == 'x' ? 16 : 8;
      s.remove_prefix(p == 'b' || p == 'o' || p == 'x' ? 2 : 1);
    }
  }
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  const auto b = static_cast<std::uint64_t>(base);
  // The smallest n for which n * b no longer fits in 64 bits. In base 10 it is
  // 1844674407370955162.
  const std::uint64_t cutoff = kMax / b + 1;
  bool underscores = false;
  std::uint64_t n = 0;
  for (const char c : s) {
    std::uint64_t d;
    if (c == '_' && base0) {
      underscores = true;
      continue;
    }
    if (c >= '0' && c <= '9') {
      d = static_cast<std::uint64_t>(c - '0');
    } else if (Lower(c) >= 'a' && Lower(c) <= 'z') {
      d = static_cast<std::uint64_t>(Lower(c) - 'a' + 10);
    } else {
      return Fault::Syntax;
    }
    if (d >= b) return Fault::Syntax;
    // Overflow is reported where it happens, before any later fault.
    if (n >= cutoff) return Fault::Range;
    n *= b;
    const std::uint64_t n1 = n + d;
    // The product can fit while the sum wraps: 18446744073709551610 + 6 becomes 0, which is below
    // n.
    if (n1 < n) return Fault::Range;
    n = n1;
  }
  // Checks the text with its prefix, which s has lost by now. Without this, "0x_" would pass as 0.
  if (underscores && !UnderscoresOk(whole)) return Fault::Syntax;
  out = n;
  return Fault::None;
}

std::unexpected<Error> NumError(std::string_view fn, std::string_view s, Fault f) {
  return Failf("strconv.{}: parsing {}: {}", fn, Quote(s),
               f == Fault::Syntax ? "invalid syntax" : "value out of range");
}

constexpr char kHexDigits[] = "0123456789abcdef";

// Writes a fixed width, highest digit first: 0x200B with 4 digits shifts by 12, 8, 4 and 0 and
// gives "200b".
void AppendHex(std::string& out, char32_t v, int digits) {
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out.push_back(kHexDigits[(v >> shift) & 0xF]);
}

}  // namespace

std::string Quote(std::string_view s) {
  namespace u = common::unicode;
  std::string out = "\"";
  out.reserve(s.size() + 2);
  for (std::size_t i = 0; i < s.size();) {
    const u::Rune r = u::DecodeRune(s, i);
    const char32_t c = r.value;
    // The size tells a bad byte from a real U+FFFD in the text, which takes three bytes in UTF-8.
    if (r.size == 1 && c == u::kReplacement) {  // a byte outside valid UTF-8
      out += "\\x";
      AppendHex(out, static_cast<unsigned char>(s[i]), 2);
    } else if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (u::IsPrint(c)) {
      out.append(s.substr(i, r.size));
    } else {
      switch (c) {
        case '\a': out += "\\a"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\v': out += "\\v"; break;
        default:
          if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            AppendHex(out, c, 2);
          } else if (c < 0x10000) {
            out += "\\u";
            AppendHex(out, c, 4);
          } else {
            out += "\\U";
            AppendHex(out, c, 8);
          }
      }
    }
    i += r.size;
  }
  out += '"';
  return out;
}

Result<std::uint64_t> ParseUint(std::string_view s) { return ParseUint(s, 10); }

Result<std::uint64_t> ParseUint(std::string_view s, int base) {
  // Parse relies on this: base 1 would make its cutoff wrap to 0, and a negative base would turn
  // into a huge unsigned one.
  Check(base == 0 || (base >= 2 && base <= 36), "ParseUint with a base outside 0 and 2 to 36");
  std::uint64_t v = 0;
  if (const Fault f = Parse(s, base, v); f != Fault::None) return NumError("ParseUint", s, f);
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
  // A second sign is no digit, so "+-5" is a syntax error, as is a sign with nothing after it.
  Fault f = Parse(digits, 10, v);
  constexpr std::uint64_t kLimit = std::uint64_t{1} << 63;  // |min int64|
  // The negative side reaches one further: 9223372036854775808 is accepted with a minus and out of
  // range without.
  if (f == Fault::None && (negative ? v > kLimit : v >= kLimit)) f = Fault::Range;
  if (f != Fault::None) return NumError("ParseInt", s, f);
  // Negating while unsigned keeps the minimum defined: 0 - 2^63 wraps to 2^63, which converts to
  // min int64.
  if (negative) return static_cast<std::int64_t>(0 - v);
  return static_cast<std::int64_t>(v);
}

}  // namespace support
