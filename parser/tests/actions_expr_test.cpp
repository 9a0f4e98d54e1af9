/*
 * Calls the grammar actions for expressions directly, without lexing or parsing, and compares what
 * they build with nodes written out by hand. The action gets operands from the fixture plus the
 * span of the production, and tree() renders both sides as text. auto(a) hands an action its own
 * copy, so a can still be used in the expected node afterwards. Actions that can refuse their
 * input return a result that is checked before it is dereferenced, and failure() turns a refusal
 * into its message.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "parser/actions.h"
#include "parser/tests/actions_fixture.h"

namespace parser {
namespace {

using testing::bool_over;
using testing::cols;
using testing::expr_over;
using testing::failure;
using testing::name_over;
using testing::number_over;
using testing::string_over;
using testing::tree;

// Gives a braced list a concrete type. tree() is a template and cannot deduce its parameter from
// bare braces, so tree(exprs({a, b})) compiles where tree({a, b}) would not.
std::vector<LocatedExpr> exprs(std::vector<LocatedExpr> list) { return list; }

TEST(OperatorActions, BoolOpsAreFlatAndSpanTheProduction) {
  // a && b && c
  auto a = name_over("a", cols(0, 1));
  auto b = name_over("b", cols(5, 6));
  auto c = name_over("c", cols(10, 11));
  // Three operands sit side by side in one BoolOp; nesting them as (a && b) && c would print a
  // different tree. The span 0 to 11 runs from the start of a to the end of c.
  EXPECT_EQ(tree(build_and_expr(auto(a), exprs({b, c}), cols(0, 11))),
            tree(expr_over(expr::BoolOp{BoolOperator::And, {a, b, c}}, cols(0, 11))));
  // (a) || b: the symbol starts at "(" while the operand keeps its own place.
  auto a2 = name_over("a", cols(1, 2));
  auto b2 = name_over("b", cols(7, 8));
  // Here the first operand starts at column 1 but the node must start at 0, so the action has to
  // use the span it is given and cannot derive it from its operands.
  EXPECT_EQ(tree(build_or_expr(auto(a2), exprs({b2}), cols(0, 8))),
            tree(expr_over(expr::BoolOp{BoolOperator::Or, {a2, b2}}, cols(0, 8))));
}

TEST(OperatorActions, BinaryAndCompareKeepOperandsInPlace) {
  auto a = name_over("a", cols(0, 1));
  auto b = name_over("b", cols(4, 5));
  EXPECT_EQ(tree(build_binop_expr(auto(a), BinOperator::Bxor, auto(b), cols(0, 5))),
            tree(expr_over(expr::BinOp{a, BinOperator::Bxor, b}, cols(0, 5))));
  EXPECT_EQ(tree(build_compare_expr(auto(a), CmpOperator::LtE, auto(b), cols(0, 5))),
            tree(expr_over(expr::Compare{a, CmpOperator::LtE, b}, cols(0, 5))));
}

TEST(LiteralActions, TokensBecomeConstantsOverTheToken) {
  auto s = build_string_constant(LexToken(TokenKind::String, "hi there"), cols(2, 12));
  ASSERT_TRUE(s);
  EXPECT_EQ(tree(*s), tree(string_over("hi there", cols(2, 12))));
  // Number texts stay as written: hexadecimal, leading zeros.
  for (const char* text : {"0x1F", "007", "18446744073709551616"}) {
    // The last text is 2^64, one above the largest 64-bit value, and still succeeds because the
    // text is not converted to a number here. Limits apply where a number is needed, as for the
    // size in build_array_literal.
    auto n = build_number_constant(LexToken(TokenKind::Int, text), cols(0, 3));
    ASSERT_TRUE(n);
    EXPECT_EQ(tree(*n), tree(number_over(text, cols(0, 3))));
  }
}

TEST(LiteralActions, AnotherTokenKindIsRefusedWithItsDebugText) {
  EXPECT_EQ(failure(build_string_constant(LexToken(TokenKind::Int, "5"), cols(0, 1))), "invalid token: Int(\"5\")");
  EXPECT_EQ(failure(build_number_constant(LexToken(TokenKind::String, "5"), cols(0, 1))),
            "invalid token: String(\"5\")");
}

TEST(LiteralActions, FormattedStringKeepsPartsInOrder) {
  // f"a{x}b"
  auto parts = exprs({string_over("a", cols(0, 8)), name_over("x", cols(0, 1)), string_over("b", cols(0, 8))});
  // The text pieces carry the place of the whole literal, 0 to 8, and x lies at 0 to 1 although it
  // is written at column 4. The action must pass these places on untouched.
  EXPECT_EQ(tree(build_fstring_expr(parts, cols(0, 8))), tree(expr_over(expr::Fstr{parts}, cols(0, 8))));
  EXPECT_EQ(tree(build_fstring_expr({}, cols(0, 3))), tree(expr_over(expr::Fstr{}, cols(0, 3))));
}

TEST(PostfixActions, AttributeNameSpansTheWholeAccess) {
  // x.y
  auto x = name_over("x", cols(0, 1));
  // y arrives as bare text without a place of its own, so its Name node gets the span of the
  // access, 0 to 3, and not 2 to 3.
  EXPECT_EQ(tree(build_attribute_expr(auto(x), "y", cols(0, 3))),
            tree(expr_over(expr::Attribute{x, name_over("y", cols(0, 3))}, cols(0, 3))));
  EXPECT_EQ(tree(build_haskey_expr(auto(x), cols(0, 2))), tree(expr_over(expr::Haskey{x}, cols(0, 2))));
}

TEST(PostfixActions, SubscriptsAppendAndSlicesKeepWrittenBounds) {
  auto i = name_over("i", cols(2, 3));
  auto j = name_over("j", cols(5, 6));
  auto chain = append_subscript(exprs({i}), j);
  EXPECT_EQ(tree(chain), tree(exprs({i, j})));

  struct Case {
    std::optional<LocatedExpr> lower, upper;
    Span span;
  };
  const Case cases[] = {
      {i, j, cols(2, 6)},                        // i:j
      {i, std::nullopt, cols(2, 4)},             // i:
      {std::nullopt, j, cols(4, 6)},             // :j
      {std::nullopt, std::nullopt, cols(4, 5)},  // : alone spans the colon
  };
  for (const Case& c : cases) {
    // A bound that was not written stays unset in the expected Slice. Filling in a default such as
    // 0 would make `:j` and `0:j` look the same later.
    expr::Slice want;
    if (c.lower) want.lower = Box<LocatedExpr>(*c.lower);
    if (c.upper) want.upper = Box<LocatedExpr>(*c.upper);
    EXPECT_EQ(tree(build_slice_expr(c.lower, c.upper, c.span)), tree(expr_over(want, c.span)));
  }
}

std::vector<CallArg> args_of(std::vector<CallArg> args) { return args; }

TEST(CallActions, CallByNameDropsTheNameForm) {
  // f(1, k: 2) and f!(1, k: 2): only the name's text differs.
  auto one = number_over("1", cols(2, 3));
  auto two = number_over("2", cols(8, 9));
  auto args = args_of({{std::nullopt, one}, {"k", two}});
  // The action receives a NameExpr, name plus attribute, but Call stores just the Name, so
  // Mutating survives as no more than the ! in the text. The empty second member is the list of
  // outputs; argument names such as k are kept.
  auto plain = build_call_expr(build_name_expr("f", std::nullopt, cols(0, 1)), args, cols(0, 10));
  EXPECT_EQ(tree(plain), tree(expr_over(expr::Call{name_over("f", cols(0, 1)), {}, args}, cols(0, 10))));
  auto mut = build_call_expr(build_name_expr("f!", FunctionAttr::Mutating, cols(0, 2)), args, cols(0, 11));
  EXPECT_EQ(tree(mut), tree(expr_over(expr::Call{name_over("f!", cols(0, 2)), {}, args}, cols(0, 11))));
}

TEST(CallActions, OutputsAndMethodCalls) {
  // (a, b)<- f(x)
  auto a = name_over("a", cols(1, 2));
  auto b = name_over("b", cols(4, 5));
  auto x = name_over("x", cols(11, 12));
  auto f = build_name_expr("f", std::nullopt, cols(9, 10));
  EXPECT_EQ(tree(build_direct_call_expr(exprs({a, b}), f, args_of({{std::nullopt, x}}), cols(0, 13))),
            tree(expr_over(expr::Call{name_over("f", cols(9, 10)), {a, b}, {{std::nullopt, x}}}, cols(0, 13))));

  // o.m$(x): Attribute and Call share the span; the method name keeps its own.
  auto o = name_over("o", cols(0, 1));
  auto m = build_name_expr("m$", FunctionAttr::Payable, cols(2, 4));
  auto x2 = name_over("x", cols(5, 6));
  auto call = expr_over(expr::Call{name_over("m$", cols(2, 4)), {}, {{std::nullopt, x2}}}, cols(0, 7));
  // The method call nests inside the access: Attribute holds o on the left and the whole Call on
  // the right, not a Call around an Attribute. Without outputs, std::nullopt becomes an empty
  // list.
  EXPECT_EQ(tree(build_dot_call_expr(std::nullopt, auto(o), m, args_of({{std::nullopt, x2}}), cols(0, 7))),
            tree(expr_over(expr::Attribute{o, call}, cols(0, 7))));

  // (r)<- o.m(x): both nodes start at the first "(".
  auto r = name_over("r", cols(1, 2));
  auto o2 = name_over("o", cols(6, 7));
  auto m2 = build_name_expr("m", std::nullopt, cols(8, 9));
  auto x3 = name_over("x", cols(10, 11));
  auto call2 = expr_over(expr::Call{name_over("m", cols(8, 9)), {r}, {{std::nullopt, x3}}}, cols(0, 12));
  EXPECT_EQ(tree(build_dot_call_expr(exprs({r}), auto(o2), m2, args_of({{std::nullopt, x3}}), cols(0, 12))),
            tree(expr_over(expr::Attribute{o2, call2}, cols(0, 12))));
}

TEST(ConstructorActions, MakeDropsArgumentNames) {
  // make(T, x, y: 2)
  auto x = name_over("x", cols(8, 9));
  auto two = number_over("2", cols(14, 15));
  TypeExpr t = type::Atomic{"T"};
  // The name y is gone from the Make node; just the values x and 2 remain, in the order they were
  // written.
  EXPECT_EQ(tree(build_make_expr(t, args_of({{std::nullopt, x}, {"y", two}}), cols(0, 16))),
            tree(expr_over(expr::Make{t, {x, two}}, cols(0, 16))));
  EXPECT_EQ(tree(build_make_expr(t, std::nullopt, cols(0, 7))), tree(expr_over(expr::Make{t, {}}, cols(0, 7))));
  auto data = name_over("data", cols(14, 18));
  EXPECT_EQ(tree(build_dezunarize_expr(t, auto(data), cols(0, 19))),
            tree(expr_over(expr::Dezunarize{t, data}, cols(0, 19))));
}

TEST(ConstructorActions, StructLiteralNeedsEveryFieldNamed) {
  auto one = number_over("1", cols(5, 6));
  auto two = number_over("2", cols(8, 9));
  auto built = build_struct_literal("P", args_of({{"x", one}, {"y", two}}), cols(0, 10));
  ASSERT_TRUE(built);
  EXPECT_EQ(tree(*built), tree(expr_over(expr::Struct{"P", {NamedValue{"x", one}, NamedValue{"y", two}}}, cols(0, 10))));
  auto empty = build_struct_literal("P", {}, cols(0, 3));
  ASSERT_TRUE(empty);
  EXPECT_EQ(tree(*empty), tree(expr_over(expr::Struct{"P", {}}, cols(0, 3))));

  struct Case {
    std::vector<CallArg> args;
    std::string message;
  };
  // The first argument without a name decides the message: with two unnamed ones, the third case
  // reports the Haskey. Its text is Error because that kind of expression has no short form,
  // unlike a name, which prints as x, or a number, which prints as constant_number_2.
  const Case cases[] = {
      {{{"x", one}, {std::nullopt, two}}, "missing name for: constant_number_2"},
      {{{std::nullopt, name_over("x", cols(2, 3))}}, "missing name for: x"},
      {{{std::nullopt, expr_over(expr::Haskey{name_over("x", cols(2, 3))}, cols(2, 4))}, {std::nullopt, two}},
       "missing name for: Error"},
  };
  for (const Case& c : cases) EXPECT_EQ(failure(build_struct_literal("P", c.args, cols(0, 12))), c.message);
}

TEST(ConstructorActions, ArrayLiteralSizeMustBeDecimalU64) {
  TypeExpr u64 = type::Atomic{"U64"};
  auto one = number_over("1", cols(8, 9));
  // The size text 3 becomes the integer 3, and one element is enough: the action does not compare
  // the declared size with the number of elements.
  auto built = build_array_literal(number_over("3", cols(1, 2)), u64, exprs({one}), cols(0, 10));
  ASSERT_TRUE(built);
  EXPECT_EQ(tree(*built), tree(expr_over(expr::Array{3, u64, {one}}, cols(0, 10))));
  auto bare = build_array_literal(std::nullopt, u64, std::nullopt, cols(0, 7));
  ASSERT_TRUE(bare);
  EXPECT_EQ(tree(*bare), tree(expr_over(expr::Array{std::nullopt, u64, {}}, cols(0, 7))));

  struct Case {
    LocatedExpr size;
    std::string outcome;  // the declared size, or the failure
  };
  auto sum = expr_over(expr::BinOp{number_over("1", cols(1, 2)), BinOperator::Add, number_over("1", cols(5, 6))},
                       cols(1, 6));
  // The size must be a number constant of decimal digits within 64 bits. 18446744073709551615 is
  // the largest that fits and one more is refused; leading zeros are accepted, so 007 is 7, while
  // 0x3 is not. A string is refused even when its text is a digit.
  const Case cases[] = {
      {number_over("18446744073709551615", cols(1, 2)), "18446744073709551615"},
      {number_over("007", cols(1, 2)), "7"},
      {number_over("0", cols(1, 2)), "0"},
      {name_over("n", cols(1, 2)), "invalid key: n"},
      {number_over("0x3", cols(1, 2)), "invalid key: constant_number_0x3"},
      {number_over("18446744073709551616", cols(1, 2)), "invalid key: constant_number_18446744073709551616"},
      {string_over("3", cols(1, 2)), "invalid key: constant_string_3"},
      {sum, "invalid key: Error"},
  };
  for (const Case& c : cases) {
    auto r = build_array_literal(c.size, u64, std::nullopt, cols(0, 9));
    std::string outcome = r ? std::to_string(*std::get<expr::Array>(r->node).declared_size) : failure(r);
    EXPECT_EQ(outcome, c.outcome) << tree(c.size);
  }
}

TEST(ConstructorActions, MapLiteralPlacesKeyAndValueTypes) {
  // Map[String]U64{"a": 1, "b": 2}
  TypeExpr key = type::Atomic{"String"}, value = type::Atomic{"U64"};
  std::vector<MapEntry> entries{{string_over("a", cols(15, 18)), number_over("1", cols(20, 21))},
                                {string_over("b", cols(23, 26)), number_over("2", cols(28, 29))}};
  auto built = build_map_literal(key, value, entries, cols(0, 30));
  // The order flips: the action takes key then value, while expr::Map is initialised with value
  // then key. The check of index_type by member name below pins which side is the key.
  EXPECT_EQ(tree(built), tree(expr_over(expr::Map{value, key, entries}, cols(0, 30))));
  EXPECT_EQ(std::get<expr::Map>(built.node).index_type, key);
}

TEST(ListActions, FirstThenTail) {
  auto a = name_over("a", cols(0, 1));
  auto b = name_over("b", cols(3, 4));
  auto c = name_over("c", cols(6, 7));
  EXPECT_EQ(tree(build_expr_list(auto(a), exprs({b, c}))), tree(exprs({a, b, c})));
  EXPECT_EQ(tree(build_expr_list(auto(a), {})), tree(exprs({a})));
  // names and starts run in parallel: k starts at column 4, v at 7 and w at 10, so an index into
  // one belongs to the same index in the other.
  const NamesAt names = build_name_list("k", {0, 4}, {{"v", "w"}, {{0, 7}, {0, 10}}});
  EXPECT_EQ(names.names, (std::vector<std::string>{"k", "v", "w"}));
  EXPECT_EQ(names.starts, (std::vector<diagnostics::Location>{{0, 4}, {0, 7}, {0, 10}}));
  EXPECT_EQ(tree(build_map_entries(auto(a), auto(b), {{c, a}})), tree(std::vector<MapEntry>{{a, b}, {c, a}}));
  std::vector<TargetValue> pairs{{"ok", bool_over(true, cols(5, 9))}, {"total", c}};
  auto built = build_named_value_list("first", auto(a), pairs);
  // pairs served as the tail; with the first pair put in front it becomes the expected list, so
  // this must happen after the call above.
  pairs.insert(pairs.begin(), TargetValue{"first", a});
  EXPECT_EQ(tree(built), tree(pairs));
  EXPECT_EQ(tree(copy_target_values(built)), tree(pairs));
  // `for x in a, b:` iterates a.
  EXPECT_EQ(tree(first_expression(exprs({a, b}))), tree(a));
}

}  // namespace
}  // namespace parser
