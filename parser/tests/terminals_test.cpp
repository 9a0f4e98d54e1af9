/*
 * Pins how token kinds are numbered as grammar terminals. The first test samples kinds and
 * compares their index and printed name with fixed values; the second walks the whole table and
 * checks it against token_terminal in the other direction. Together they catch an entry that was
 * moved or repeated.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "parser/terminals.h"

namespace parser {
namespace {

TEST(Terminals, TokenKindsMapToTheirTerminal) {
  struct Case {
    TokenKind kind;
    std::optional<std::uint8_t> index;
    std::string name;
  };
  const Case cases[] = {
      {TokenKind::NewLine, 0, "\"\\n\""},
      {TokenKind::Bang, 1, R"("!")"},
      {TokenKind::FunctionReturn, 9, R"(")<-")"},
      {TokenKind::Scope, 24, R"("::")"},
      {TokenKind::Env, 33, R"("Env")"},
      {TokenKind::Class, 44, R"("class")"},
      {TokenKind::Mirel, 45, R"("mirel")"},  // the table's order, not the alphabet's
      {TokenKind::Const, 46, R"("const")"},
      {TokenKind::SelfObj, 74, R"("self")"},
      {TokenKind::Tilde, 85, R"("~")"},
      {TokenKind::Dedent, 86, "Dedent"},
      {TokenKind::Indent, 87, "Indent"},
      {TokenKind::Chunk, 89, "chunk"},
      {TokenKind::Identifier, 92, "identifier"},
      {TokenKind::String, 96, "string"},
      {TokenKind::Semicolon, std::nullopt, ""},
      {TokenKind::Illegal, std::nullopt, ""},
      {TokenKind::Comment, std::nullopt, ""},
      {TokenKind::Eof, std::nullopt, ""},
      {TokenKind::Fstring, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(token_kind_name(c.kind));
    EXPECT_EQ(token_terminal(c.kind), c.index);
    // Kinds without a terminal end at the nullopt comparison above; their empty names are
    // placeholders.
    if (c.index) {
      EXPECT_EQ(terminal_name(*c.index), c.name);
    }
  }
  // The newline is held in escaped form; a real line break between the quotes would give 3.
  EXPECT_EQ(terminal_name(0).size(), 4u);  // quote, backslash, n, quote
}

TEST(Terminals, TableIsCompleteAndConsistent) {
  // Fatal on a mismatch, since the loop below indexes up to kTerminalCount.
  ASSERT_EQ(terminals().size(), kTerminalCount);
  std::set<std::string_view> names;
  std::size_t quoted = 0;
  for (std::size_t i = 0; i < kTerminalCount; ++i) {
    const Terminal& t = terminals()[i];
    names.insert(t.name);
    const bool is_quoted = t.name.front() == '"' && t.name.back() == '"';
    quoted += is_quoted;
    // Bare names follow every quoted one: expected lists rely on it.
    EXPECT_EQ(is_quoted, i < 86) << t.name;
    // Round trip: the kind stored at i must map back to i.
    if (t.kind) {
      EXPECT_EQ(token_terminal(*t.kind), i) << t.name;
    }
  }
  // The set drops repeats, so equal sizes mean no two terminals share a name.
  EXPECT_EQ(names.size(), kTerminalCount);
  EXPECT_EQ(quoted, 86u);
  // The bare NewLine terminal exists but no token reads as it.
  EXPECT_EQ(terminal_name(88), "NewLine");
  EXPECT_FALSE(terminals()[88].kind.has_value());
}

}  // namespace
}  // namespace parser
