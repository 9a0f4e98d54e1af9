/*
 * Exercises the actions behind references to stored state, such as M.State.x, and the statements
 * that bind or write them. A word is turned into a ContextType, references are collected into a
 * list in source order, and mutate and observe statements combine such a list with local names or
 * expressions. Results are compared as debug text with nodes built by hand; refusals are compared
 * by message or error kind.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "parser/actions.h"
#include "parser/tests/actions_fixture.h"

namespace parser {
using diagnostics::ParseErrorKind;

namespace {

using testing::cols;
using testing::expr_over;
using testing::failure;
using testing::name_over;
using testing::number_over;
using testing::stmt_over;
using testing::tree;

std::vector<LocatedExpr> exprs(std::vector<LocatedExpr> list) { return list; }

Located<StateField> ref(std::string module, ContextType ctx, std::string field, Span span) {
  return Located<StateField>{span.start, span.end, StateField{std::move(module), ctx, std::move(field)}};
}

TEST(ContextTypeAction, AcceptsTheSixWordsExactly) {
  const std::pair<const char*, ContextType> words[] = {
      {"State", ContextType::State},         {"Funds", ContextType::Funds},   {"Vault", ContextType::Vault},
      {"Datastore", ContextType::Datastore}, {"Logics", ContextType::Logics}, {"Assets", ContextType::Assets},
  };
  for (const auto& [word, ctx] : words) {
    auto parsed = parse_context_type(word, cols(2, 7));
    ASSERT_TRUE(parsed) << word;
    EXPECT_EQ(*parsed, ctx) << word;
  }
}

TEST(ContextTypeAction, RefusalNamesTheWordAndItsPlace) {
  // The span lies on row 1, so the expected text also fixes that rows and columns are printed as
  // stored, with nothing added.
  EXPECT_EQ(failure(parse_context_type("Storage", Span{{1, 15}, {1, 22}})),
            "Invalid context type 'Storage' at Location { row: 1, column: 15 } - Location { row: 1, column: 22 }");
  // Matching is exact: other capitals, a plural and the empty word are refused. ASSERT_FALSE comes
  // first because error() may be read only on a failed result.
  for (const char* word : {"STATE", "state", "Vaults", ""}) {
    auto parsed = parse_context_type(word, cols(0, 5));
    ASSERT_FALSE(parsed) << word;
    EXPECT_EQ(parsed.error().kind(), ParseErrorKind::Kind::ParserError);
  }
}

TEST(StateRefActions, ListKeepsSourceOrderAndSpans) {
  // M.State.x, N.Vault.y, O.Assets.z
  auto tail = start_state_ref_tail("N", ContextType::Vault, "y", cols(11, 20));
  // The tail grows first, N then O, and moves through each call. The head M comes in last, through
  // build_state_ref_list, and still has to end up at the front.
  tail = append_state_ref_tail(std::move(tail), "O", ContextType::Assets, "z", cols(22, 32));
  auto refs = build_state_ref_list("M", ContextType::State, "x", cols(0, 9), std::move(tail));
  const std::vector<Located<StateField>> want{ref("M", ContextType::State, "x", cols(0, 9)),
                                              ref("N", ContextType::Vault, "y", cols(11, 20)),
                                              ref("O", ContextType::Assets, "z", cols(22, 32))};
  EXPECT_EQ(tree(refs), tree(want));
  EXPECT_EQ(tree(build_state_ref_list("M", ContextType::State, "x", cols(0, 9), {})), tree(std::vector{want[0]}));
}

TEST(StateAccessActions, BlocksBindPlainNames) {
  // mutate a, b <- M.State.x, N.Vault.y: X
  std::vector<Located<StateField>> refs{ref("M", ContextType::State, "x", cols(15, 24)),
                                        ref("N", ContextType::Vault, "y", cols(26, 35))};
  auto locals = exprs({name_over("a", cols(7, 8)), name_over("b", cols(10, 11))});
  Block body;
  body.push_back(stmt_over(stmt::Pass{}, cols(4, 8, 1)));
  Span whole{{0, 0}, {1, 8}};

  auto mutate = build_mutate_open_stmt(locals, refs, body, whole);
  ASSERT_TRUE(mutate);
  // The locals arrive as Name expressions and are stored as plain strings, so their places are
  // lost; the references keep theirs.
  EXPECT_EQ(tree(*mutate), tree(stmt_over(stmt::MutateOpen{refs, {"a", "b"}, body}, whole)));
  auto observe = build_observe_block_stmt(locals, refs, body, whole);
  ASSERT_TRUE(observe);
  EXPECT_EQ(tree(*observe), tree(stmt_over(stmt::Observe{refs, {"a", "b"}, body}, whole)));
  // observe v <- M.Logics.count
  auto line = build_observe_stmt(exprs({name_over("v", cols(8, 9))}),
                                 {ref("M", ContextType::Logics, "count", cols(13, 27))}, cols(0, 27));
  ASSERT_TRUE(line);
  // The one-line form yields the same Observe node with an empty body, so the body is what
  // separates it from a block.
  EXPECT_EQ(tree(*line),
            tree(stmt_over(stmt::Observe{{ref("M", ContextType::Logics, "count", cols(13, 27))}, {"v"}, {}},
                           cols(0, 27))));
}

TEST(StateAccessActions, FirstLocalThatIsNoNameIsRefusedWithItsDebugText) {
  auto refs = std::vector{ref("M", ContextType::State, "x", cols(13, 22))};
  // observe 1 <- M.State.x
  EXPECT_EQ(failure(build_observe_stmt(exprs({number_over("1", cols(8, 9))}), refs, cols(0, 22))),
            "invalid token: Located { location: Location { row: 0, column: 8 }, end_location: "
            "Some(Location { row: 0, column: 9 }), node: Constant(Number(\"1\")) }");
  // mutate a, b.c, f(x) <- M.State.x: ... names b.c, the first offender.
  auto attribute = expr_over(expr::Attribute{name_over("b", cols(10, 11)), name_over("c", cols(10, 13))}, cols(10, 13));
  auto call = expr_over(expr::Call{name_over("f", cols(15, 16)), {}, {}}, cols(15, 19));
  // a passes, b.c is refused, and f(x) is not reported since the first offender decides the
  // message. That message embeds the full debug text, places included, which is why it is built
  // with tree().
  auto locals = exprs({name_over("a", cols(7, 8)), attribute, call});
  const std::string want = "invalid token: " + tree(attribute);
  EXPECT_EQ(failure(build_mutate_open_stmt(locals, refs, {}, cols(0, 30))), want);
  EXPECT_EQ(failure(build_observe_block_stmt(locals, refs, {}, cols(0, 30))), want);
}

TEST(StateAccessActions, MutateIntoTakesAnyExpressions) {
  // mutate total + 1 -> M.State.x
  auto sum = expr_over(expr::BinOp{name_over("total", cols(7, 12)), BinOperator::Add, number_over("1", cols(15, 16))},
                       cols(7, 16));
  auto refs = std::vector{ref("M", ContextType::State, "x", cols(20, 29))};
  // No name is required here: the whole sum is stored as an expression, because it supplies the
  // value instead of naming a local.
  EXPECT_EQ(tree(build_mutate_into_stmt(exprs({sum}), refs, cols(0, 29))),
            tree(stmt_over(stmt::MutateInto{refs, {sum}}, cols(0, 29))));
}

}  // namespace
}  // namespace parser
