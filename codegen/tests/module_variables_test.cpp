/*
 * Checks how parsed type expressions become variables and how a function's names resolve to them.
 * The creation tests call create_variable and declared_variable_type, which leave the module's
 * variable list alone, and create_argument_variable, which adds to that list and returns ids. The
 * Scopes tests share a function built in SetUp with an argument, a return and two nested blocks,
 * then look names up, close the inner block or break the records on purpose.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codegen/module_variables.h"
#include "codegen/tests/module_fixture.h"
#include "diagnostics/debug_text.h"

namespace codegen {
namespace {

using namespace codegen::testing;
using K = TypeKind;
using diagnostics::debug::debug_text;

TEST(CreateVariable, FromDeclaredTypes) {
  CodegenModule m = create_module("m");
  add_class(m, "Token").value();
  add_class(m, "U64").value();  // a class hides a primitive of its name
  struct Case {
    parser::TypeExpr type;
    std::string result;  // the value's debug form, or the error
  };
  // Names are case-sensitive: "Bool" is a type, "bool" is not. A None type gives a variable
  // without a value, but as a map's value type it becomes Null. Map, array and class keys are
  // refused, and the error names the key, not the whole map.
  const Case cases[] = {
      {atomic("Address"), "Some(Address(0))"},
      {atomic("U64"), R"(Some(Class("U64")))"},
      {atomic("Token"), R"(Some(Class("Token")))"},
      {atomic("Foo"), "invalid type: Foo"},
      {atomic("bool"), "invalid type: bool"},
      {parser::type::None{}, "None"},
      {map_of(atomic("String"), atomic("Token")),
       R"(Some(Map { value_type: Class("Token"), index_type: String, map: {} }))"},
      {map_of(atomic("Address"), parser::type::None{}), "Some(Map { value_type: Null, index_type: Address, map: {} })"},
      {map_of(map_of(atomic("U64"), atomic("U64")), atomic("U64")), "invalid type: map[u64]u64"},
      {map_of(array_of(2, atomic("Bool")), atomic("Bool")), "invalid type: [2]bool"},
      {map_of(atomic("Token"), atomic("Bool")), "invalid type: Token"},
      {map_of(atomic("String"), atomic("Foo")), "invalid type: Foo"},
      {array_of(4, array_of(std::nullopt, atomic("Bool"))), "Some(Array(Some(4), Array(None, Bool)))"},
      {array_of(std::nullopt, parser::type::SelfObj{}), "not implemented: can't create a variable from 'self'"},
  };
  for (const Case& c : cases) {
    auto v = create_variable(m, "x", c.type);
    EXPECT_EQ(v ? debug_text(v->value) : message(v.error()), c.result) << parser::format_type_expr(c.type);
    if (v) {
      EXPECT_EQ(v->name, "x");
      EXPECT_FALSE(v->id.has_value());
    }
    // The type alone, without a variable: the same type, or the same error.
    auto t = declared_variable_type(m, c.type);
    // On success the type must match the one read back from the variable; on failure c.result
    // already holds the error text.
    EXPECT_EQ(t ? debug_text(*t) : message(t.error()), v ? debug_text(variable_datatype(*v)) : c.result)
        << parser::format_type_expr(c.type);
  }
  EXPECT_EQ(m.variables.size(), 0u);  // nothing was taken in
}

TEST(CreateVariable, SelfIsLoggedAsAnError) {
  CodegenModule m = create_module("m");
  ::testing::internal::CaptureStderr();
  auto v = create_variable(m, "me", parser::type::SelfObj{});
  const std::string out = ::testing::internal::GetCapturedStderr();
  ASSERT_FALSE(v.has_value());
  EXPECT_EQ(message(v.error()), "not implemented: can't create a variable from 'self'");
  // The match starts at the level, so whatever the logger prints before it on the line is left
  // open.
  EXPECT_NE(out.find("ERROR volm_codegen::module] compiler error: can't create a variable from 'self'\n"),
            std::string::npos)
      << out;
}

TEST(CreateArgumentVariable, TakesTheListInOrder) {
  CodegenModule m = create_module("m");
  add_class(m, "Token").value();
  const auto arg = [](std::string name, parser::TypeExpr type) {
    parser::Located<parser::ArgData> a;
    a.node = parser::ArgData{std::move(name), std::move(type)};
    return a;
  };
  const std::vector<parser::Located<parser::ArgData>> args = {arg("t", atomic("Token")), arg("n", atomic("U64"))};
  // Ids count up from 0 in a fresh module, so they also show the order in which the arguments were
  // taken.
  EXPECT_EQ(create_argument_variable(m, args).value(), (std::vector<VariableId>{VariableId(0), VariableId(1)}));
  EXPECT_EQ(variable_by_id(m, VariableId(0)).value, default_value(CodegenType::class_named("Token")));
  EXPECT_EQ(variable_by_id(m, VariableId(1)).name, "n");

  const std::vector<parser::Located<parser::ArgData>> bad = {arg("a", atomic("U64")), arg("b", atomic("Foo")),
                                                             arg("c", atomic("U64"))};
  EXPECT_EQ(message(create_argument_variable(m, bad).error()), "invalid type: Foo");
  // Two variables from the good list plus "a" make 3; "b" fails and "c" is never reached.
  EXPECT_EQ(m.variables.size(), 3u);  // the one before the error stays
}

// f(arg) -> (ret), root block {r2, r1}, inner block {i}.
class Scopes : public ::testing::Test {
 protected:
  // The order matters: declare writes to the innermost open block, so b and a must go in before
  // open_block for them to land in the root block. b is declared ahead of a so that declaration
  // order and alphabetical order differ.
  void SetUp() override {
    arg = var(m, "x", T(K::U64));
    ret = var(m, "x", T(K::Bool));  // hidden by the argument
    f = function(m, "f", {arg}, {}, "/");
    m.functions[0].returns.push_back(ret);  // a name create_function refuses, set by hand
    declare("b", root_b = var(m, "b", T(K::U64)));
    declare("a", root_a = var(m, "a", T(K::U64)));
    open_block(m, f);
    declare("a", inner_a = var(m, "a", T(K::String)));
  }
  // Needs at least one open block, since it takes the last entry of the block stack.
  void declare(const std::string& name, VariableId id) {
    block_by_id(m, m.functions[0].block_stack.back()).declare(name, id);
  }
  const ModuleFunction& fn() const { return m.functions[0]; }

  CodegenModule m = create_module("m");
  VariableId arg, ret, root_b, root_a, inner_a;
  FunctionId f;
};

TEST_F(Scopes, VisibleVariablesGoFromArgumentsToTheRootBlock) {
  const VariableId late = var(m, "z", T(K::U64));
  declare("z", late);
  // Arguments come first, then returns, then blocks from the innermost out, each block in its
  // order of declaration. ret is listed even though arg hides its name.
  EXPECT_EQ(visible_variables(m, fn()), (std::vector<VariableId>{arg, ret, inner_a, late, root_b, root_a}));
}

TEST_F(Scopes, TheInnermostNameWins) {
  struct Case {
    std::string name;
    std::optional<VariableId> found;
  };
  const Case cases[] = {{"x", arg}, {"a", inner_a}, {"b", root_b}, {"nope", std::nullopt}};
  for (const Case& c : cases) {
    auto v = find_variable_in_blocks(m, fn(), c.name);
    if (c.found) {
      ASSERT_TRUE(v.has_value()) << c.name;
      EXPECT_EQ((*v)->id, c.found) << c.name;
    } else {
      EXPECT_EQ(message(v.error()), "variable not found: " + c.name);
    }
  }
  // With the inner block closed, "a" falls back to the root block's variable.
  close_block(m, f);
  EXPECT_EQ((*find_variable_in_blocks(m, fn(), "a"))->id, root_a);
}

// A record naming an id the module never made is a compiler bug.
using ScopesDeathTest = Scopes;
// EXPECT_DEATH runs its statement in a child process, so the broken records remain in this one.
// The bad argument is popped again because arguments are searched before blocks and it would abort
// the next lookup first. The bad block goes on top of the stack, where the search meets it before
// the inner block's "a".
TEST_F(ScopesDeathTest, BrokenRecordsAbort) {
  m.functions[0].args.push_back(VariableId(99));
  EXPECT_DEATH((void)find_variable_in_blocks(m, fn(), "a"), "VariableId\\(99\\) was never made");
  m.functions[0].args.pop_back();
  m.functions[0].block_stack.push_back(BlockId(42));
  EXPECT_DEATH((void)find_variable_in_blocks(m, fn(), "a"), "BlockId\\(42\\) was never made");
  m.functions[0].block_stack.clear();
  EXPECT_DEATH(visible_variables(m, fn()), "has no open block");
}

}  // namespace
}  // namespace codegen
