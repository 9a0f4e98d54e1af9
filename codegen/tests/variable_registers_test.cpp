/*
 * Tests how variables get registers while a function is being generated. variable_register returns
 * the register a variable is bound to, or makes one and appends the instructions that give it its
 * first value: an Obtain for an argument, a LoadPtr and Make for a container return value. The
 * binding belongs to the block in which it was made and goes away when that block closes. The
 * module can also be asked from the variable's side, with bound_register, and both directions must
 * agree whenever a register is rebound.
 */
#include <gtest/gtest.h>

#include "codegen/module_functions.h"
#include "codegen/tests/instruction_fixture.h"
#include "codegen/tests/module_fixture.h"
#include "codegen/variable_registers.h"

namespace codegen {
namespace {

using namespace codegen::testing;
using K = TypeKind;

TEST(FindVariable, ChecksTheFunctionThenSearchesItsScopes) {
  CodegenModule m = create_module("m");
  const VariableId a = var(m, "a", T(K::U64));
  const VariableId r = var(m, "r", T(K::Bool));
  const FunctionId f = function(m, "f", {a}, {r});
  // Two steps of unwrapping: the outer star opens the result that may hold an error, the arrow
  // follows what it contains to the variable.
  EXPECT_EQ((*find_variable(m, f, "r"))->id, r);
  EXPECT_EQ(message(find_variable(m, f, "zz").error()), "variable not found: zz");
}

TEST(VariablePositions, ArgumentsAndReturnsCountFromZero) {
  CodegenModule m = create_module("m");
  const VariableId a = var(m, "a", T(K::U64));
  const VariableId b = var(m, "b", T(K::U64));
  const VariableId r = var(m, "r", T(K::U64));
  const VariableId local = var(m, "local", T(K::U64));
  const FunctionId f = function(m, "f", {a, b}, {r});

  // Arguments and returns are counted separately, so b is at 1 as the second argument and r at 0
  // as the first return.
  EXPECT_EQ(argument_variable_position(m, f, b), Symbol::address(1));
  EXPECT_EQ(return_variable_position(m, f, r), Symbol::address(0));
  // Being in the other list, or in neither, is no error here but a plain nullopt.
  EXPECT_EQ(argument_variable_position(m, f, r), std::nullopt);
  EXPECT_EQ(return_variable_position(m, f, local), std::nullopt);
}

using Lines = std::vector<std::string>;

TEST(VariableRegister, AnArgumentIsObtainedOnceWhileItsBindingLasts) {
  CodegenModule m = create_module("m");
  const VariableId a = var(m, "a", T(K::U64));
  const VariableId b = var(m, "b", T(K::Bool));
  const FunctionId f = function(m, "f", {a, b});

  // The first use creates r0 and appends the Obtain; b is the second argument, hence Address(1).
  const RegisterId rb = variable_register(m, f, b);
  EXPECT_EQ(reg(m, rb).ty, T(K::Bool));
  EXPECT_EQ(reg(m, rb).var, b);
  open_block(m, f);
  // A binding made outside stays visible in an inner block, so the same register returns and no
  // instruction is added.
  EXPECT_EQ(variable_register(m, f, b), rb);
  EXPECT_EQ(shapes(m.functions[0].instructions), (Lines{"Obtain r0 Address(1)"}));

  // Bound inside a block, the binding ends with it: the next use obtains
  // the argument again.
  const RegisterId ra = variable_register(m, f, a);
  close_block(m, f);
  // b was bound before the block opened, so closing it leaves that binding alone.
  EXPECT_EQ(variable_register(m, f, b), rb);
  const RegisterId ra2 = variable_register(m, f, a);
  // A new register is needed because code inside the block may not have run, in which case ra
  // would never have been filled.
  EXPECT_NE(ra2, ra);
  EXPECT_EQ(shapes(m.functions[0].instructions),
            (Lines{"Obtain r0 Address(1)", "Obtain r1 Address(0)", "Obtain r2 Address(0)"}));
}

TEST(VariableRegister, ContainerReturnValuesStartEmpty) {
  CodegenModule m = create_module("m");
  const VariableId n = var(m, "n", T(K::U64));
  const VariableId totals = var(m, "totals", CodegenType::map(T(K::U64), T(K::String)));
  const VariableId list = var(m, "list", CodegenType::array(std::nullopt, T(K::Bool)));
  const VariableId local = var(m, "local", CodegenType::map(T(K::U64), T(K::String)));
  const FunctionId f = function(m, "f", {}, {n, totals, list});

  variable_register(m, f, n);
  // A return value that is no container gets a register but no instruction.
  EXPECT_TRUE(m.functions[0].instructions.empty());
  const RegisterId rt = variable_register(m, f, totals);
  variable_register(m, f, list);
  // Same type as totals, but it is neither argument nor return value, so nothing is appended for
  // it.
  variable_register(m, f, local);
  EXPECT_EQ(reg(m, rt).ty, CodegenType::map(T(K::U64), T(K::String)));
  // Each container takes two registers, its own and one for the type pointer that Make reads. With
  // n in r0, totals gets r1 and r2, and list gets r3 and r4.
  EXPECT_EQ(shapes(m.functions[0].instructions),
            (Lines{"LoadPtr r2 TypeDef(0)", "Make r1 r2", "LoadPtr r4 TypeDef(1)", "Make r3 r4"}));
  EXPECT_EQ(m.functions[0].typedefs, (std::vector<std::uint64_t>{0, 1}));
}

TEST(VariableRegister, AnUntypedVariableHoldsNull) {
  CodegenModule m = create_module("m");
  const VariableId x = add_variable(m, "x", std::nullopt);
  const FunctionId f = function(m, "f");
  // The register still needs a type, and Null takes the place of the missing one.
  EXPECT_EQ(reg(m, variable_register(m, f, x)).ty, T(K::Null));
}

TEST(BoundRegisters, OneRegisterPerVariableFollowsEveryRebinding) {
  CodegenModule m = create_module("m");
  const VariableId x = var(m, "x", T(K::U64));
  const VariableId y = var(m, "y", T(K::U64));
  EXPECT_EQ(bound_register(m, x), std::nullopt);

  const RegisterId r1 = new_register(m, T(K::U64), x);
  EXPECT_EQ(bound_register(m, x), r1);

  // Binding x elsewhere takes it from r1; rebinding that register to y
  // leaves x without one.
  const RegisterId r2 = create_register(m, T(K::U64), x);
  EXPECT_EQ(bound_register(m, x), r2);
  // A variable has at most one register, so binding x to r2 has to clear r1 too, not just change
  // what bound_register answers.
  EXPECT_FALSE(reg(m, r1).var.has_value());
  set_register_variable(m, r2, y);
  EXPECT_EQ(bound_register(m, x), std::nullopt);
  EXPECT_EQ(bound_register(m, y), r2);
  // Unbinding without a new variable must also clear the lookup from y's side.
  set_register_variable(m, r2, std::nullopt);
  EXPECT_EQ(bound_register(m, y), std::nullopt);
}

TEST(BoundRegisters, ClosingABlockUnbindsWhatItBound) {
  CodegenModule m = create_module("m");
  const VariableId a = var(m, "a", T(K::U64));
  const FunctionId f = function(m, "f", {a});
  open_block(m, f);
  const RegisterId ra = new_register(m, T(K::U64), a);
  close_block(m, f);
  // Both directions are checked, since the register's var and the lookup by variable have to be
  // cleared together.
  EXPECT_FALSE(reg(m, ra).var.has_value());
  EXPECT_EQ(bound_register(m, a), std::nullopt);
}

TEST(BoundRegistersDeathTest, AVarChangedBehindTheModuleAborts) {
  CodegenModule m = create_module("m");
  const VariableId x = var(m, "x", T(K::U64));
  const RegisterId r = new_register(m, T(K::U64), x);
  // Clears the register's side directly instead of through set_register_variable, so the lookup by
  // variable still points at r.
  register_by_id(m.registers, r).var.reset();
  // The lookup finds r but sees that r no longer names x, and aborts rather than return a register
  // that is not bound to x.
  EXPECT_DEATH(bound_register(m, x), "lost its register");
}

}  // namespace
}  // namespace codegen
