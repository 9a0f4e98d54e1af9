/*
 * Names token kinds, builds one-character tokens and converts literals to host values. The sign of
 * a kind's number steers the naming: positive numbers are code points, and the rest are fixed or
 * custom kinds. Value goes by the kind alone and then reads the literal accordingly, so a token
 * built by hand needs a literal that suits its kind. Failures to parse come back as errors with a
 * prefix for the kind.
 */
#include "symbolizer/token.h"

#include <fmt/format.h>

#include "common/unicode/unicode.h"
#include "support/format.h"
#include "support/strconv.h"

namespace symbolizer {

std::string TokenKind::String() const {
  switch (value) {
    case -1: return "<eof>";
    case -2: return "<malformed>";
    case -3: return "<ident>";
    case -4: return "<num>";
    case -5: return "<str>";
    case -6: return "<bool>";
    case -7: return "<hex>";
    default: break;
  }
  if (value > 0) {
    std::string ch;
    common::unicode::AppendUtf8(ch, static_cast<char32_t>(value));
    return "<unicode:'" + ch + "'>";
  }
  return fmt::format("<custom:{}>", value);
}

Token UnicodeToken(char32_t ch, std::int64_t position) {
  std::string literal;
  common::unicode::AppendUtf8(literal, ch);
  return Token{TokenKind(static_cast<std::int32_t>(ch)), std::move(literal), position};
}

namespace {

// Spellings must match exactly, so "tRUE" is refused.
support::Result<support::HostValue> BoolValue(std::string_view lit) {
  for (std::string_view t : {"1", "t", "T", "TRUE", "true", "True"}) {
    if (lit == t) return support::HostValue(true);
  }
  for (std::string_view f : {"0", "f", "F", "FALSE", "false", "False"}) {
    if (lit == f) return support::HostValue(false);
  }
  return support::Fail("invalid boolean token: could not parse as boolean");
}

}  // namespace

support::Result<support::HostValue> Token::Value() const {
  const std::string_view lit = literal;
  if (kind == TokenHexNumber) {
    std::string_view digits = lit;
    // A bare "0x" leaves no digits and gives empty bytes; "0x1" leaves one digit and fails, since
    // a byte needs two.
    if (digits.starts_with("0x")) digits.remove_prefix(2);
    auto bytes = support::HexDecode(digits);
    if (!bytes) return support::Fail(bytes.error().Wrap("invalid hex token"));
    return support::HostValue(std::move(*bytes));
  }
  if (kind == TokenBoolean) return BoolValue(lit);
  if (kind == TokenString) {
    // For "a b" in quotes, first is 1 and last is 3, so three characters remain. A literal of
    // quotes alone has no such position, and substr would throw without the early return.
    const std::size_t first = lit.find_first_not_of('"');
    if (first == std::string_view::npos) return support::HostValue(std::string());
    const std::size_t last = lit.find_last_not_of('"');
    return support::HostValue(std::string(lit.substr(first, last - first + 1)));
  }
  if (kind == TokenNumber) {
    if (lit.starts_with("-")) {
      auto v = support::ParseInt(lit);
      if (!v) return support::Fail(v.error().Wrap("invalid signed numeric token"));
      return support::HostValue(*v);
    }
    auto v = support::ParseUint(lit);
    if (!v) return support::Fail(v.error().Wrap("invalid numeric token"));
    return support::HostValue(*v);
  }
  return support::Failf("cannot generate from value from token of kind '{}'", kind.String());
}

}  // namespace symbolizer
