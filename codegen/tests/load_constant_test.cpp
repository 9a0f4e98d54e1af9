/*
 * Checks that loading a constant emits two instructions, a LoadPtr into an address register and a
 * Const into the value register, while the module's table and the function's own index list hold
 * each distinct constant once. Instructions are compared as text, so the register numbers are part
 * of what is checked.
 */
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
    values.push_back(load_constant(m, f, c, std::nullopt));
  }
  EXPECT_EQ(m.constants.size(), 2u);
  EXPECT_EQ(m.constants[1].value, CodegenConstant::string("abc"));
  EXPECT_EQ(m.functions[0].constants, (std::vector<std::uint64_t>{0, 1}));
  // The value register is numbered before its address register, which gives the pairs r0/r1, r2/r3
  // and r4/r5. The second 7 reuses constant 0 but still gets a new pair.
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
  // The target is already r0, so the load adds only the address register r1.
  EXPECT_EQ(load_constant(m, f, CodegenConstant::i64(-3), target), target);
  EXPECT_EQ(reg(m, target).constant, 0u);
  EXPECT_EQ(shapes(m.functions[0].instructions), (Lines{"LoadPtr r1 Constant(0)", "Const r0 r1"}));
}

}  // namespace
}  // namespace codegen
