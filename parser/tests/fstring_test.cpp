/*
 * Checks formatted strings at two levels: first the splitting of a body into literal text and
 * expression sources, then the token stream the lexer delivers for a whole literal. The table
 * tests turn each result, success or error, into one string and compare it with the expected one,
 * so both outcomes fit in the same table. The last test compares whole triples instead, because
 * the printed form leaves out locations.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parser/fstring.h"
#include "parser/lexer.h"
#include "parser/tests/lex_helpers.h"

namespace parser {
using diagnostics::Location;
using diagnostics::ParseErrorKind;
using diagnostics::ParseResult;
namespace debug = diagnostics::debug;

namespace {

using testing::lex_text;
using testing::lex_triples;

// The parts in debug form, or the error message.
std::string split_text(std::string_view body) {
  const ParseResult<std::vector<FStringPart>> parts = split_fstring(body);
  // A failed split yields only its message, so parts found before the error don't show up in the
  // expected text.
  if (!parts) return "error: " + parse_error_text(parts.error());
  return debug::debug_text(*parts);
}

TEST(SplitFString, Parts) {
  struct Case {
    std::string body;
    std::string want;
  };
  // Both error positions count from 0 at the start of the body. In "é{a{b}" the second brace is
  // character 3 though it is byte 4, while "é{x" reports 4, its full length in bytes, since "é"
  // takes two.
  const std::vector<Case> cases = {
      {"", "[]"},
      {"plain text", R"([Text("plain text")])"},
      {"a{x}b", R"([Text("a"), Expr("x"), Text("b")])"},
      {"{x}{y}", R"([Expr("x"), Expr("y")])"},
      {"{ a + b }", R"([Expr(" a + b ")])"},
      {"{{a}}", R"([Text("{a}")])"},
      {"{{{", R"([Text("{{")])"},
      // A literal brace pair right after an expression comes before it.
      {"{x}}}", R"([Text("}}"), Expr("x")])"},
      {"{x}{{y", R"([Expr("x"), Text("{y")])"},
      {"a}b", R"([Text("ab")])"},
      {"abc{", R"([Text("abc")])"},
      {"{}", "[]"},
      {"é{x}ü", R"([Text("é"), Expr("x"), Text("ü")])"},
      {"{x\ny}", R"([Expr("x\ny")])"},
      {"{x", "error: missing } at 2"},
      {"ab{cd", "error: missing } at 5"},
      {"{a{b}", "error: unexpected { in variable name at 2"},
      // The open-brace position counts characters, the missing-brace one
      // UTF-8 bytes.
      {"é{a{b}", "error: unexpected { in variable name at 3"},
      {"é{x", "error: missing } at 4"},
  };
  for (const Case& c : cases) EXPECT_EQ(split_text(c.body), c.want) << "body: " << c.body;
}

TEST(SplitFString, ErrorKind) {
  const auto parts = split_fstring("{x");
  ASSERT_FALSE(parts.has_value());
  // Compares the kind as well as the message; the table above sees only the text.
  EXPECT_EQ(parts.error(), ParseErrorKind(ParseErrorKind::Kind::InvalidFString, "missing } at 2"));
}

TEST(LexFString, DeliveredTokens) {
  struct Case {
    std::string source;
    std::string want;
  };
  // Each non-empty part is announced by a Chunk, followed by one String for literal text or by the
  // expression's own tokens. In the error cases no FStringStart comes first, even when earlier
  // parts are valid: the whole literal is lexed before its first token is delivered. In the last
  // case the expression opens a block of width 2, and the next line's width 1 matches no open
  // level.
  const std::vector<Case> cases = {
      {R"(f"")", "FStringStart FStringEnd NewLine"},
      {R"(f"hi there")", R"(FStringStart Chunk String("hi there") FStringEnd NewLine)"},
      {R"(s = f"a{x}b")", R"(Identifier("s") Assign FStringStart Chunk String("a") Chunk Identifier("x") )"
                          R"(Chunk String("b") FStringEnd NewLine)"},
      {R"(f"{x}{y}")", R"(FStringStart Chunk Identifier("x") Chunk Identifier("y") FStringEnd NewLine)"},
      {R"(f"{a.b(1) + 0x2}")", R"(FStringStart Chunk Identifier("a") Dot Identifier("b") Lparen Int("1") )"
                               R"(Rparen Plus Int("0x2") FStringEnd NewLine)"},
      // Blanks before an expression indent its own little source.
      {R"(f"{ x}")", R"(FStringStart Chunk Indent Identifier("x") Dedent FStringEnd NewLine)"},
      // Line ends inside an expression are dropped.
      {"f\"{a +\nb}\"", R"(FStringStart Chunk Identifier("a") Plus Identifier("b") FStringEnd NewLine)"},
      {R"(f"{$}")", "FStringStart Chunk Illegal FStringEnd NewLine"},
      {R"(f"\{{}}")", R"(FStringStart Chunk String("\\{}") FStringEnd NewLine)"},
      // Unterminated: the body runs to the end of the text, line feed included.
      {R"(f"a{x})", R"(FStringStart Chunk String("a") Chunk Identifier("x") Chunk String("\n") FStringEnd)"},
      {"f\"ab", R"(FStringStart Chunk String("ab\n") FStringEnd)"},
      {"a\n  f\"b", R"(Identifier("a") NewLine Indent FStringStart Chunk String("b\n") FStringEnd Dedent)"},
      // Only "f" right before the quote starts one.
      {R"(f "a")", R"(Identifier("f") String("a") NewLine)"},
      {R"(xf"a")", R"(Identifier("xf") String("a") NewLine)"},
      {R"(f"{x")", "error: missing } at 2"},
      {R"(f"{a{b}")", "error: unexpected { in variable name at 2"},
      // An error inside an expression is the formatted string's error.
      {R"(f"{12ab}")", "error: invalid number: 12ab"},
      {R"(x f"a{1}b{2x}")", R"(Identifier("x") error: invalid number: 2x)"},
      {"f\"{a\n  b\n c}\"", "error: invalid de-dentation"},
  };
  for (const Case& c : cases) EXPECT_EQ(lex_text(c.source), c.want) << "source: " << c.source;
}

TEST(LexFString, Locations) {
  const std::vector<TokenTriple> t = lex_triples("s = f\"a{x}\n{yy}\" z");
  // Two tokens before the literal, ten for it, then "z" and the NewLine. The assertion stops the
  // test here if the count is off, which keeps the indexes below in range.
  ASSERT_EQ(t.size(), 14u);
  const Location start{0, 4};
  // The end is exclusive: on row 1, "{yy}" fills columns 0 to 3 and the closing quote column 4.
  const Location end{1, 5};
  EXPECT_EQ(t[2], (TokenTriple{start, LexToken(TokenKind::FStringStart), end}));
  EXPECT_EQ(t[3], (TokenTriple{start, LexToken(TokenKind::Chunk), end}));
  // Literal text gets the span of the whole formatted string, not its own place at column 6.
  EXPECT_EQ(t[4], (TokenTriple{start, LexToken(TokenKind::String, "a"), end}));
  EXPECT_EQ(t[5], (TokenTriple{start, LexToken(TokenKind::Chunk), end}));
  // Expression tokens count from the start of their own text.
  EXPECT_EQ(t[6], (TokenTriple{{0, 0}, LexToken(TokenKind::Identifier, "x"), {0, 1}}));
  EXPECT_EQ(t[7], (TokenTriple{start, LexToken(TokenKind::Chunk), end}));
  EXPECT_EQ(t[8], (TokenTriple{start, LexToken(TokenKind::String, "\n"), end}));
  EXPECT_EQ(t[9], (TokenTriple{start, LexToken(TokenKind::Chunk), end}));
  // Counting restarts for each expression: "yy" stands at row 1, column 1 of the source but is
  // reported at row 0, column 0.
  EXPECT_EQ(t[10], (TokenTriple{{0, 0}, LexToken(TokenKind::Identifier, "yy"), {0, 2}}));
  EXPECT_EQ(t[11], (TokenTriple{start, LexToken(TokenKind::FStringEnd), end}));
  // After the literal, locations follow the outer source again, including the line feed inside the
  // body.
  EXPECT_EQ(t[12].start, (Location{1, 6}));
}

}  // namespace
}  // namespace parser
