/*
 * Covers the actions that assemble statements: assignments, if chains, loops, try, methods and
 * constants. The other statement builders here take the span of the production, but build_if_stmt
 * receives just a start and works out the end from its blocks. Some actions return a statement
 * directly, while those that can refuse input return a result to be checked first; a broken name
 * in a method ends the process instead.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "parser/actions.h"
#include "parser/tests/actions_fixture.h"

namespace parser {
using diagnostics::Location;

namespace {

using testing::bool_over;
using testing::cols;
using testing::expr_over;
using testing::failure;
using testing::name_over;
using testing::number_over;
using testing::stmt_over;
using testing::string_over;
using testing::tree;

std::vector<LocatedExpr> exprs(std::vector<LocatedExpr> list) { return list; }
// A one-statement block: the name as an expression statement.
Block block_of(std::string id, Span span) {
  Block b;
  b.push_back(stmt_over(stmt::Expr{name_over(std::move(id), span)}, span));
  return b;
}

TEST(ExprStmtAction, AssignTakesAnyCountsAndALoneExpressionIsAStatement) {
  auto a = name_over("a", cols(0, 1));
  auto b = name_over("b", cols(3, 4));
  auto one = number_over("1", cols(4, 5));
  auto two = number_over("2", cols(7, 8));
  // a = 1, 2 and a, b = 1: the counts are not compared here.
  auto assign = build_expr_stmt(exprs({a}), exprs({one, two}), cols(0, 8));
  ASSERT_TRUE(assign);
  EXPECT_EQ(tree(*assign), tree(stmt_over(stmt::Assign{{a}, {one, two}}, cols(0, 8))));
  auto pair = build_expr_stmt(exprs({a, b}), exprs({two}), cols(0, 8));
  ASSERT_TRUE(pair);
  EXPECT_EQ(tree(*pair), tree(stmt_over(stmt::Assign{{a, b}, {two}}, cols(0, 8))));
  // std::nullopt as the second argument means no assignment followed, so the lone expression
  // becomes a stmt::Expr and not an Assign without values.
  auto alone = build_expr_stmt(exprs({a}), std::nullopt, cols(0, 1));
  ASSERT_TRUE(alone);
  EXPECT_EQ(tree(*alone), tree(stmt_over(stmt::Expr{a}, cols(0, 1))));
}

TEST(ExprStmtAction, ListsNeedAnAssignment) {
  const std::string message = "list of expressions can only be used at the left side of an assignment";
  auto a = name_over("a", cols(0, 1));
  auto b = name_over("b", cols(3, 4));
  EXPECT_EQ(failure(build_expr_stmt(exprs({a, b}), std::nullopt, cols(0, 4))), message);
  // var x = 1, 2
  EXPECT_EQ(failure(check_single_value(true)), message);
  // false means a single value was written and passes; the flag is true for `1, 2`, which fails
  // with the same message as a list without an assignment.
  EXPECT_TRUE(check_single_value(false));
}

TEST(IfAction, ElseIfClausesNestFromTheLast) {
  // if a: X
  // else if b: Y
  // else: Z
  auto a = name_over("a", cols(3, 4));
  auto b = name_over("b", cols(8, 9, 1));
  Block x = block_of("X", cols(6, 7)), y = block_of("Y", cols(11, 12, 1)), z = block_of("Z", cols(6, 7, 2));
  std::vector<ElseIfClause> clauses;
  clauses.push_back({b, y, Location{1, 0}});
  LocatedStmt built = build_if_stmt({0, 0}, auto(a), x, clauses, z);

  // The nested If ends with its own clause (Y), the outer one with Z.
  Block inner;
  // Z becomes the orelse of the nested If, and the nested If is the sole statement in the orelse
  // of the outer one. The ends come from the blocks: Y ends at row 1 column 12, Z at row 2 column
  // 7.
  inner.push_back(LocatedStmt{{1, 0}, Location{1, 12}, stmt::If{b, y, z}});
  EXPECT_EQ(tree(built), tree(LocatedStmt{{0, 0}, Location{2, 7}, stmt::If{a, x, inner}}));
}

TEST(IfAction, ChainEndsWithItsLastBlock) {
  auto a = name_over("a", cols(3, 4));
  Block x = block_of("X", cols(6, 7));
  // if a: X
  LocatedStmt plain = build_if_stmt({0, 0}, auto(a), x, {}, std::nullopt);
  // Without clauses or else, the end is that of the last statement in X, row 0 column 7, and
  // orelse is empty.
  EXPECT_EQ(tree(plain), tree(LocatedStmt{{0, 0}, Location{0, 7}, stmt::If{a, x, {}}}));

  // if a: X / else: Y Z -- the else block is the orelse itself.
  Block yz = block_of("Y", cols(4, 5, 2));
  // front() takes the single statement out of the second block. With Y and Z in the else, the
  // outer end is that of Z, row 3 column 5, not that of Y.
  yz.push_back(block_of("Z", cols(4, 5, 3)).front());
  LocatedStmt with_else = build_if_stmt({0, 0}, auto(a), x, {}, yz);
  EXPECT_EQ(tree(with_else), tree(LocatedStmt{{0, 0}, Location{3, 5}, stmt::If{a, x, yz}}));

  // if a: X / else if b: Y / else if c: W -- two levels, the innermost without orelse.
  auto b = name_over("b", cols(8, 9, 1));
  auto c = name_over("c", cols(8, 9, 2));
  Block y = block_of("Y", cols(11, 12, 1)), w = block_of("W", cols(11, 12, 2));
  std::vector<ElseIfClause> clauses;
  clauses.push_back({b, y, Location{1, 0}});
  clauses.push_back({c, w, Location{2, 0}});
  LocatedStmt chain = build_if_stmt({0, 0}, auto(a), x, clauses, std::nullopt);
  Block innermost;
  innermost.push_back(LocatedStmt{{2, 0}, Location{2, 12}, stmt::If{c, w, {}}});
  Block middle;
  // The middle If ends at row 1 column 12, with its own block Y, although the clause nested in it
  // lies on row 2. The outer If reaches to the end of the chain, row 2 column 12, so a node's end
  // does not always bound what its orelse contains.
  middle.push_back(LocatedStmt{{1, 0}, Location{1, 12}, stmt::If{b, y, innermost}});
  EXPECT_EQ(tree(chain), tree(LocatedStmt{{0, 0}, Location{2, 12}, stmt::If{a, x, middle}}));
}

TEST(LoopAndTryActions, BuildOverTheirSpans) {
  // for k, v in m: X
  auto m = name_over("m", cols(12, 13));
  Block x = block_of("X", cols(15, 16));
  EXPECT_EQ(tree(build_for_stmt({"k", "v"}, auto(m), x, cols(0, 16))),
            tree(stmt_over(stmt::For{{"k", "v"}, m, x}, cols(0, 16))));

  Block body = block_of("A", cols(5, 6));
  std::vector<Located<CatchHandlerData>> catches{
      Located<CatchHandlerData>{{1, 0}, Location{1, 12}, CatchHandlerData{name_over("e", cols(6, 7, 1)),
                                                                          block_of("B", cols(9, 10, 1))}}};
  Block fin = block_of("C", cols(9, 10, 2));
  // A missing finally block is stored as an empty block. The end is not worked out from the parts
  // here: it is the span passed in, row 1 column 12 without the finally block and row 2 column 10
  // with it.
  EXPECT_EQ(tree(build_try_stmt(body, catches, std::nullopt, Span{{0, 0}, {1, 12}})),
            tree(LocatedStmt{{0, 0}, Location{1, 12}, stmt::Try{body, catches, {}}}));
  EXPECT_EQ(tree(build_try_stmt(body, catches, fin, Span{{0, 0}, {2, 10}})),
            tree(LocatedStmt{{0, 0}, Location{2, 10}, stmt::Try{body, catches, fin}}));
}

Located<ArgData> param(std::string name, TypeExpr type, Span span) {
  return Located<ArgData>{span.start, span.end, ArgData{std::move(name), std::move(type)}};
}

TEST(MethodAction, NameFormGivesTheAttribute) {
  std::vector<Located<ArgData>> args{param("self", type::SelfObj{}, cols(10, 14))};
  std::vector<Located<ArgData>> returns{param("r", type::Atomic{"U64"}, cols(20, 25))};
  Block body = block_of("X", cols(4, 5, 1));
  // method m!(self) -> (r U64): X
  auto mut = build_method_def(build_name_expr("m!", FunctionAttr::Mutating, cols(7, 9)), args, returns, body,
                              Span{{0, 0}, {1, 5}});
  // The ! stays in the stored name and the attribute is kept beside it as Mutating. The second
  // form has neither, and its missing return list becomes an empty one.
  EXPECT_EQ(tree(mut), tree(LocatedStmt{{0, 0}, Location{1, 5}, stmt::Method{"m!", args, FunctionAttr::Mutating,
                                                                              returns, {}, body}}));
  // method m(self): X
  auto plain = build_method_def(build_name_expr("m", std::nullopt, cols(7, 8)), args, std::nullopt, body,
                                Span{{0, 0}, {1, 5}});
  EXPECT_EQ(tree(plain),
            tree(LocatedStmt{{0, 0}, Location{1, 5}, stmt::Method{"m", args, std::nullopt, {}, {}, body}}));
}

TEST(MethodActionDeathTest, NameThatIsNoNameIsAnInternalFault) {
  // The name part of this NameExpr is a number. build_method_def has no failed result to return,
  // so it ends the process; EXPECT_DEATH runs the call in a child process and matches the text it
  // writes to stderr.
  NameExpr broken{number_over("1", cols(7, 8)), std::nullopt};
  EXPECT_DEATH(build_method_def(broken, {}, std::nullopt, {}, cols(0, 9)), "AtomIdentifier is not ExprKind::Name");
}

TEST(ConstantAction, KeepsTheLiteralOrNegatesANumber) {
  TypeExpr i64 = type::Atomic{"I64"};
  auto name = name_over("N", cols(6, 7));
  struct Case {
    const char* source;
    bool negated;
    LocatedExpr literal;
    LocatedExpr want;
  };
  const Case cases[] = {
      {"const N I64 = 5", false, number_over("5", cols(14, 15)), number_over("5", cols(14, 15))},
      // The sign joins the text; the node stays over the digits.
      {"const N I64 = -5", true, number_over("5", cols(15, 16)), number_over("-5", cols(15, 16))},
      {"const N I64 = -0x10", true, number_over("0x10", cols(15, 19)), number_over("-0x10", cols(15, 19))},
      {"const N I64 = \"a\"", false, string_over("a", cols(14, 17)), string_over("a", cols(14, 17))},
      {"const N I64 = true", false, bool_over(true, cols(14, 18)), bool_over(true, cols(14, 18))},
  };
  for (const Case& c : cases) {
    // The statement ends where the literal ends. end_location is optional, and value() would throw
    // if it were empty; the fixture fills it in.
    Span whole{{0, 0}, c.literal.end_location.value()};
    auto built = build_constant_def("N", cols(6, 7), i64, c.negated, auto(c.literal), whole);
    ASSERT_TRUE(built) << c.source << ": " << failure(built);
    EXPECT_EQ(tree(*built), tree(stmt_over(stmt::ConstantDef{name, i64, c.want}, whole))) << c.source;
  }
}

TEST(ConstantAction, OnlyANumberTakesTheSign) {
  auto fstr = expr_over(expr::Fstr{{string_over("a", cols(15, 19))}}, cols(15, 19));
  struct Case {
    LocatedExpr literal;
    std::string message;
  };
  // The message gives the literal in its short form, kind and value joined, as in
  // constant_string_a. An f-string has no such form and reads Error.
  const Case cases[] = {
      {string_over("a", cols(15, 18)), "invalid token: constant_string_a"},
      {bool_over(true, cols(15, 19)), "invalid token: constant_bool_true"},
      {bool_over(false, cols(15, 20)), "invalid token: constant_bool_false"},
      {fstr, "invalid token: Error"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(failure(build_constant_def("X", cols(6, 7), type::Atomic{"String"}, true, auto(c.literal), cols(0, 20))),
              c.message);
  }
}

}  // namespace
}  // namespace parser
