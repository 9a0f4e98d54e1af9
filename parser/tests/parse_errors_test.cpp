// Failed parses: the texts users read, and the expected lists behind them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "parser/lexer.h"
#include "parser/parse.h"
#include "parser/terminals.h"
#include "parse_fixture.h"

namespace parser {
using diagnostics::Location;
using diagnostics::ParseErrorKind;

namespace {

using testing::parse_fail;

struct MessageCase {
  std::string_view source;
  std::string_view message;
};

TEST(ParseErrors, WholeMessages) {
  const MessageCase cases[] = {
      // Nothing at all, or nothing but blank and comment lines.
      {"", "Unrecognized EOF found at [1:1]\nExpected one of \"mirel\""},
      {"\n  // note\n\n", "Unrecognized EOF found at [1:1]\nExpected one of \"mirel\""},
      {"func", "Unrecognized token `Func` found at [1:1]:[1:5]\nExpected one of \"mirel\""},
      {"mirel\n", "Unrecognized token `NewLine` found at [1:6]:[2:1]\nExpected one of identifier"},
      // A source without a final line end reads as if it had one.
      {"mirel m\ntry: pass", "Unrecognized EOF found at [3:1]\nExpected one of \"catch\" or \"finally\""},
      {"mirel m\nx = M.state.x\n",
       "Unrecognized token `State` found at [2:7]:[2:12]\n"
       "Expected one of identifier, mut_identifier or pay_identifier"},
      {"mirel m\nvar a\n",
       "Unrecognized token `NewLine` found at [2:6]:[3:1]\n"
       "Expected one of \",\", \"=\", \"Map\", \"[\" or identifier"},
      // The operand is reduced before the "<" is refused, so only the line
      // end remains expected.
      {"mirel m\nemit a < b\n", "Unrecognized token `Lt` found at [2:8]:[2:9]\nExpected one of \"\\n\""},
      {"mirel m\nx = Map[K]V{a < b: 1}\n", "Unrecognized token `Lt` found at [2:15]:[2:16]\nExpected one of \":\""},
      // A token that carries text shows it.
      {"mirel m total\n", "Unrecognized token `Identifier(\"total\")` found at [1:9]:[1:14]\nExpected one of \"\\n\""},
      {"mirel m\nreturn (a: 1,)\n", "Unrecognized token `Rparen` found at [2:14]:[2:15]\nExpected one of identifier"},
      {"mirel m\nstate persistent: x U64\n",
       "Unrecognized token `Identifier(\"x\")` found at [2:19]:[2:20]\nExpected one of \"\\n\""},
      // Kinds without a terminal, in the state where they arrive.
      {"mirel ;", "Unrecognized token `Semicolon` found at [1:7]:[1:8]\nExpected one of identifier"},
      {"mirel @", "Unrecognized token `Illegal` found at [1:7]:[1:8]\nExpected one of identifier"},
      // The lexer's own errors, at the start of the token or line refused.
      {"mirel m\nif a:\n        pass\n    pass\n", "invalid de-dentation at [4:1]"},
      {"mirel m\nx = 12ab\n", "invalid number: 12ab at [2:5]"},
      // The grammar stopping before the lexer would reach its error, with the
      // longest expected list, is a golden file (grammar_error_before_lexer_error).
      // The actions' refusals keep their own texts, at the start of what
      // they refuse.
      {"mirel m\nmutate a <- M.STATE.f:\n    pass\n",
       "Invalid context type 'STATE' at Location { row: 1, column: 14 } - Location { row: 1, column: 19 }"},
      {"mirel m\nx = P{1, y: 2}\n", "missing name for: constant_number_1 at [2:5]"},
      {"mirel m\nx = [n]U64{}\n", "invalid key: n at [2:5]"},
      {"mirel m\nvar x Map[]U64\n", "missing key at [2:7]"},
      {"mirel m\nfunc f(a u64, b): pass\n", "missing type for: b at [2:7]"},
      {"mirel m\na, b\n", "list of expressions can only be used at the left side of an assignment at [2:1]"},
      {"mirel m\nvar x = 1, 2\n", "list of expressions can only be used at the left side of an assignment at [2:1]"},
      {"mirel m\nconst X Bool = -true\n", "invalid token: constant_bool_true at [2:1]"},
      // A formatted string's refusal is placed at its "f": its expressions'
      // tokens count from the start of their own text.
      {"mirel m\nx = f\"{m[\\\"k\\\"]}\"\n", "missing } at 4 at [2:5]"},
      {"mirel m\nx = f\"a{ n}\"\n",
       "Unrecognized token `Indent` found at [1:1]:[1:2] in the f-string at [2:5]\nExpected one of \"(\", \"+\", "
       "\"-\", \"Env\", \"Ixn\", \"Map\", \"Sender\", \"[\", \"dezunarize\", \"false\", \"make\", \"self\", \"true\", "
       "\"~\", fstring_start, identifier, int, mut_identifier, pay_identifier or string"},
  };
  for (const MessageCase& c : cases) {
    EXPECT_EQ(parse_fail(c.source), c.message) << "source: " << c.source;
  }
}

// Forms the grammar refuses, by the token where the refusal happens.
TEST(ParseErrors, RefusedForms) {
  const MessageCase cases[] = {
      {"a < b < c", "`Lt` found at [2:7]:[2:8]"},
      {"x = a == !b", "`Bang` found at [2:10]:[2:11]"},
      {"x = -!a", "`Bang` found at [2:6]:[2:7]"},
      {"a.b().c()", "`Dot` found at [2:6]:[2:7]"},
      {"x = a.b(1)?", "`Questionmark` found at [2:11]:[2:12]"},
      {"x = a.b[0]", "`Lbrack` found at [2:8]:[2:9]"},
      {"x = f(x)[0]", "`Lbrack` found at [2:9]:[2:10]"},
      {"f(,)", "`Comma` found at [2:3]:[2:4]"},
      {"f(1,,2)", "`Comma` found at [2:5]:[2:6]"},
      {"(,) <- f()", "`Comma` found at [2:2]:[2:3]"},
      {"() <- f()", "`FunctionReturn` found at [2:2]:[2:6]"},
      {"a, b,", "`NewLine` found at [2:6]:[3:1]"},
      {"x = Map[String]U64{}", "`Rbrace` found at [2:20]:[2:21]"},
      {"x = Map[K]V{a: b,}", "`Rbrace` found at [2:18]:[2:19]"},
      {"x = dezunarize(T)", "`Rparen` found at [2:17]:[2:18]"},
      {"x = dezunarize(T, a, b)", "`Comma` found at [2:20]:[2:21]"},
      {"throw a == b", "`Eq` found at [2:9]:[2:11]"},
      {"if a: if b: pass", "`If` found at [2:7]:[2:9]"},
      {"var a", "`NewLine` found at [2:6]:[3:1]"},
      {"return a, b", "`Comma` found at [2:9]:[2:10]"},
      {"yield a", "`NewLine` found at [2:8]:[3:1]"},
      {"return r! x", "`MutIdentifier(\"r!\")` found at [2:8]:[2:10]"},
      // A rejected token that carries a text prints its kind and text.
      {"x 5", "`Int(\"5\")` found at [2:3]:[2:4]"},
      {"x \"s\"", "`String(\"s\")` found at [2:3]:[2:6]"},
      {"f$ g$", "`PayIdentifier(\"g$\")` found at [2:4]:[2:6]"},
      {"mutate a <- M.State.x", "`NewLine` found at [2:22]:[3:1]"},
      {"observe a -> M.State.x", "`AssignTo` found at [2:11]:[2:13]"},
      {"mutate a <- M.state.x: pass", "`State` found at [2:15]:[2:20]"},
      {"for x.y in z: pass", "`Dot` found at [2:6]:[2:7]"},
      {"for in z: pass", "`In` found at [2:5]:[2:7]"},
      {"endpoint f(): pass", "`Identifier(\"f\")` found at [2:10]:[2:11]"},
      {"func f: pass", "`Colon` found at [2:7]:[2:8]"},
      {"func f() -> : pass", "`Colon` found at [2:13]:[2:14]"},
      {"func f(,): pass", "`Comma` found at [2:8]:[2:9]"},
      {"const X U64 = n", "`Identifier(\"n\")` found at [2:15]:[2:16]"},
      {"const X U64 = 1 + 2", "`Plus` found at [2:17]:[2:18]"},
      // Reserved words that no production accepts, wherever they stand.
      {"x = Receiver", "`Receiver` found at [2:5]:[2:13]"},
      {"build", "`Build` found at [2:1]:[2:6]"},
      {"x = invoke", "`Invoke` found at [2:5]:[2:11]"},
      {"x = a::b", "`Scope` found at [2:6]:[2:8]"},
  };
  for (const MessageCase& c : cases) {
    const std::string message = parse_fail("mirel m\n" + std::string(c.source) + "\n");
    EXPECT_EQ(message.substr(0, message.find('\n')), "Unrecognized token " + std::string(c.message))
        << "source: " << c.source << "\nmessage: " << message;
  }
}

TEST(ParseErrors, BlockLayout) {
  // A block needs its indented lines; a state block takes field lines only;
  // a blank line alone inside a block is no statement.
  EXPECT_EQ(parse_fail("mirel m\nif a:\npass\n"),
            "Unrecognized token `Pass` found at [3:1]:[3:5]\nExpected one of Indent");
  EXPECT_EQ(parse_fail("mirel m\nstate persistent:\n    pass\n"),
            "Unrecognized token `Pass` found at [3:5]:[3:9]\nExpected one of identifier");
  EXPECT_EQ(parse_fail("mirel m\nstate persistent:\n    field x U64\n"),
            "Unrecognized token `Field` found at [3:5]:[3:10]\nExpected one of identifier");
  const std::string eof = parse_fail("mirel m\nclass C:\n");
  EXPECT_EQ(eof.substr(0, eof.find('\n')), "Unrecognized EOF found at [3:1]");
}

// The grammar errors of those sources that fail.
std::vector<GrammarError> grammar_errors(const std::vector<std::string>& sources) {
  std::vector<GrammarError> errors;
  for (const std::string& source : sources) {
    Lexer lexer = create_lexer(source);
    auto file = parse_tokens(lexer);
    if (!file) errors.push_back(file.error());
  }
  return errors;
}

// Every prefix of a module that uses most of the grammar, cut after each
// character: the syntax errors come from many different states.
std::vector<std::string> truncated_sources() {
  const std::string module =
      "mirel Bank\n"
      "state persistent:\n"
      "    balances Map[Address]U256\n"
      "const FEE U64 = -5\n"
      "class Point:\n"
      "    field x [3]U64\n"
      "    method move!(self, dx, dy I64) -> (ok Bool):\n"
      "        mutate b <- Bank.State.balances, Bank.Vault.v:\n"
      "            b[Sender] += dx * 2 | ~dy\n"
      "        return (ok: true, n: f\"{dx}\")\n"
      "endpoint invokable Pay$(to Address, amount U256):\n"
      "    try:\n"
      "        (a, b,) <- split(amount, by: 2,)\n"
      "        observe v <- Bank.Logics.count\n"
      "    catch e:\n"
      "        revert e\n"
      "    finally: pass\n"
      "    if !a.ok? && b[1:] != Env || x < -3:\n"
      "        for k, v in make(Map[String]U64), []U64{1}:\n"
      "            emit P{k: k, v: dezunarize(U64, v)}\n"
      "    else if (a).b(c)[0]:\n"
      "        yield {r: Map[U64]U64{1: 2, 3: 4}}\n"
      "    else:\n"
      "        var s, t = (r) <- self.c.d$(e)\n";
  std::vector<std::string> sources;
  for (std::size_t n = 0; n < module.size(); ++n) {
    sources.push_back(module.substr(0, n));
    // A closing parenthesis where the next character would be.
    sources.push_back(module.substr(0, n) + ")\n");
  }
  return sources;
}

TEST(ParseErrors, ExpectedListsAreOrderedUniqueAndNeverOfferTheUnusable) {
  std::vector<std::string_view> names;
  for (const Terminal& t : terminals()) names.push_back(t.name);
  const std::vector<std::string_view> never = {"\"::\"", "\"Receiver\"", "\"build\"", "\"invoke\"", "NewLine"};

  std::size_t checked = 0;
  for (const GrammarError& error : grammar_errors(truncated_sources())) {
    const std::vector<std::string_view>* expected = nullptr;
    if (const auto* e = std::get_if<UnrecognizedToken>(&error)) expected = &e->expected;
    if (const auto* e = std::get_if<UnrecognizedEof>(&error)) expected = &e->expected;
    if (!expected) continue;
    ++checked;
    ASSERT_FALSE(expected->empty()) << grammar_error_text(error);
    std::ptrdiff_t previous = -1;
    for (std::string_view name : *expected) {
      const auto at = std::find(names.begin(), names.end(), name) - names.begin();
      ASSERT_LT(static_cast<std::size_t>(at), names.size()) << "not a terminal: " << name;
      EXPECT_GT(at, previous) << "out of order or repeated in: " << grammar_error_text(error);
      EXPECT_EQ(std::find(never.begin(), never.end(), name), never.end()) << grammar_error_text(error);
      previous = at;
    }
  }
  EXPECT_GT(checked, 500u);
}

// The shown message escapes the control characters of what it quotes and
// keeps the line feed before the expected terminals.
TEST(ParseErrors, ShownMessagesEscapeQuotedText) {
  using K = ParseErrorKind::Kind;
  const struct {
    GrammarError error;
    std::string shown;
  } cases[] = {
      {CustomError{ParseErrorKind(K::InvalidNumber, "1\x1b[31m"), Location{2, 14}},
       "invalid number: 1\\x1b[31m at [3:15]"},
      {CustomError{ParseErrorKind(K::InvalidToken, std::string("constant_string_a\0\nb\x7f\xc2\x9b", 23)),
                   Location{0, 0}},
       "invalid token: constant_string_a\\x00\\nb\\x7f\\u009b at [1:1]"},
      {CustomError{ParseErrorKind(K::ParserError, "memory\texhausted"), std::nullopt}, "memory\\texhausted"},
      {UnrecognizedToken{{{0, 0}, LexToken(TokenKind::Identifier, "a\x1b"), {0, 2}},
                         {"\"(\"", "identifier"},
                         std::nullopt},
       "Unrecognized token `Identifier(\"a\\u{1b}\")` found at [1:1]:[1:3]\nExpected one of \"(\" or identifier"},
      {UnrecognizedEof{{2, 3}, {"\"(\""}}, "Unrecognized EOF found at [3:4]\nExpected one of \"(\""},
  };
  for (const auto& c : cases) EXPECT_EQ(shown_grammar_error_text(c.error), c.shown);
  // Parsing the text gives the error that parse_program words.
  const std::string source = "mirel M\n\nconst Z U64 = 1\x1bx\n";
  const auto parsed = parse_text(source);
  ASSERT_FALSE(parsed);
  EXPECT_EQ(grammar_error_text(parsed.error()), parse_error_text(parse_program(source).error()));
  EXPECT_EQ(shown_grammar_error_text(parsed.error()), "invalid number: 1\\x1bx at [3:15]");
}

TEST(ParseErrors, GrammarErrorValues) {
  Lexer lexer = create_lexer("mirel m\nx = (a\n");
  auto file = parse_tokens(lexer);
  ASSERT_FALSE(file);
  const auto* token = std::get_if<UnrecognizedToken>(&file.error());
  ASSERT_NE(token, nullptr) << grammar_error_text(file.error());
  EXPECT_EQ(token->token, (TokenTriple{{1, 6}, LexToken(TokenKind::NewLine), {2, 0}}));
  // Two names read "A or B", more "A, B or C"; an empty list adds nothing.
  EXPECT_EQ(grammar_error_text(CustomError{ParseErrorKind(ParseErrorKind::Kind::MissingKey), std::nullopt}), "missing key");
  EXPECT_EQ(grammar_error_text(UnrecognizedEof{{2, 3}, {"\"(\"", "identifier"}}),
            "Unrecognized EOF found at [3:4]\nExpected one of \"(\" or identifier");
  EXPECT_EQ(grammar_error_text(UnrecognizedEof{{0, 0}, {"\"(\"", "\"[\"", "identifier"}}),
            "Unrecognized EOF found at [1:1]\nExpected one of \"(\", \"[\" or identifier");
  EXPECT_EQ(grammar_error_text(UnrecognizedToken{{{0, 0}, LexToken(TokenKind::Rparen), {0, 1}}, {}, std::nullopt}),
            "Unrecognized token `Rparen` found at [1:1]:[1:2]");
}

}  // namespace
}  // namespace parser
