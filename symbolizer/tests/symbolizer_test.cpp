/*
 * Checks how a line of text is split into tokens, how the parser moves over them, and how a
 * token's literal becomes a host value. The tables pair an input with its exact kinds, literals,
 * positions, values or messages, so a change in wording or counting shows up here. Lexing is
 * tested through a parser, as Lex walks the cursor to the end of input. The look-ahead and
 * enclosure tests depend on the order of their calls, because each call starts from the cursor
 * that the one before it left. Tokens that the tokenizer would not produce from plain input are
 * built by hand.
 */
#include <gtest/gtest.h>

#include <vector>

#include "symbolizer/parser.h"

namespace symbolizer {
namespace {

using support::HostValue;

// Every token up to and including the first end of input.
template <class... Options>
std::vector<Token> Lex(std::string_view input, Options... options) {
  // The parser already stands on the first token, so the loop records the cursor before it
  // advances.
  Parser p = NewParser(input, options...);
  std::vector<Token> out;
  while (true) {
    out.push_back(p.Cursor());
    // The size limit ends the walk after 65 tokens if no end of input turns up. The caller's size
    // check then fails instead of the test running forever.
    if (p.IsCursor(TokenEoF) || out.size() > 64) return out;
    p.Advance();
  }
}

Token T(TokenKind kind, std::string literal, std::int64_t pos) {
  return Token{kind, std::move(literal), pos};
}

// Covers where one token stops and the next begins. A minus joins a digit directly after it,
// whatever stands before, so "5-3" gives 5 and -3 while "- 5" gives a sign and a number. "0x" is a
// hex token even with no digits behind it, and an underscore may continue an identifier but not
// open one.
TEST(Tokenizer, SplitsInputIntoTokens) {
  struct Case {
    std::string input;
    bool eat_spaces;
    std::vector<Token> want;
  };
  // Skipped white space still counts in positions: in "get  x" the x is at 5. In the row with
  // three Unicode spaces, b is at code point 4, although it starts at byte 8 of the UTF-8 text.
  const Case cases[] = {
      {"get  x", true, {T(TokenIdent, "get", 0), T(TokenIdent, "x", 5), T(TokenEoF, "", 6)}},
      {"a b", false, {T(TokenIdent, "a", 0), T(' ', " ", 1), T(TokenIdent, "b", 2), T(TokenEoF, "", 3)}},
      {"-5", false, {T(TokenNumber, "-5", 0), T(TokenEoF, "", 2)}},
      {"- 5", true, {T('-', "-", 0), T(TokenNumber, "5", 2), T(TokenEoF, "", 3)}},
      {"5-3", false, {T(TokenNumber, "5", 0), T(TokenNumber, "-3", 1), T(TokenEoF, "", 3)}},
      {"1.5", false, {T(TokenNumber, "1", 0), T('.', ".", 1), T(TokenNumber, "5", 2), T(TokenEoF, "", 3)}},
      {"0x1fA", false, {T(TokenHexNumber, "0x1fA", 0), T(TokenEoF, "", 5)}},
      {"0xg", false, {T(TokenHexNumber, "0x", 0), T(TokenIdent, "g", 2), T(TokenEoF, "", 3)}},
      {"0X1", false, {T(TokenNumber, "0", 0), T(TokenIdent, "X1", 1), T(TokenEoF, "", 3)}},
      {"\"a b\" c", true, {T(TokenString, "\"a b\"", 0), T(TokenIdent, "c", 6), T(TokenEoF, "", 7)}},
      {"\"a\\\"", false, {T(TokenString, "\"a\\\"", 0), T(TokenEoF, "", 4)}},  // no escapes
      {"\"abc", false, {T(TokenMalformed, "\"abc", 0), T(TokenEoF, "", 4)}},
      {"x_1 _x", true, {T(TokenIdent, "x_1", 0), T('_', "_", 4), T(TokenIdent, "x", 5), T(TokenEoF, "", 6)}},
      {"true TRUE", true, {T(TokenBoolean, "true", 0), T(TokenIdent, "TRUE", 5), T(TokenEoF, "", 9)}},
      // Positions count code points, not bytes.
      {"é x", true, {T(TokenIdent, "é", 0), T(TokenIdent, "x", 2), T(TokenEoF, "", 3)}},
      {"\"ü\"=1", false, {T(TokenString, "\"ü\"", 0), T('=', "=", 3), T(TokenNumber, "1", 4), T(TokenEoF, "", 5)}},
      // Unicode white space (NBSP, U+0085, ideographic space) is skipped too.
      {"a\u00a0\u0085\u3000b", true, {T(TokenIdent, "a", 0), T(TokenIdent, "b", 4), T(TokenEoF, "", 5)}},
      // Identifiers take Unicode digits; numbers take ASCII digits only.
      {"x٣ 7٣", true, {T(TokenIdent, "x٣", 0), T(TokenNumber, "7", 3), T(U'٣', "٣", 4), T(TokenEoF, "", 5)}},
      // A non-ASCII digit opening a token is one character and lexing goes on.
      {"٣4", false, {T(U'٣', "٣", 0), T(TokenNumber, "4", 1), T(TokenEoF, "", 2)}},
      {std::string("a\0b", 3), false, {T(TokenIdent, "a", 0), T(0, std::string("\0", 1), 1), T(TokenIdent, "b", 2), T(TokenEoF, "", 3)}},
      // An invalid byte reads as U+FFFD.
      {"\xff", false, {T(0xFFFD, "\uFFFD", 0), T(TokenEoF, "", 1)}},
      {"", true, {T(TokenEoF, "", 0)}},
  };
  for (const Case& c : cases) {
    const auto got = c.eat_spaces ? Lex(c.input, EatSpaces) : Lex(c.input);
    // The loop below indexes both vectors with one counter, so the sizes must agree first. A
    // mismatch ends the whole test, and later cases do not run.
    ASSERT_EQ(got.size(), c.want.size()) << c.input;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].kind, c.want[i].kind) << c.input << " #" << i << " " << got[i].literal;
      EXPECT_EQ(got[i].literal, c.want[i].literal) << c.input << " #" << i;
      EXPECT_EQ(got[i].position, c.want[i].position) << c.input << " #" << i;
    }
  }
}

// The option list replaces "true" and adds "get", while "false" keeps its default kind. The input
// has 14 characters, so the first end token is at 14 and the one peeked behind it at 15.
TEST(Tokenizer, KeywordsReplaceDefaultsAndEndRepeatsWithGrowingPositions) {
  constexpr TokenKind kTrue{-10};
  constexpr TokenKind kGet{-11};
  Parser p = NewParser("get true false", EatSpaces, Keywords({{"true", kTrue}, {"get", kGet}}));
  EXPECT_TRUE(p.IsCursor(kGet));
  EXPECT_TRUE(p.IsPeek(kTrue));
  p.Advance();
  EXPECT_TRUE(p.IsPeek(TokenBoolean));  // untouched default
  p.Advance();
  p.Advance();
  EXPECT_EQ(p.Cursor().position, 14);
  EXPECT_TRUE(p.IsCursor(TokenEoF));
  EXPECT_EQ(p.Peek().kind, TokenEoF);
  EXPECT_EQ(p.Peek().position, 15);
  p.Advance();
  // The cursor is now at position 15 of a text of length 14, so Unparsed must accept a start
  // beyond the end and answer with an empty string.
  EXPECT_EQ(p.Unparsed(), "");  // past the end
}

// ExpectPeek moves only on a match: the peeked token is the identifier f, so asking for a
// parenthesis leaves "call" current, and asking for an identifier steps onto f.
TEST(Parser, LookAheadAndUnparsed) {
  Parser p = NewParser("call  f(1) rest é", EatSpaces);
  EXPECT_EQ(p.Cursor().literal, "call");
  EXPECT_EQ(p.Peek().literal, "f");
  EXPECT_FALSE(p.ExpectPeek('('));  // a mismatch changes nothing
  EXPECT_EQ(p.Cursor().literal, "call");
  EXPECT_TRUE(p.ExpectPeek(TokenIdent));
  EXPECT_EQ(p.Cursor().literal, "f");
  // The rest comes from the input itself and not from joined tokens, so the spaces that EatSpaces
  // skips are still in it.
  EXPECT_EQ(p.Unparsed(), "f(1) rest é");
  EXPECT_TRUE(p.IsPeek('('));
}

// Each block uses a fresh parser, since Unwrap moves the cursor on success and also when the
// closing character is not found.
TEST(Parser, UnwrapAnswersRawBalancedText) {
  const Enclosure parens{'(', ')'};
  {
    Parser p = NewParser("(a(b)c) d", EatSpaces);
    // The inner pair has to be counted: the parenthesis at position 4 closes only "(b)", and the
    // one at 6 ends the group.
    EXPECT_EQ(p.Unwrap(parens).value(), "a(b)c");
    EXPECT_EQ(p.Cursor().literal, "d");
  }
  {
    Parser p = NewParser("[ é,  [x] ]tail");  // white space kept, code-point positions
    // The text inside has 9 code points but 10 bytes, because é takes two. Cutting the UTF-8 bytes
    // at token positions would lose the last space.
    EXPECT_EQ(p.Unwrap({'[', ']'}).value(), " é,  [x] ");
    EXPECT_EQ(p.Cursor().literal, "tail");
  }
  {
    Parser p = NewParser("()");
    // An empty group is a success with empty text, not an error.
    EXPECT_EQ(p.Unwrap(parens).value(), "");
    EXPECT_TRUE(p.IsCursor(TokenEoF));
  }
  {
    Parser p = NewParser("a)");
    EXPECT_EQ(p.Unwrap(parens).error().Message(), "missing start of enclosure: '('");
    EXPECT_EQ(p.Cursor().literal, "a");  // nothing consumed
  }
  {
    Parser p = NewParser("(a");
    EXPECT_EQ(p.Unwrap(parens).error().Message(), "missing end of enclosure: ')'");
  }
  {
    // A quote inside a string does not count; the string is one token.
    Parser p = NewParser("(\")\") x", EatSpaces);
    EXPECT_EQ(p.Unwrap(parens).value(), "\")\"");
  }
  {
    // Equal start and stop only ever open: the enclosure cannot close.
    Parser p = NewParser("|a| b");
    EXPECT_EQ(p.Unwrap({'|', '|'}).error().Message(), "missing end of enclosure: '|'");
  }
}

// The sign picks the host type: "-5" is a signed 64-bit value and "5" an unsigned one. The long
// numbers are the largest unsigned and the smallest signed value that fit.
TEST(Token, ValueOfLiterals) {
  struct Case {
    std::string input;
    HostValue want;
  };
  const Case cases[] = {
      {"-5", HostValue(std::int64_t{-5})},
      {"5", HostValue(std::uint64_t{5})},
      {"18446744073709551615", HostValue(std::uint64_t{18446744073709551615u})},
      {"-9223372036854775808", HostValue(INT64_MIN)},
      {"0x1f", HostValue(support::Bytes{0x1f})},
      {"0x", HostValue(support::Bytes{})},
      {"\"a b\"", HostValue("a b")},
      {"\"\"", HostValue("")},
      {"true", HostValue(true)},
      {"false", HostValue(false)},
  };
  for (const Case& c : cases) {
    // Only the first token is converted, so each input has to be a single token. Its kind comes
    // from the tokenizer, and "true" and "false" rely on the default keywords.
    auto got = NewParser(c.input).Cursor().Value();
    ASSERT_TRUE(got.has_value()) << c.input << ": " << got.error().Message();
    EXPECT_EQ(*got, c.want) << c.input;
  }

  // ParseBool's spellings, for a caller that maps words to the boolean kind.
  for (std::string_view lit : {"1", "t", "T", "TRUE", "True"}) {
    // These tokens are built directly because the default keywords hold only "true" and "false";
    // the tokenizer would read "TRUE" as an identifier.
    EXPECT_EQ(Token(TokenBoolean, std::string(lit), 0).Value().value(), HostValue(true)) << lit;
  }
  for (std::string_view lit : {"0", "f", "F", "FALSE", "False"}) {
    EXPECT_EQ(Token(TokenBoolean, std::string(lit), 0).Value().value(), HostValue(false)) << lit;
  }
}

// Each kind fails with a prefix of its own in front of the cause. The two numbers lie one step
// outside the 64-bit ranges, above the unsigned maximum and below the signed minimum. The last
// three rows have kinds with no conversion at all.
TEST(Token, ValueFailures) {
  struct Case {
    Token token;
    std::string want;
  };
  const Case cases[] = {
      {T(TokenHexNumber, "0x1", 0), "invalid hex token: encoding/hex: odd length hex string"},
      {T(TokenNumber, "18446744073709551616", 0),
       "invalid numeric token: strconv.ParseUint: parsing \"18446744073709551616\": value out of range"},
      {T(TokenNumber, "-9223372036854775809", 0),
       "invalid signed numeric token: strconv.ParseInt: parsing \"-9223372036854775809\": value out of range"},
      {T(TokenBoolean, "yes", 0), "invalid boolean token: could not parse as boolean"},
      {T(TokenIdent, "x", 0), "cannot generate from value from token of kind '<ident>'"},
      {T(TokenMalformed, "\"x", 0), "cannot generate from value from token of kind '<malformed>'"},
      {T('(', "(", 0), "cannot generate from value from token of kind '<unicode:'('>'"},
  };
  for (const Case& c : cases) {
    auto got = c.token.Value();
    ASSERT_FALSE(got.has_value()) << c.token.literal;
    EXPECT_EQ(got.error().Message(), c.want);
  }
}

// The kinds with a value run from -7 to -4, so -8 and the identifier kind, -3, test both edges.
// Zero is not a character here and gets the custom form.
TEST(TokenKind, NamesAndValueKinds) {
  struct Case {
    TokenKind kind;
    std::string name;
    bool can_value;
  };
  const Case cases[] = {
      {TokenEoF, "<eof>", false},       {TokenMalformed, "<malformed>", false},
      {TokenIdent, "<ident>", false},   {TokenNumber, "<num>", true},
      {TokenString, "<str>", true},     {TokenBoolean, "<bool>", true},
      {TokenHexNumber, "<hex>", true},  {TokenKind(U'é'), "<unicode:'é'>", false},
      {TokenKind(32), "<unicode:' '>", false},
      {TokenKind(0), "<custom:0>", false}, {TokenKind(-10), "<custom:-10>", false},
      {TokenKind(-8), "<custom:-8>", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.kind.String(), c.name);
    EXPECT_EQ(c.kind.CanValue(), c.can_value) << c.name;
  }
  // The kind is the code point itself, 0xE9, while the literal holds its UTF-8 form.
  EXPECT_EQ(UnicodeToken(U'é', 3), T(TokenKind(0xE9), "é", 3));
}

}  // namespace
}  // namespace symbolizer
