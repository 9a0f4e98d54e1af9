/*
 * Fixes the printed form of tokens, the numeric values of the kinds, and the rule that a text goes
 * with exactly the kinds that carry one. The printed form is compared through three entry points,
 * and the aborts of the constructors are checked by death tests.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "parser/token.h"

namespace parser {
namespace debug = diagnostics::debug;

namespace {

TEST(Token, PrintedForms) {
  struct Case {
    LexToken token;
    std::string want;
  };
  // The one-argument constructor is explicit, so kinds without text are spelled LexToken(...),
  // while a kind with its text can stand in plain braces.
  const std::vector<Case> cases = {
      {{TokenKind::Identifier, "total"}, R"(Identifier("total"))"},
      {{TokenKind::String, "a\nb"}, R"(String("a\nb"))"},
      {{TokenKind::String, "say \"x\"\\"}, R"(String("say \"x\"\\"))"},
      {{TokenKind::String, ""}, R"(String(""))"},
      {{TokenKind::MutIdentifier, "set!"}, R"(MutIdentifier("set!"))"},
      {{TokenKind::Int, "0xFF"}, R"(Int("0xFF"))"},
      {{TokenKind::Comment, "// \x01"}, R"(Comment("// \u{1}"))"},
      {LexToken(TokenKind::Mirel), "Mirel"},
      {LexToken(TokenKind::Dezunarize), "Dezunarize"},
      {LexToken(TokenKind::LtE), "LtE"},
      {LexToken(TokenKind::Dedent), "Dedent"},
      {LexToken(TokenKind::Chunk), "Chunk"},  // formatted-string pieces carry no text
      {LexToken(TokenKind::Semicolon), "Semicolon"},
  };
  for (const Case& c : cases) {
    // The three routes must agree; the fmt formatter itself goes through token_text.
    EXPECT_EQ(token_text(c.token), c.want);
    EXPECT_EQ(debug::debug_text(c.token), c.want);
    EXPECT_EQ(fmt::format("{}", c.token), c.want);
  }
}

TEST(Token, KindsInDeclarationOrder) {
  EXPECT_EQ(kTokenKindCount, 101u);
  struct Case {
    TokenKind kind;
    int index;
    const char* name;
  };
  // A kind added to the list moves every later one up by one: placed between Eof and Identifier,
  // it would leave Eof at 10 and push Identifier to 12.
  const Case cases[] = {
      {TokenKind::Indent, 0, "Indent"},
      {TokenKind::Eof, 10, "Eof"},
      {TokenKind::Identifier, 11, "Identifier"},
      {TokenKind::Fstring, 16, "Fstring"},
      {TokenKind::Questionmark, 35, "Questionmark"},
      {TokenKind::Rbrack, 50, "Rbrack"},
      {TokenKind::True, 51, "True"},
      {TokenKind::Const, 85, "Const"},
      {TokenKind::FStringStart, 86, "FStringStart"},
      {TokenKind::Persistent, 89, "Persistent"},
      {TokenKind::Env, 100, "Env"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(static_cast<int>(c.kind), c.index) << c.name;
    EXPECT_EQ(token_kind_name(c.kind), c.name);
  }
  int with_text = 0;
  for (std::size_t k = 0; k < kTokenKindCount; ++k) with_text += token_has_text(static_cast<TokenKind>(k));
  // Comment, Identifier, MutIdentifier, PayIdentifier, Int, String and Fstring.
  EXPECT_EQ(with_text, 7);
}

TEST(TokenDeathTest, TextOnlyForKindsThatCarryOne) {
  // The second argument is a pattern looked for in the dying process's error output, so the abort
  // message has to name the kind.
  EXPECT_DEATH(LexToken(TokenKind::Chunk, "x"), "Chunk");
  EXPECT_DEATH(LexToken(TokenKind::Identifier), "Identifier");
}

TEST(Token, TripleDebugsAsTuple) {
  TokenTriple t{{0, 5}, {TokenKind::Identifier, "x"}, {0, 6}};
  EXPECT_EQ(debug::debug_text(t),
            R"((Location { row: 0, column: 5 }, Identifier("x"), Location { row: 0, column: 6 }))");
}

}  // namespace
}  // namespace parser
