/*
 * Exercises the queries on a filled module: entries by id or name, method counts, signatures, the
 * type reached by indexing, and the variable behind an assignment target. A name that is not found
 * comes back as an error whose text is compared, while an unknown id ends the process and needs a
 * death test. The fixture's builders fill each module and ids count up from 0 in creation order,
 * so the expected ids can be written out.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codegen/lookup.h"
#include "codegen/tests/module_fixture.h"

namespace codegen {
namespace {

using namespace codegen::testing;
using K = TypeKind;

TEST(Lookup, AMissingClassNameIsAnError) {
  CodegenModule m = create_module("m");
  add_class(m, "A").value();
  add_class(m, "B").value();
  const CodegenModule& c = m;
  EXPECT_EQ(message(class_by_name(m, "Token").error()), "class error: class not found Token");
  // Names match by exact case: "A" exists, yet "a" is not found. This call also goes through the
  // const view of the module, the one above through the mutable one.
  EXPECT_EQ(message(class_by_name(c, "a").error()), "class error: class not found a");
  EXPECT_EQ((*class_by_name(c, "B"))->id, ClassId(1));
}

// Ids are the compiler's own: one the module never made is a bug and aborts,
// naming the id.
TEST(LookupDeathTest, AnIdTheModuleNeverMadeAborts) {
  CodegenModule m = create_module("m");
  add_class(m, "A").value();
  for (int i = 0; i < 3; ++i) function(m, "f" + std::to_string(i));
  const CodegenModule& c = m;
  EXPECT_EQ(function_by_id(c, FunctionId(2)).name, "f2");
  // Comparing addresses proves that the lookup returns the stored entry itself, so a change made
  // through it reaches the module.
  EXPECT_EQ(&class_by_id(m, ClassId(0)), &*m.classes.begin());
  // Each of the three functions brought its own root block, so ids 0 to 2 exist and 4 does not.
  // The parentheses are escaped because the expected text is a regular expression.
  EXPECT_DEATH(block_by_id(m, BlockId(4)), "BlockId\\(4\\) was never made");
  EXPECT_DEATH(class_by_id(c, ClassId(1)), "ClassId\\(1\\) was never made");
  EXPECT_DEATH(register_by_id(m.registers, RegisterId(40)), "RegisterId\\(40\\) was never made");
  EXPECT_DEATH(variable_by_id(c, VariableId(9)), "VariableId\\(9\\) was never made");
  EXPECT_DEATH(function_by_id(m, FunctionId(3)), "FunctionId\\(3\\) was never made: the module has 3 functions");
}

TEST(Lookup, CountClassFunctions) {
  CodegenModule m = create_module("m");
  function(m, "a");
  function(m, "b", {}, {}, "C");
  function(m, "c");
  // The class text must match whole: "/" counts a and c, "C" counts b, and "c" gives 0 because it
  // is only a function's name here.
  EXPECT_EQ(count_class_functions(m.functions, "/"), 2u);
  EXPECT_EQ(count_class_functions(m.functions, "C"), 1u);
  EXPECT_EQ(count_class_functions(m.functions, "c"), 0u);
}

TEST(Lookup, SignatureAndReturnVariables) {
  CodegenModule m = create_module("m");
  const VariableId to = var(m, "to", T(K::Address));
  // Without a value the variable has no type of its own, and the signature below reports it as
  // Null.
  const VariableId any = add_variable(m, "any", std::nullopt);
  const VariableId ok = var(m, "ok", T(K::Bool));
  const FunctionId f = function(m, "send", {to, any}, {ok});
  EXPECT_EQ(function_signature(m, f),
            (FunctionSignature{"send", {{"to", T(K::Address)}, {"any", T(K::Null)}}, {{"ok", T(K::Bool)}}}));

  EXPECT_TRUE(is_return_variable(m, f, variable_by_id(m, ok)));
  EXPECT_FALSE(is_return_variable(m, f, variable_by_id(m, to)));
  // A variable made outside the module carries no id to compare with the function's returns, so
  // the query aborts instead of answering false.
  EXPECT_DEATH((void)is_return_variable(m, f, new_variable("free", std::nullopt)), "has no id");
}

TEST(Lookup, DatatypeAtLevel) {
  // The map's value type comes first and its key type second, so one level into nested gives
  // inner, not String.
  const CodegenType inner = CodegenType::map(T(K::Bool), T(K::U64));
  const CodegenType nested = CodegenType::map(inner, T(K::String));
  const CodegenType grid = CodegenType::array(4, CodegenType::array(2, T(K::U64)));
  const CodegenType map_of_arrays = CodegenType::map(CodegenType::array(std::nullopt, T(K::U64)), T(K::String));
  const CodegenType array_of_maps = CodegenType::array(3, inner);
  struct Case {
    std::optional<CodegenType> type;  // none: a variable without value
    std::vector<CodegenType> levels;  // the answers at 0, 1, 2, ...
  };
  // The walk goes down only through containers of the outermost kind and then stays where it
  // stopped. For grid, levels 0 to 3 give the outer array, the array of 2, U64 and U64 again. For
  // map_of_arrays, level 2 is still the array, since a map's walk does not enter arrays;
  // array_of_maps stops at the map in the same way.
  const Case cases[] = {
      {nested, {nested, inner, T(K::Bool), T(K::Bool)}},
      {grid, {grid, CodegenType::array(2, T(K::U64)), T(K::U64), T(K::U64)}},
      {map_of_arrays, {map_of_arrays, CodegenType::array(std::nullopt, T(K::U64)),
                       CodegenType::array(std::nullopt, T(K::U64))}},
      {array_of_maps, {array_of_maps, inner, inner}},
      {T(K::U64), {T(K::U64), T(K::U64), T(K::U64)}},
      {CodegenType::class_named("Token"), {CodegenType::class_named("Token"), CodegenType::class_named("Token")}},
      {std::nullopt, {T(K::Null), T(K::Null), T(K::Null)}},
  };
  for (const Case& c : cases) {
    // A variable holds a value, not a type, so the case's type goes in as its default value and
    // must be recovered from there, even from an empty map.
    const Variable v = new_variable("v", c.type ? std::optional(default_value(*c.type)) : std::nullopt);
    for (std::uint64_t level = 0; level < c.levels.size(); ++level) {
      EXPECT_EQ(datatype_at_level(v, level), c.levels[level]) << (c.type ? c.type->text() : "none") << " " << level;
    }
    // The element type is the answer at level 1, for scalars and missing values too.
    EXPECT_EQ(element_type(v), c.levels[1]);
  }
}

parser::LocatedExpr located(parser::ExprKind kind) {
  parser::LocatedExpr e;
  e.node = std::move(kind);
  return e;
}

TEST(Lookup, AssignmentTargets) {
  parser::expr::Subscript two;
  two.map = "m";
  two.index.push_back(located(parser::expr::Name{"k"}));
  two.index.push_back(located(parser::expr::Name{"j"}));
  parser::expr::Subscript one;
  one.map = "m";
  one.index.push_back(located(parser::expr::Name{"k"}));
  parser::expr::Call call;
  *call.func = located(parser::expr::Name{"f"});

  EXPECT_EQ(target_variable_name(parser::expr::Name{"x"}).value(), "x");
  EXPECT_EQ(target_index_count(parser::expr::Name{"x"}).value(), 0u);
  EXPECT_EQ(target_variable_name(one).value(), "m");
  // The count is the number of entries in the subscript's index list: one for k alone, two for k
  // and j.
  EXPECT_EQ(target_index_count(one).value(), 1u);
  EXPECT_EQ(target_index_count(two).value(), 2u);
  EXPECT_EQ(message(target_variable_name(call).error()), "invalid target: Error");
  EXPECT_EQ(message(target_index_count(call).error()), "invalid target: Error");
}

TEST(Lookup, ClassLedTo) {
  const CodegenType token = CodegenType::class_named("Token");
  EXPECT_EQ(class_led_to(token), "Token");
  // Unlike the level walk above, this search crosses from a map's value into an array, and so
  // reaches Token.
  EXPECT_EQ(class_led_to(CodegenType::map(CodegenType::array(std::nullopt, token), T(K::String))), "Token");
  EXPECT_EQ(class_led_to(CodegenType::map(T(K::U64), token)), std::nullopt);  // keys are not followed
  EXPECT_EQ(class_led_to(T(K::U64)), std::nullopt);
}

}  // namespace
}  // namespace codegen
