#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "parser/lexer.h"
#include "parser/readers.h"
#include "parser/tests/lex_helpers.h"

namespace parser {
using diagnostics::Location;
using diagnostics::ParseErrorKind;
using diagnostics::ParseResult;
namespace debug = diagnostics::debug;

namespace {

using testing::lex_text;
using testing::lex_triples;

struct Case {
  std::string source;
  std::string want;
};

void expect_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(lex_text(c.source), c.want) << "source: " << debug::quoted(c.source);
  }
}

TEST(Lexer, LinesAndLineEnds) {
  const std::string a1 = R"(Identifier("a") Assign Int("1") NewLine)";
  expect_cases({
      {"a = 1", a1},
      {"a = 1\n", a1},
      {"a = 1\r\n", a1},
      {"a = 1\r", a1},
      {"\ta  =1   ", "Indent " + a1 + " Dedent"},
      {"", ""},
      {"\n\n\r\n", ""},
      {"  \n\t\n// only a comment\n   // indented comment", ""},
      // One NewLine for a run of line feeds, whatever ended them.
      {"a\n\n\r\n\rb", R"(Identifier("a") NewLine Identifier("b") NewLine)"},
      // A trailing blank or comment line adds nothing.
      {"a\n    ", R"(Identifier("a") NewLine)"},
      {"a\n// end", R"(Identifier("a") NewLine)"},
      {"a // note\nb", R"(Identifier("a") NewLine Identifier("b") NewLine)"},
      {"a// note", R"(Identifier("a") NewLine)"},
      // A comment line indented deeper than its neighbours opens no block.
      {"a\n      // note\nb", R"(Identifier("a") NewLine Identifier("b") NewLine)"},
  });
}

TEST(Lexer, Operators) {
  expect_cases({
      {"! != % %= & && ( * *= + ++ += , - -- -= -> . / /= : :: ; < <- <= = == > >= ? [ ] ^ { | || } ~",
       "Bang Neq Percent PercentAssign Amp And Lparen Asterisk AsteriskAssign Plus Incr PlusAssign "
       "Comma Minus Decr MinusAssign AssignTo Dot Slash SlashAssign Colon Scope Semicolon Lt "
       "AssignFrom LtE Assign Eq Gt GtE Questionmark Lbrack Rbrack Caret Lbrace Pipe Or Rbrace "
       "Tilde NewLine"},
      // Longest match takes two characters at most.
      {"+++===", "Incr PlusAssign Eq NewLine"},
      {"<--", "AssignFrom Minus NewLine"},
      {"a-->b", R"(Identifier("a") Decr Gt Identifier("b") NewLine)"},
      // ")" takes the blanks after it, and "<-" after them makes one token.
      {")<-", "FunctionReturn NewLine"},
      {") \t <- f", R"(FunctionReturn Identifier("f") NewLine)"},
      {") <x", R"(Rparen Lt Identifier("x") NewLine)"},
      {")<=", "Rparen LtE NewLine"},
      {"(a) - b", R"(Lparen Identifier("a") Rparen Minus Identifier("b") NewLine)"},
      {")\n<-", "Rparen NewLine AssignFrom NewLine"},
  });
}

TEST(Lexer, OperatorLocations) {
  const std::vector<TokenTriple> t = lex_triples("x)  <-y ) z");
  ASSERT_EQ(t.size(), 6u);
  EXPECT_EQ(t[1], (TokenTriple{{0, 1}, LexToken(TokenKind::FunctionReturn), {0, 6}}));
  EXPECT_EQ(t[2].start, (Location{0, 6}));
  // A lone ")" still ends after the blanks it took.
  EXPECT_EQ(t[3], (TokenTriple{{0, 8}, LexToken(TokenKind::Rparen), {0, 10}}));
  EXPECT_EQ(t[4].start, (Location{0, 10}));
  EXPECT_EQ(t[5], (TokenTriple{{0, 11}, LexToken(TokenKind::NewLine), {1, 0}}));
}

TEST(Lexer, CommentAfterCodeLeavesItsLineFeedAsTheNewLine) {
  // The comment's characters, one outside ASCII, move the NewLine's start.
  const std::vector<TokenTriple> t = lex_triples("a //é\n-1");
  ASSERT_EQ(t.size(), 5u);
  EXPECT_EQ(t[1], (TokenTriple{{0, 5}, LexToken(TokenKind::NewLine), {1, 0}}));
  EXPECT_EQ(t[2], (TokenTriple{{1, 0}, LexToken(TokenKind::Minus), {1, 1}}));
  EXPECT_EQ(t[3], (TokenTriple{{1, 1}, LexToken(TokenKind::Int, "1"), {1, 2}}));
}

TEST(Lexer, IdentifiersAndKeywords) {
  expect_cases({
      {"set! pay$ a!b a$b _x9", R"(MutIdentifier("set!") PayIdentifier("pay$") Identifier("a!b") )"
                                R"(Identifier("a$b") Identifier("_x9") NewLine)"},
      // "!" belongs to the identifier, so "x!=y" is no comparison.
      {"x!=y", R"(MutIdentifier("x!") Assign Identifier("y") NewLine)"},
      {"x != y", R"(Identifier("x") Neq Identifier("y") NewLine)"},
      {"state State Map map mirel Mirel", R"(State Identifier("State") Map Identifier("map") Mirel )"
                                          R"(Identifier("Mirel") NewLine)"},
      {"self Sender Receiver Ixn Env dezunarize interactable if in",
       "SelfObj Sender Receiver Ixn Env Dezunarize Interactable If In NewLine"},
      // Keywords match whole words only; logical words are plain names.
      {"iff truex and or not", R"(Identifier("iff") Identifier("truex") Identifier("and") )"
                               R"(Identifier("or") Identifier("not") NewLine)"},
      {"f fx", R"(Identifier("f") Identifier("fx") NewLine)"},
      // A keyword followed by a digit or "_" is a name.
      {"if1 true0 for_ in_2", R"(Identifier("if1") Identifier("true0") Identifier("for_") Identifier("in_2") NewLine)"},
  });
}

TEST(Lexer, KeywordTable) {
  const std::vector<std::string> words = {
      "true",     "false",    "Map",       "mirel",      "class",      "func",      "endpoint",
      "field",    "method",   "self",      "mutate",     "observe",    "Sender",    "Receiver",
      "Env",      "if",       "else",      "var",        "throw",      "revert",    "try",
      "catch",    "finally",  "emit",      "for",        "in",         "break",     "continue",
      "pass",     "return",   "state",     "make",       "build",      "dezunarize", "const",
      "persistent", "ephemeral", "invokable", "interactable", "deployer", "enlister", "local",
      "invoke",   "Ixn",      "yield"};
  std::vector<TokenKind> kinds;
  for (const std::string& w : words) {
    const std::optional<TokenKind> k = keyword_token(w);
    ASSERT_TRUE(k.has_value()) << w;
    EXPECT_FALSE(token_has_text(*k)) << w;
    for (TokenKind seen : kinds) EXPECT_NE(seen, *k) << w;
    kinds.push_back(*k);
  }
  // "trze", "finxlly" and the like share length, first, second and last
  // characters with a keyword, and so its slot in the table; they differ
  // near the start, the middle or the end. "Mpa" swaps the two characters
  // the hash adds up.
  for (const char* w : {"", "i", "True", "MAP", "sender", "ixn", "env", "interactables", "selff", "els", "trze",
                        "finxlly", "finalXy", "endpXint", "interacXable", "interactabXe", "Mpa"}) {
    EXPECT_FALSE(keyword_token(w).has_value()) << w;
  }
}

TEST(Lexer, Numbers) {
  expect_cases({
      {"42 0x1F 0X 0x 0xx1 0xAbCdEf", R"(Int("42") Int("0x1F") Int("0X") Int("0x") Int("0xx1") )"
                                      R"(Int("0xAbCdEf") NewLine)"},
      {"f(1)", R"(Identifier("f") Lparen Int("1") Rparen NewLine)"},
      {"[1,2]+3-4*5/6^7:8;9<1=2>3{4}", R"(Lbrack Int("1") Comma Int("2") Rbrack Plus Int("3") Minus )"
                                       R"(Int("4") Asterisk Int("5") Slash Int("6") Caret Int("7") )"
                                       R"(Colon Int("8") Semicolon Int("9") Lt Int("1") Assign )"
                                       R"(Int("2") Gt Int("3") Lbrace Int("4") Rbrace NewLine)"},
      {"1\t2", R"(Int("1") Int("2") NewLine)"},
      // Decimal literals stop at the first non-digit, which must end them.
      {"12ab", "error: invalid number: 12ab"},
      {"5%2", "error: invalid number: 5%2"},
      {"1.5", "error: invalid number: 1.5"},
      {"x = 0x1g+2", R"(Identifier("x") Assign error: invalid number: 0x1g)"},
      {"7! ", "error: invalid number: 7!"},
      {"3\"a\"", R"(error: invalid number: 3"a")"},
      {"09é", "error: invalid number: 09é"},
  });
}

TEST(Lexer, NumberLocations) {
  // Columns count characters, and a later row starts again at column 0.
  const std::vector<TokenTriple> t = lex_triples("é 12\nx  0x1F");
  ASSERT_EQ(t.size(), 6u);
  EXPECT_EQ(t[1], (TokenTriple{{0, 2}, LexToken(TokenKind::Int, "12"), {0, 4}}));
  EXPECT_EQ(t[4], (TokenTriple{{1, 3}, LexToken(TokenKind::Int, "0x1F"), {1, 7}}));
}

TEST(Lexer, InvalidNumberConsumesOnlyItsDigits) {
  Lexer lexer = create_lexer("12ab");
  ASSERT_FALSE(next_token(lexer).has_value());
  EXPECT_EQ(lexer.position, 2u);
  EXPECT_EQ(lexer.location, (Location{0, 2}));
}

TEST(Lexer, StringLiterals) {
  expect_cases({
      {R"("a\b" "")", R"(String("a\\b") String("") NewLine)"},
      {"\"line\none\" x", R"(String("line\none") Identifier("x") NewLine)"},
      {"\"a // b\"", R"(String("a // b") NewLine)"},
      {"\"f\"f", R"(String("f") Identifier("f") NewLine)"},
      // Unterminated: the body runs to the end, less the final line feed.
      {"\"abc", R"(String("abc"))"},
      {"\"abc\n\n", R"(String("abc\n"))"},
      {"x \"", R"(Identifier("x") String(""))"},
      // Ending the text, it still closes the open blocks.
      {"a\n  \"b", R"(Identifier("a") NewLine Indent String("b") Dedent)"},
  });
}

TEST(Lexer, StringSpanningLinesEndsOnLaterRow) {
  const std::vector<TokenTriple> t = lex_triples("s = \"ab\ncé\" t");
  ASSERT_EQ(t.size(), 5u);
  EXPECT_EQ(t[2], (TokenTriple{{0, 4}, LexToken(TokenKind::String, "ab\ncé"), {1, 3}}));
  EXPECT_EQ(t[3].start, (Location{1, 4}));
}

TEST(Lexer, IllegalCharacters) {
  expect_cases({
      {"$", "Illegal NewLine"},
      {"# @ ' \\ \x01 \x7f", "Illegal Illegal Illegal Illegal Illegal Illegal NewLine"},
      {"é", "Illegal NewLine"},
      {"aéb", R"(Identifier("a") Illegal Identifier("b") NewLine)"},
      {"😀$x", R"(Illegal Illegal Identifier("x") NewLine)"},
      // Bytes that are no UTF-8 are one replacement character each.
      {"\xff\xfe", "Illegal Illegal NewLine"},
      {";", "Semicolon NewLine"},
  });
}

TEST(Lexer, ColumnsCountCharacters) {
  const std::vector<TokenTriple> t = lex_triples("é😀\xff x\n\tyz");
  ASSERT_EQ(t.size(), 9u);
  EXPECT_EQ(t[1], (TokenTriple{{0, 1}, LexToken(TokenKind::Illegal), {0, 2}}));
  EXPECT_EQ(t[2], (TokenTriple{{0, 2}, LexToken(TokenKind::Illegal), {0, 3}}));
  EXPECT_EQ(t[3], (TokenTriple{{0, 4}, LexToken(TokenKind::Identifier, "x"), {0, 5}}));
  EXPECT_EQ(t[4], (TokenTriple{{0, 5}, LexToken(TokenKind::NewLine), {1, 0}}));
  // A tab is one column, though it indents by eight.
  EXPECT_EQ(t[5], (TokenTriple{{1, 0}, LexToken(TokenKind::Indent), {1, 1}}));
  EXPECT_EQ(t[6], (TokenTriple{{1, 1}, LexToken(TokenKind::Identifier, "yz"), {1, 3}}));
  EXPECT_EQ(t[8], (TokenTriple{{2, 0}, LexToken(TokenKind::Dedent), {2, 0}}));
}

TEST(Lexer, Indentation) {
  expect_cases({
      {"a\n  b\nc", R"(Identifier("a") NewLine Indent Identifier("b") NewLine Dedent Identifier("c") NewLine)"},
      // Widths, not texts, are compared: a tab is eight spaces.
      {"a\n\tb\n        c\n \t d",
       R"(Identifier("a") NewLine Indent Identifier("b") NewLine Identifier("c") NewLine Indent )"
       R"(Identifier("d") NewLine Dedent Dedent)"},
      // Closing several blocks at once, back to an open level.
      {"a\n b\n  c\n   d\n b2\ne",
       R"(Identifier("a") NewLine Indent Identifier("b") NewLine Indent Identifier("c") NewLine )"
       R"(Indent Identifier("d") NewLine Dedent Dedent Identifier("b2") NewLine Dedent )"
       R"(Identifier("e") NewLine)"},
      {"a\n    b\n  c", R"(Identifier("a") NewLine Indent Identifier("b") NewLine error: invalid de-dentation)"},
      {"a\n  b\n    c\n   d",
       R"(Identifier("a") NewLine Indent Identifier("b") NewLine Indent Identifier("c") NewLine )"
       "error: invalid de-dentation"},
      // The first line may be indented.
      {"  a\nb", R"(Indent Identifier("a") NewLine Dedent Identifier("b") NewLine)"},
  });
}

TEST(Lexer, IndentAfterBlankAndCommentLinesStartsAtTheFirstOfThem) {
  // The empty line belongs to the NewLine; the blank-only line is the first
  // skipped one.
  const std::vector<TokenTriple> in = lex_triples("a\n\n  \n// c\n    b\n");
  ASSERT_EQ(in.size(), 6u);
  EXPECT_EQ(in[1], (TokenTriple{{0, 1}, LexToken(TokenKind::NewLine), {2, 0}}));
  EXPECT_EQ(in[2], (TokenTriple{{2, 0}, LexToken(TokenKind::Indent), {4, 4}}));

  const std::vector<TokenTriple> out = lex_triples("a\n  b\n    c\n      // c\n\nd");
  ASSERT_EQ(out.size(), 12u);
  EXPECT_EQ(out[8], (TokenTriple{{3, 0}, LexToken(TokenKind::Dedent), {5, 0}}));
  EXPECT_EQ(out[9], (TokenTriple{{3, 0}, LexToken(TokenKind::Dedent), {5, 0}}));
  EXPECT_EQ(out[10], (TokenTriple{{5, 0}, LexToken(TokenKind::Identifier, "d"), {5, 1}}));
}

TEST(Lexer, BlocksOpenAtTheEndCloseOneDedentPerPull) {
  const std::string nested = "a\n b\n  c\n   d";
  const std::vector<TokenTriple> t = lex_triples(nested);
  ASSERT_EQ(t.size(), 14u);
  for (std::size_t i = 11; i < 14; ++i) {
    EXPECT_EQ(t[i], (TokenTriple{{4, 0}, LexToken(TokenKind::Dedent), {4, 0}})) << i;
  }

  // Trailing blank and comment lines: the Dedents start at the first of them.
  const std::vector<TokenTriple> u = lex_triples(nested + "\n  \n// x\n\n");
  ASSERT_EQ(u.size(), 14u);
  for (std::size_t i = 11; i < 14; ++i) {
    EXPECT_EQ(u[i], (TokenTriple{{4, 0}, LexToken(TokenKind::Dedent), {7, 0}})) << i;
  }
}

TEST(Lexer, EndOfStreamRepeats) {
  Lexer lexer = create_lexer("a\n  b");
  std::size_t tokens = 0;
  for (;;) {
    LexItem item = next_token(lexer);
    ASSERT_TRUE(item.has_value());
    if (!*item) break;
    ++tokens;
  }
  EXPECT_EQ(tokens, 6u);
  for (int i = 0; i < 3; ++i) {
    LexItem item = next_token(lexer);
    ASSERT_TRUE(item.has_value());
    EXPECT_FALSE(item->has_value());
  }
}

TEST(Lexer, Normalisation) {
  EXPECT_EQ(create_lexer("").chars, "");
  EXPECT_EQ(create_lexer("a\r\nb\rc\r\r\n").chars, "a\nb\nc\n\n");
  EXPECT_EQ(create_lexer("a\n\n").chars, "a\n\n");
  EXPECT_EQ(create_lexer("\r").chars, "\n");
  EXPECT_EQ(create_lexer("é\xc3").chars, "é\xEF\xBF\xBD\n");
  // A line end or a byte outside ASCII anywhere, before, inside or after a
  // run of whole 32-byte blocks, is normalised.
  for (std::size_t at : {0, 31, 32, 33, 63, 64, 70}) {
    for (const auto& [odd, normal] :
         std::vector<std::pair<std::string, std::string>>{{"\r", "\n"}, {"\xff", "\xEF\xBF\xBD"}, {"é", "é"}}) {
      const std::string before(at, 'a');
      const std::string after(71 - at, 'b');
      EXPECT_EQ(create_lexer(before + odd + after).chars, before + normal + after + "\n") << at << " " << odd;
    }
  }
  // A NUL byte is an ordinary (illegal) character, not the end of the text.
  EXPECT_EQ(lex_text(std::string("a\0b", 3)), R"(Identifier("a") Illegal Identifier("b") NewLine)");
}

TEST(Readers, CheckIndentation) {
  Lexer lexer = create_lexer("");
  using IC = IndentChange;
  EXPECT_EQ(check_indentation(lexer, 0), IC::Same);
  EXPECT_EQ(check_indentation(lexer, 8), IC::Deeper);
  EXPECT_EQ(check_indentation(lexer, 8), IC::Same);
  EXPECT_EQ(check_indentation(lexer, 16), IC::Deeper);
  EXPECT_EQ(check_indentation(lexer, 24), IC::Deeper);
  EXPECT_EQ(lexer.indent_stack, (std::vector<std::uint64_t>{8, 16, 24}));
  EXPECT_EQ(check_indentation(lexer, 8), IC::Shallower);
  EXPECT_EQ(lexer.indent_stack, (std::vector<std::uint64_t>{8}));
  EXPECT_EQ(check_indentation(lexer, 0), IC::Shallower);
  EXPECT_TRUE(lexer.indent_stack.empty());

  lexer.indent_stack = {4, 8};
  const ParseResult<IC> bad = check_indentation(lexer, 6);
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error(), ParseErrorKind(ParseErrorKind::Kind::InvalidDedent));
  EXPECT_TRUE(lexer.indent_stack.empty());
}

}  // namespace
}  // namespace parser
