/*
 * Checks the short texts that stand for syntax-tree nodes: types in manifest spelling, and names
 * for constants and expressions. Each table pairs a node with its exact text and uses that text as
 * the failure label. The last test takes the values out of a call's arguments as copies that share
 * nothing with the originals.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "parser/ast.h"
#include "parser/tests/ast_fixture.h"

namespace parser {
namespace {

using testing::at;
using testing::atomic;
using testing::name;
using testing::number;

// A map puts the index type in brackets and the value type after it, each formatted by the same
// rules: Map{Array{no size, U64}, String} gives map[string] followed by []u64. A size of 0 is
// written as [0], unlike no size, []. Atomic U64 and u64 both give u64, so the text does not
// identify the node.
TEST(FormatTypeExpr, WritesManifestTypeTexts) {
  const std::vector<std::pair<TypeExpr, std::string>> cases = {
      {type::Map{atomic("U256"), atomic("Address")}, "map[address]u256"},  // key first
      {type::Array{4, atomic("Bool")}, "[4]bool"},
      {type::Array{std::nullopt, atomic("Ticket")}, "[]Ticket"},
      {type::Map{type::Array{std::nullopt, atomic("U64")}, atomic("String")}, "map[string][]u64"},
      {type::Array{3, type::Array{0, atomic("I256")}}, "[3][0]i256"},
      {type::Map{type::Map{atomic("Bytes"), atomic("Ptr")}, atomic("I64")}, "map[i64]map[ptr]bytes"},
      {atomic("Null"), "null"},
      {type::SelfObj{}, "self"},
      {type::None{}, "none"},
      // Only the exact capitalised spellings are primitives.
      {atomic("u64"), "u64"},
      {atomic("Uint64"), "Uint64"},
      {atomic("ADDRESS"), "ADDRESS"},
      {atomic(""), ""},
  };
  for (const auto& [type, want] : cases) EXPECT_EQ(format_type_expr(type), want) << want;
}

// Names need not be unique: two byte strings of equal length share one, while 0x0A and 10 differ
// though their values are equal. Superglobals carry no kind prefix.
TEST(ConstantName, NamesLiteralsByKindAndSpelling) {
  const std::vector<std::pair<ConstantValue, std::string>> cases = {
      {constant::None{}, "none"},
      {bool_constant(true), "bool_true"},
      {bool_constant(false), "bool_false"},
      {string_constant("ab"), "string_ab"},
      {string_constant(""), "string_"},
      {constant::Bytes{{0xde, 0xad, 0x00}}, "bytes_3"},  // the count, not the bytes
      {constant::Bytes{}, "bytes_0"},
      {constant::Number{"0x0A"}, "number_0x0A"},  // as written
      {constant::Number{"10"}, "number_10"},
      {constant::Number{"-5"}, "number_-5"},
      {constant::Superglobal{Superglobal::Sender}, "Sender"},
      {constant::Superglobal{Superglobal::Receiver}, "Receiver"},
      {constant::Superglobal{Superglobal::Ixn}, "Ixn"},
      {constant::Superglobal{Superglobal::Env}, "Env"},
  };
  for (const auto& [value, want] : cases) EXPECT_EQ(constant_name(value), want) << want;
}

// A literal gets constant_ in front of its constant name. The operators, calls and other kinds
// listed here give the plain text Error, not a failure the caller could test for.
TEST(ExprName, NamesOnlyNamesAndLiterals) {
  const std::vector<std::pair<ExprKind, std::string>> cases = {
      {expr::Name{"x"}, "x"},
      {expr::Name{"mint!"}, "mint!"},
      {expr::Constant{string_constant("ab")}, "constant_string_ab"},
      {expr::Constant{bool_constant(true)}, "constant_bool_true"},
      {expr::Constant{constant::Number{"0x10"}}, "constant_number_0x10"},
      {expr::Constant{constant::Superglobal{Superglobal::Env}}, "constant_Env"},
      {expr::BinOp{name("a"), BinOperator::Add, name("b")}, "Error"},
      {expr::Call{name("f"), {}, {}}, "Error"},
      {expr::SelfObj{}, "Error"},
      {expr::Attribute{name("o"), name("f")}, "Error"},
      {expr::Subscript{"m", {number("1")}}, "Error"},
  };
  for (const auto& [kind, want] : cases) EXPECT_EQ(expr_name(kind), want) << want;
}

TEST(CallArgExprs, CopiesValuesInOrderWithoutNames) {
  const std::vector<CallArg> args = {{"k", at(expr::Haskey{name("a")}, {1, 4}, {1, 6})}, {std::nullopt, number("2")}};
  std::vector<LocatedExpr> exprs = call_arg_exprs(args);
  ASSERT_EQ(exprs.size(), 2u);
  // Equality includes the span, so the copy must keep (1, 4) to (1, 6).
  EXPECT_EQ(exprs[0], args[0].second);
  EXPECT_EQ(exprs[1], args[1].second);

  // Writes through the box inside the copied Haskey. The argument's own name must stay a, which a
  // box shared between the two would not allow.
  std::get<expr::Name>(std::get<expr::Haskey>(exprs[0].node).value->node).id = "changed";
  EXPECT_EQ(expr_name(std::get<expr::Haskey>(args[0].second.node).value->node), "a");
  EXPECT_TRUE(call_arg_exprs({}).empty());
}

}  // namespace
}  // namespace parser
