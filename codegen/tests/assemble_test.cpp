/*
 * Checks assembly, in which labels and element pointers become plain addresses and register ids
 * become small per-function numbers. Cases are written as instruction text; `assembled` puts one
 * such list into a module, runs assemble_functions on it and prints the result through the
 * function's number table. An ElementLayout supplies the addresses of constants, types, classes
 * and routines, while labels are resolved from where the Dest instructions fall. The death tests
 * cover input that aborts the process instead of returning an error.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "codegen/assemble.h"
#include "codegen/lookup.h"
#include "codegen/tests/fixture.h"
#include "codegen/tests/module_fixture.h"
#include "codegen/tests/instruction_list_fixture.h"

namespace codegen {
namespace {

using namespace codegen::testing;

// Leaves the number table at its default, for assemble_functions to fill.
ModuleFunction function_of(std::uint64_t id, std::string_view code) {
  ModuleFunction f;
  f.id = FunctionId(id);
  f.name = "f" + std::to_string(id);
  f.class_name = "/";
  f.instructions = list(code);
  return f;
}

// The list of one function after assembly with the layout.
std::string assembled(std::string_view code, const ElementLayout& layout = ElementLayout::from_bases(3, 2, 1, 7, 2)) {
  // The default layout lists two routines though the module holds one function, so Routine(1)
  // still resolves, to 8. Printing needs the number table as well as the instructions, because the
  // operands keep their register ids.
  CodegenModule m = create_module("m");
  m.functions.push_back(function_of(0, code));
  assemble_functions(m, layout);
  return text(m.functions[0].instructions, m.functions[0].numbers);
}

// The first three arguments are counts: 3 constants start at 0, so types start at 3 and, with 2 of
// them, classes at 5. The last two are the first routine's address and the number of routines,
// giving {7, 8}; the 7 is taken as passed, not derived from 5 + 1.
TEST(ElementLayout, FromBasesPlacesEachKindAfterTheOneBefore) {
  const ElementLayout layout = ElementLayout::from_bases(3, 2, 1, 7, 2);
  EXPECT_EQ(layout, (ElementLayout{0, 3, 5, {7, 8}}));
  EXPECT_EQ(layout.routine_pointer(FunctionId(1)), 8u);
}

TEST(Assemble, ResolvesAddressesAndPointers) {
  // A label's address counts the VM addresses taken before its Dest, not the instructions. In the
  // third case LoadPtr, Jump and Dest 1 sit at 0, 1 and 2, Neq takes 3 and 4, and so Dest 2 is at
  // 5. Element pointers add their index to the base of their kind: TypeDef(1) is 3 + 1 = 4.
  const std::pair<std::string_view, std::string_view> cases[] = {
      // Lte takes two VM addresses.
      {"Lte v1 v2 v3; Dest 0; LoadPtr v4 Label(0); Jump v4",
       "Lte $0 $1 $2; Dest 0; LoadPtr $3 Address(2); Jump $3"},
      // A label placed twice resolves to its last Dest.
      {"Dest 1; LoadPtr v1 Label(1); Jump v1; Dest 1; Term",
       "Dest 1; LoadPtr $0 Address(3); Jump $0; Dest 1; Term"},
      // Forward and backward alike.
      {"LoadPtr v1 Label(2); Jump v1; Dest 1; Neq v2 v3 v3; Dest 2; LoadPtr v4 Label(1); Jumpi v4 v2",
       "LoadPtr $0 Address(5); Jump $0; Dest 1; Neq $1 $2 $2; Dest 2; LoadPtr $3 Address(2); Jumpi $3 $1"},
      {"LoadPtr v1 Constant(2); LoadPtr v2 TypeDef(1); LoadPtr v3 Class(0); LoadPtr v4 Routine(1); "
       "LoadPtr v5 Address(300)",
       "LoadPtr $0 Address(2); LoadPtr $1 Address(4); LoadPtr $2 Address(5); LoadPtr $3 Address(8); "
       "LoadPtr $4 Address(300)"},
      {"", ""},
  };
  for (const auto& [code, expected] : cases) EXPECT_EQ(assembled(code), expected) << code;
}

TEST(Assemble, RoutinesResolveThroughTheLayout) {
  // The pointers fall as the ids rise, so adding the id to the first pointer would give 10 for
  // Routine(1) instead of 6.
  const ElementLayout layout{0, 0, 0, {9, 6}};
  EXPECT_EQ(assembled("LoadPtr v1 Routine(1); LoadPtr v2 Routine(0)", layout),
            "LoadPtr $0 Address(6); LoadPtr $1 Address(9)");
}

TEST(Assemble, NumbersRegistersInOrderOfFirstAppearance) {
  // A register seen again reuses its number: in the Add case v5 takes 0 once and v9 takes 1. For
  // Typeof v7 v8 the numbering meets v8 first, so v8 becomes $0 although it is printed second.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"Copy v7 v8", "Copy $0 $1"},
      // These read their second operand first.
      {"Typeof v7 v8", "Typeof $1 $0"},
      {"Isnull v7 v8", "Isnull $1 $0"},
      {"Jumpi v7 v8", "Jumpi $1 $0"},
      {"Add v5 v5 v9; Obtain v9 &1; Yield v5 &0", "Add $0 $0 $1; Obtain $1 &1; Yield $0 &0"},
      // Other operands are kept as they are.
      {"Getfld v1 v2 &3; CallM v3 &17 v1; Setfld v2 &4 v3; Load v4 &2; Store v4 &9; Pmake v5; Bmake v6 v1 v5",
       "Getfld $0 $1 &3; CallM $2 &17 $0; Setfld $1 &4 $2; Load $3 &2; Store $3 &9; Pmake $4; Bmake $5 $0 $4"},
  };
  for (const auto& [code, expected] : cases) EXPECT_EQ(assembled(code), expected) << code;
}

TEST(Assemble, EachFunctionOnItsOwnAndTheRegisterTableUntouched) {
  CodegenModule m = create_module("m");
  const RegisterId a = create_register(m, T(TypeKind::Bool), std::nullopt);
  const RegisterId b = create_register(m, T(TypeKind::U64), std::nullopt);
  const RegisterOperand ra = RegisterOperand::of(reg(m, a));
  const RegisterOperand rb = RegisterOperand::of(reg(m, b));
  m.functions.push_back(function_of(0, "Dest 4; Term"));
  // The two functions use the same registers in opposite order, so $0 means b here and a in the
  // next function. Numbers shared across functions would print the second one as Copy $1 $0.
  m.functions[0].instructions.push_back(CodegenInstruction(InstructionKind::Copy, {rb, ra}));
  m.functions.push_back(function_of(1, ""));
  m.functions[1].instructions.push_back(CodegenInstruction(InstructionKind::Copy, {ra, rb}));
  m.functions.push_back(function_of(2, ""));

  assemble_functions(m, ElementLayout::from_bases(0, 0, 0, 0, 3));

  EXPECT_EQ(text(m.functions[0].instructions, m.functions[0].numbers), "Dest 4; Term; Copy $0 $1");
  EXPECT_EQ(text(m.functions[1].instructions, m.functions[1].numbers), "Copy $0 $1");
  EXPECT_TRUE(m.functions[2].instructions.empty());
  // A function without instructions ends with a table equal to a default one.
  EXPECT_EQ(m.functions[2].numbers, RegisterNumbers());
  // The operands stay as they were; each function's table covers its ids.
  EXPECT_EQ(m.functions[0].instructions[2].reg(0), rb);
  // The table starts at the lowest id used, not at the register numbered first: b holds $0, yet
  // first() is a.
  EXPECT_EQ(m.functions[0].numbers.first(), a);
  EXPECT_EQ(m.functions[0].numbers.entries().size(), 2u);
}

// EXPECT_DEATH runs its statement in a child process and matches what that prints to stderr as a
// regular expression, hence the escaped parentheses. The layout has a single routine, so id 1 lies
// just past its end.
TEST(AssembleDeathTest, FaultsOfTheCodeGeneratorAbort) {
  const auto layout = ElementLayout::from_bases(0, 0, 0, 0, 1);
  EXPECT_DEATH(assembled("LoadPtr v1 Label(3); Jump v1", layout), "Missing destination for label 3");
  EXPECT_DEATH(assembled("Dest; Term", layout), "missing label");
  EXPECT_DEATH(assembled("LoadPtr v1 Variable(2)", layout),
               "LoadPtr instruction created without an allocated pointer: Variable\\(2\\)");
  EXPECT_DEATH(assembled("Obtain v1 Label(1)", layout),
               "Accept instruction created without an allocated pointer: Label\\(1\\)");
  EXPECT_DEATH(assembled("Yield v1 Constant(4)", layout),
               "r#return instruction created without an allocated pointer: Constant\\(4\\)");
  EXPECT_DEATH(assembled("LoadPtr v1 Routine(1)", layout), "no element pointer for routine 1");
}

// Function 0 does place Dest 1, so this aborts only if labels are not shared between functions.
TEST(AssembleDeathTest, LabelsResolveOnlyInTheirOwnFunction) {
  CodegenModule m = create_module("m");
  m.functions.push_back(function_of(0, "Dest 1"));
  m.functions.push_back(function_of(1, "LoadPtr v1 Label(1); Jump v1"));
  EXPECT_DEATH(assemble_functions(m, ElementLayout::from_bases(0, 0, 0, 0, 2)), "Missing destination for label 1");
}

// No function is added, so the abort comes from the constant table alone and not from an
// instruction that uses the value.
TEST(AssembleDeathTest, AContextConstantInTheTableAborts) {
  CodegenModule m = create_module("m");
  constant_index(m.constants, CodegenConstant::u64(1));
  constant_index(m.constants, CodegenConstant::context(ConstantContext(ConstantContext::Kind::Sender)));
  EXPECT_DEATH(assemble_functions(m, ElementLayout::from_bases(2, 0, 0, 2, 0)), "context value in the constant table");
}

}  // namespace
}  // namespace codegen
