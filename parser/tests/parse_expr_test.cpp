// Expressions as the grammar groups and places them.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "parser/ast.h"
#include "parser/parse.h"
#include "parse_fixture.h"

namespace parser {
namespace {

using testing::as;
using testing::parse_expr;
using testing::parse_stmt;
using testing::sketch;
using testing::span;

// Parses one-line sources and compares the expression trees with expected text. Rows that pair a
// source line with a shape go through expect_shapes, which prints the tree with sketch and so
// ignores places. Arrays, maps, structs and make forms are read field by field instead, since
// sketch has no notation of its own for them. The last test turns to places: span prints 1-based
// rows and columns with an exclusive end, and the fixture puts a module header first, so the
// tested line sits on row 2.
struct ShapeCase {
  std::string_view line;
  std::string_view shape;
};

void expect_shapes(const ShapeCase* begin, const ShapeCase* end) {
  for (const ShapeCase* c = begin; c != end; ++c) {
    // A mismatch is not fatal, so the remaining rows still run, and the streamed line tells which
    // row failed. A line that does not parse adds the fixture's own failures before this one.
    EXPECT_EQ(sketch(parse_expr(c->line)), c->shape) << "line: " << c->line;
  }
}

TEST(ParseExpr, OperatorTiers) {
  // With one level for "*" and "+", a + b * c reads as (a + b) * c, and the multiplication takes
  // the finished sum as its left operand. A written group such as a + (b * c) leaves no node of
  // its own and shows just as nesting.
  const ShapeCase cases[] = {
      // "*", "/" and "%" share the level of "+" and "-", grouping from the left.
      {"a + b * c", "BinOp(BinOp(a Add b) Mult c)"},
      {"a * b + c", "BinOp(BinOp(a Mult b) Add c)"},
      {"a - b - c", "BinOp(BinOp(a Sub b) Sub c)"},
      {"a / b % c", "BinOp(BinOp(a Div b) Mod c)"},
      // Bitwise operators bind tighter, on one level of their own.
      {"a + b | c", "BinOp(a Add BinOp(b Bor c))"},
      {"a | b + c", "BinOp(BinOp(a Bor b) Add c)"},
      {"a ^ b & c", "BinOp(BinOp(a Bxor b) Band c)"},
      {"a | b & c", "BinOp(BinOp(a Bor b) Band c)"},
      // Signs bind tightest and nest to the right.
      {"-a * b", "BinOp(UnaryOp(USub, a) Mult b)"},
      {"- ~a", "UnaryOp(USub, UnaryOp(BitNot, a))"},
      {"- - a", "UnaryOp(USub, UnaryOp(USub, a))"},
      {"~a | b", "BinOp(UnaryOp(BitNot, a) Bor b)"},
      {"+a", "UnaryOp(UAdd, a)"},
      {"-f(x)", "UnaryOp(USub, Call(f args [x]))"},
      // "!" sits above the comparison; "&&" and "||" chains are flat.
      {"!a == b", "UnaryOp(Not, Compare(a Eq b))"},
      {"!!a", "UnaryOp(Not, UnaryOp(Not, a))"},
      {"!a && b", "And[UnaryOp(Not, a), b]"},
      {"a || b || c", "Or[a, b, c]"},
      {"a && b && c", "And[a, b, c]"},
      {"a && b || c && d", "Or[And[a, b], And[c, d]]"},
      {"a < b + 1", "Compare(a Lt BinOp(b Add 1))"},
      {"(a < b) < c", "Compare(Compare(a Lt b) Lt c)"},
      {"(a + b) * c", "BinOp(BinOp(a Add b) Mult c)"},
      {"a + (b * c)", "BinOp(a Add BinOp(b Mult c))"},
  };
  expect_shapes(std::begin(cases), std::end(cases));
}

TEST(ParseExpr, OperatorKinds) {
  const ShapeCase cases[] = {
      {"a == b", "Compare(a Eq b)"},   {"a != b", "Compare(a NotEq b)"}, {"a < b", "Compare(a Lt b)"},
      {"a <= b", "Compare(a LtE b)"},  {"a > b", "Compare(a Gt b)"},     {"a >= b", "Compare(a GtE b)"},
      {"a ^ b", "BinOp(a Bxor b)"},    {"a & b", "BinOp(a Band b)"},     {"a % b", "BinOp(a Mod b)"},
  };
  expect_shapes(std::begin(cases), std::end(cases));
}

TEST(ParseExpr, PostfixForms) {
  // Chained brackets fold into one Subscript with a longer index list: a[1][2] gives [1, 2], not a
  // Subscript inside a Subscript. Dots do nest, with the left part as the value of the next
  // Attribute. A slice bound that is left out stays absent, so a[:] prints as Slice(:).
  const ShapeCase cases[] = {
      {"a.b.c", "Attribute(Attribute(a, b), c)"},
      {"a.b?", "Haskey(Attribute(a, b))"},
      {"a?", "Haskey(a)"},
      {"a[1][2]", "Subscript(a [1, 2])"},
      {"a[1:2]", "Subscript(a [Slice(1:2)])"},
      {"m[i][j:k]", "Subscript(m [i, Slice(j:k)])"},
      {"a[i:]", "Subscript(a [Slice(i:)])"},
      {"a[:j]", "Subscript(a [Slice(:j)])"},
      {"a[:]", "Subscript(a [Slice(:)])"},
      {"a[b < c]", "Subscript(a [Compare(b Lt c)])"},
      {"self.x", "Attribute(SelfObj, x)"},
      {"f(x).y", "Attribute(Call(f args [x]), y)"},
      {"(a.b(1)).c", "Attribute(Attribute(a, Call(b args [1])), c)"},
  };
  expect_shapes(std::begin(cases), std::end(cases));
}

TEST(ParseExpr, Calls) {
  // A method call is an Attribute whose attr is a Call, not a Call whose func is an Attribute.
  // Outputs before "<-" belong to the last call of the chain: in (r) <- f(x).g() the list [r] goes
  // to g, and f has none. A "!" or "$" stays in the callee's name, and a trailing comma adds no
  // entry.
  const ShapeCase cases[] = {
      {"f()", "Call(f args [])"},
      {"f(a, b)", "Call(f args [a, b])"},
      {"f(a, b,)", "Call(f args [a, b])"},
      {"f(1, x: 2,)", "Call(f args [1, x: 2])"},
      {"f(b: 2, a)", "Call(f args [b: 2, a])"},
      {"f(x: a < b)", "Call(f args [x: Compare(a Lt b)])"},
      {"reset!(x)", "Call(reset! args [x])"},
      {"pay$(x)", "Call(pay$ args [x])"},
      {"(a, b) <- split(x)", "Call(split out [a, b] args [x])"},
      {"(a, b,) <- split(x)", "Call(split out [a, b] args [x])"},
      {"(a,) <- f()", "Call(f out [a] args [])"},
      {"(r) <- pay$(1)", "Call(pay$ out [r] args [1])"},
      {"(r) <- reset!()", "Call(reset! out [r] args [])"},
      {"account.deposit(5)", "Attribute(account, Call(deposit args [5]))"},
      {"v.send$(1)", "Attribute(v, Call(send$ args [1]))"},
      {"v.lock!()", "Attribute(v, Call(lock! args []))"},
      {"(ok) <- account.deposit(amount: 5)", "Attribute(account, Call(deposit out [ok] args [amount: 5]))"},
      {"f(x).g()", "Attribute(Call(f args [x]), Call(g args []))"},
      {"(r) <- f(x).g()", "Attribute(Call(f args [x]), Call(g out [r] args []))"},
      {"(r) <- a.b.c()", "Attribute(Attribute(a, b), Call(c out [r] args []))"},
      {"(a.b()).c()", "Attribute(Attribute(a, Call(b args [])), Call(c args []))"},
  };
  expect_shapes(std::begin(cases), std::end(cases));
}

TEST(ParseExpr, Literals) {
  // Numbers keep their source text, so 007 is not reduced to 7 and 0x1F is not converted.
  const ShapeCase cases[] = {
      {"007", "007"},
      {"0x1F", "0x1F"},
      {"\"hi\"", "Str(\"hi\")"},
      {"true", "Bool(true)"},
      {"false", "Bool(false)"},
      {"Sender", "Superglobal(Sender)"},
      {"Env", "Superglobal(Env)"},
      {"Ixn", "Superglobal(Ixn)"},
      {"self", "SelfObj"},
  };
  expect_shapes(std::begin(cases), std::end(cases));

  const auto& array = as<expr::Array>(parse_expr("[3]U64{1, 2, 3}").node);
  EXPECT_EQ(array.declared_size, 3u);
  EXPECT_EQ(array.element_type, TypeExpr{type::Atomic{"U64"}});
  EXPECT_EQ(testing::sketch_list(array.elts), "[1, 2, 3]");
  const auto& empty = as<expr::Array>(parse_expr("[]U64{}").node);
  EXPECT_EQ(empty.declared_size, std::nullopt);
  EXPECT_TRUE(empty.elts.empty());
  // The declared size is taken from the brackets without being checked against the elements: 2 is
  // kept here although the braces are empty.
  EXPECT_EQ(as<expr::Array>(parse_expr("[2]U64{}").node).declared_size, 2u);
  EXPECT_EQ(as<expr::Array>(parse_expr("[]U64{a, b,}").node).elts.size(), 2u);

  const auto& map = as<expr::Map>(parse_expr("Map[String]U64{k: 1, j: 2 + 3}").node);
  EXPECT_EQ(map.index_type, TypeExpr{type::Atomic{"String"}});
  EXPECT_EQ(map.value_type, TypeExpr{type::Atomic{"U64"}});
  ASSERT_EQ(map.elts.size(), 2u);
  EXPECT_EQ(sketch(map.elts[1].first), "j");
  EXPECT_EQ(sketch(map.elts[1].second), "BinOp(2 Add 3)");

  const auto& point = as<expr::Struct>(parse_expr("Point{x: 1, y: 2}").node);
  EXPECT_EQ(point.name, "Point");
  ASSERT_EQ(point.fields.size(), 2u);
  EXPECT_EQ(point.fields[1].name, "y");
  EXPECT_TRUE(as<expr::Struct>(parse_expr("Point{}").node).fields.empty());

  const auto& make = as<expr::Make>(parse_expr("make(T, x, y: 2)").node);
  EXPECT_EQ(make.var_type, TypeExpr{type::Atomic{"T"}});
  // The entries are bare expressions, so y: 2 leaves just 2 and its name is not found here.
  EXPECT_EQ(testing::sketch_list(make.arguments), "[x, 2]");
  EXPECT_TRUE(as<expr::Make>(parse_expr("make(T, )").node).arguments.empty());
  EXPECT_TRUE(as<expr::Make>(parse_expr("make([]U64)").node).arguments.empty());
  const auto& dezunarize = as<expr::Dezunarize>(parse_expr("dezunarize(T, data)").node);
  EXPECT_EQ(sketch(*dezunarize.argument), "data");
  // sketch has no form of its own for Make and falls back to the debug text. The first 15
  // characters end with the M of that text, which shows the sign wrapping the make without pinning
  // the rest.
  EXPECT_EQ(sketch(parse_expr("-make(T)")).substr(0, 15), "UnaryOp(USub, M");
}

TEST(ParseExpr, FormattedStrings) {
  const auto& parts = as<expr::Fstr>(parse_expr("f\"a{x + 1}b\"").node);
  EXPECT_EQ(testing::sketch_list(parts.chunks), "[Str(\"a\"), BinOp(x Add 1), Str(\"b\")]");
  // An empty literal gives no chunks at all, rather than one empty string.
  EXPECT_TRUE(as<expr::Fstr>(parse_expr("f\"\"").node).chunks.empty());
}

TEST(ParseExpr, Spans) {
  // The parenthesised operand keeps its own span; the node around it starts
  // at the "(".
  const LocatedExpr grouped = parse_expr("(a + b).c");
  // Nine characters from column 1 give an end of 10, as the end column is the one after the last
  // character.
  EXPECT_EQ(span(grouped), "[2:1]-[2:10]");
  const auto& attribute = as<expr::Attribute>(grouped.node);
  EXPECT_EQ(span(*attribute.value), "[2:2]-[2:7]");
  // The attr carries the span of the whole expression, not of the name c at column 9.
  EXPECT_EQ(span(*attribute.attr), "[2:1]-[2:10]");

  const LocatedExpr chain = parse_expr("a.b.c");
  EXPECT_EQ(span(*as<expr::Attribute>(chain.node).attr), "[2:1]-[2:6]");

  // A method call: the Attribute and its Call share one span.
  const LocatedExpr method = parse_expr("account.deposit(5)");
  EXPECT_EQ(span(method), "[2:1]-[2:19]");
  const auto& call_attr = as<expr::Attribute>(method.node);
  EXPECT_EQ(span(*call_attr.attr), "[2:1]-[2:19]");
  EXPECT_EQ(span(*call_attr.value), "[2:1]-[2:8]");
  // func is narrower than its Call: deposit alone, from column 9 after "account." to the "(" at
  // 16.
  EXPECT_EQ(span(*as<expr::Call>(call_attr.attr->node).func), "[2:9]-[2:16]");

  const LocatedExpr with_outputs = parse_expr("(ok) <- o.m(x)");
  EXPECT_EQ(span(with_outputs), "[2:1]-[2:15]");
  EXPECT_EQ(span(*as<expr::Attribute>(with_outputs.node).attr), "[2:1]-[2:15]");

  const LocatedExpr output_call = parse_expr("(a, b) <- split(x)");
  EXPECT_EQ(span(output_call), "[2:1]-[2:19]");
  EXPECT_EQ(span(*as<expr::Call>(output_call.node).func), "[2:11]-[2:16]");

  const LocatedExpr call = parse_expr("f(x)");
  EXPECT_EQ(span(call), "[2:1]-[2:5]");
  EXPECT_EQ(span(*as<expr::Call>(call.node).func), "[2:1]-[2:2]");

  EXPECT_EQ(span(parse_expr("a || b || c")), "[2:1]-[2:12]");
  EXPECT_EQ(span(parse_expr("~~a")), "[2:1]-[2:4]");
  EXPECT_EQ(span(parse_expr("!!a")), "[2:1]-[2:4]");
  EXPECT_EQ(span(parse_expr("a[1][2]")), "[2:1]-[2:8]");
  EXPECT_EQ(span(parse_expr("a?")), "[2:1]-[2:3]");
  // A slice without bounds covers just the colon. With a lower bound, as in the next check, it
  // starts at that bound: the i in column 4, past the blank, up to the end of the colon in column
  // 6.
  EXPECT_EQ(span(as<expr::Subscript>(parse_expr("a[:]").node).index[0]), "[2:3]-[2:4]");
  EXPECT_EQ(span(as<expr::Subscript>(parse_expr("a[ i :]").node).index[0]), "[2:4]-[2:7]");

  const LocatedExpr compare = parse_expr("(a < b) < c");
  EXPECT_EQ(span(compare), "[2:1]-[2:12]");
  EXPECT_EQ(span(*as<expr::Compare>(compare.node).left), "[2:2]-[2:7]");

  const LocatedExpr fstring = parse_expr("f\"a{x}\"");
  EXPECT_EQ(span(fstring), "[2:1]-[2:8]");
  EXPECT_EQ(span(parse_expr("[]U64{1}")), "[2:1]-[2:9]");
  EXPECT_EQ(span(parse_expr("Map[K]V{a: b}")), "[2:1]-[2:14]");
  EXPECT_EQ(span(parse_expr("P{x: 1}")), "[2:1]-[2:8]");
  EXPECT_EQ(span(parse_expr("make(T)")), "[2:1]-[2:8]");
  EXPECT_EQ(span(parse_expr("Sender")), "[2:1]-[2:7]");
}

}  // namespace
}  // namespace parser
