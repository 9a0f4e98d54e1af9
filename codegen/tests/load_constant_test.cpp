#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codegen/load_constant.h"
#include "codegen/tests/instruction_fixture.h"
#include "codegen/tests/module_fixture.h"

namespace codegen {
namespace {

using namespace codegen::testing;
using K = TypeKind;
using Lines = std::vector<std::string>;

TEST(LoadConstant, EachConstantOnceInTheTableAndTheDependencies) {
  CodegenModule m = create_module("m");
  const FunctionId f = function(m, "f");
  std::vector<RegisterId> values;
  for (const auto& c : {CodegenConstant::u64(7), CodegenConstant::string("abc"), CodegenConstant::u64(7)}) {
    auto r = load_constant(m, f, c, std::nullopt);
    ASSERT_TRUE(r.has_value());
    values.push_back(*r);
  }
  EXPECT_EQ(m.constants.size(), 2u);
  EXPECT_EQ(m.constants[1].value, CodegenConstant::string("abc"));
  EXPECT_EQ(m.functions[0].constants, (std::vector<std::uint64_t>{0, 1}));
  EXPECT_EQ(shapes(m.functions[0].instructions),
            (Lines{"LoadPtr r1 Constant(0)", "Const r0 r1", "LoadPtr r3 Constant(1)", "Const r2 r3",
                   "LoadPtr r5 Constant(0)", "Const r4 r5"}));
  EXPECT_EQ(values, (std::vector<RegisterId>{RegisterId(0), RegisterId(2), RegisterId(4)}));
  EXPECT_EQ(reg(m, values[0]).constant, 0u);
  EXPECT_EQ(reg(m, values[1]).constant, 1u);
  EXPECT_EQ(reg(m, values[1]).ty, T(K::String));
  EXPECT_EQ(reg(m, values[2]).constant, 0u);
  EXPECT_EQ(reg(m, RegisterId(1)).ty, T(K::Address));
}

TEST(LoadConstant, IntoAGivenRegister) {
  CodegenModule m = create_module("m");
  const FunctionId f = function(m, "f");
  const RegisterId target = new_register(m, T(K::I64), std::nullopt);
  EXPECT_EQ(load_constant(m, f, CodegenConstant::i64(-3), target), target);
  EXPECT_EQ(reg(m, target).constant, 0u);
  EXPECT_EQ(shapes(m.functions[0].instructions), (Lines{"LoadPtr r1 Constant(0)", "Const r0 r1"}));
}

TEST(LoadConstant, FailuresComeBackWithoutPlace) {
  CodegenModule m = create_module("m");
  function(m, "f");
  auto bad = load_constant(m, FunctionId(5), CodegenConstant::u64(9), std::nullopt);
  ASSERT_FALSE(bad.has_value());
  ASSERT_EQ(bad.error().errors.size(), 1u);
  EXPECT_FALSE(bad.error().errors[0].location.has_value());
  EXPECT_EQ(message(bad.error().errors[0].error), "function not found: 5");
  EXPECT_EQ(m.constants.size(), 1u);

  auto missing = load_constant(m, FunctionId(0), CodegenConstant::u64(9), RegisterId(40));
  EXPECT_EQ(message(missing.error().errors[0].error), "register not found: 40");
}

}  // namespace
}  // namespace codegen
