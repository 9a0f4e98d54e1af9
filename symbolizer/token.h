#pragma once
// Tokens of a command line: identifiers, numbers, strings, hex literals,
// booleans, caller keywords and single characters, each with the position of
// its first character counted in Unicode code points.
#include <compare>
#include <cstdint>
#include <string>

#include "support/error.h"
#include "support/hostvalue.h"

namespace symbolizer {

// A token's kind: one of the fixed kinds below, a character's code point
// (> 0) for a one-character token, or a caller's keyword kind (the callers
// use -10 and below). Converts implicitly from a character: IsCursor('(').
struct TokenKind {
  std::int32_t value = 0;

  constexpr TokenKind() = default;
  constexpr TokenKind(std::int32_t v) : value(v) {}  // NOLINT: implicit on purpose

  // "<eof>", "<ident>", ... for the fixed kinds, "<unicode:'('>" for a
  // character, "<custom:-10>" for anything else (0 included).
  std::string String() const;
  // True for the kinds that Token::Value converts: number, string, boolean
  // and hex.
  constexpr bool CanValue() const { return value <= -4 && value >= -7; }

  friend constexpr bool operator==(const TokenKind&, const TokenKind&) = default;
  friend constexpr auto operator<=>(const TokenKind&, const TokenKind&) = default;
};

inline constexpr TokenKind TokenEoF{-1};
inline constexpr TokenKind TokenMalformed{-2};  // a string without its closing quote
inline constexpr TokenKind TokenIdent{-3};
inline constexpr TokenKind TokenNumber{-4};  // decimal integer, maybe with a leading '-'
inline constexpr TokenKind TokenString{-5};  // literal keeps its double quotes
inline constexpr TokenKind TokenBoolean{-6};
inline constexpr TokenKind TokenHexNumber{-7};  // literal keeps its "0x"

struct Token {
  TokenKind kind;
  std::string literal;        // the characters as they stand in the input
  std::int64_t position = 0;  // index of the first character, in code points

  // The host value of a literal token: bytes for hex, bool, text without
  // its quotes, u64 for a number or i64 when it begins with '-'.
  support::Result<support::HostValue> Value() const;

  friend bool operator==(const Token&, const Token&) = default;
};

// The one-character token of `ch` at `position`.
Token UnicodeToken(char32_t ch, std::int64_t position);

}  // namespace symbolizer
