/*
 * Tests the module record as a container: ids are handed out per table from 0, entries keep their
 * addresses while the tables grow, and moving a module carries both entries and counts along.
 * Builders and lookups point into those tables, which is why several tests compare addresses and
 * not just values. The rest covers classes, blocks, the layout of debug text and the trace lines,
 * which print values in that layout.
 */
#include <gtest/gtest.h>

#include <string>

#include "codegen/debug_layout.h"
#include "codegen/emit.h"
#include "codegen/module.h"
#include "codegen/tests/module_fixture.h"
#include "support/log.h"

namespace codegen {
namespace {

using namespace codegen::testing;
using K = TypeKind;

TEST(CodegenModule, EveryTableCountsFromZeroPerModule) {
  for (int round = 0; round < 2; ++round) {  // a second module starts again at 0
    CodegenModule m = create_module("token");
    EXPECT_EQ(m.name, "token");
    EXPECT_EQ(add_variable(m, "x", std::nullopt), VariableId(0));
    // Temporaries share the variable table with named variables, so this one takes id 1 and y gets
    // 2.
    EXPECT_EQ(add_temporary_variable(m, std::nullopt), VariableId(1));
    EXPECT_EQ(add_variable(m, "y", std::nullopt), VariableId(2));
    EXPECT_EQ(create_register(m, T(K::U64), std::nullopt), RegisterId(0));
    // Blocks are added to the block table directly; the empty list is the block's saved registers.
    EXPECT_EQ(new_block(m.blocks, {}), BlockId(0));
    EXPECT_EQ(create_label(m), LabelId(0));
    EXPECT_EQ(create_label(m), LabelId(1));
    // Labels have no table of entries, only this count, which is also the next label's number.
    EXPECT_EQ(m.labels, 2u);
    EXPECT_EQ(add_class(m, "A").value(), ClassId(0));
    EXPECT_EQ(add_class(m, "B").value(), ClassId(1));
  }
}

// A module is a plain value: moved, it keeps its entries and goes on
// counting where it was.
TEST(CodegenModule, MovesWithItsEntries) {
  CodegenModule m = create_module("token");
  const VariableId x = add_variable(m, "x", std::nullopt);
  const RegisterId r = create_register(m, T(K::U64), x);
  CodegenModule moved = std::move(m);
  EXPECT_EQ(moved.variables.get(x).name, "x");
  // The binding of x to r is found in the moved module, so it travels with the registers.
  EXPECT_EQ(bound_register(moved, x), r);
  EXPECT_EQ(add_variable(moved, "y", std::nullopt), VariableId(1));
  EXPECT_EQ(create_register(moved, T(K::U64), std::nullopt), RegisterId(1));
}

// An entry stays where it is while hundreds more are added, in the store
// and in a copy of it; iteration follows the ids.
TEST(ValueStore, EntriesStayPutInTheStoreAndItsCopies) {
  ValueStore<VariableId, std::string> names;
  const VariableId first = names.add("v0");
  const std::string* kept = &names.get(first);
  for (int i = 1; i < 200; ++i) names.add("v" + std::to_string(i));
  EXPECT_EQ(&names.get(first), kept);
  ValueStore<VariableId, std::string> copy = names;
  // Taken from the copy before it grows by 100 entries, this pointer checks the copy's own
  // storage, separate from that of names.
  const std::string* in_copy = &copy.get(VariableId(199));
  for (int i = 200; i < 300; ++i) copy.add("v" + std::to_string(i));
  EXPECT_EQ(&copy.get(VariableId(199)), in_copy);
  // Growing the copy to 300 leaves the source at 200.
  EXPECT_EQ(names.size(), 200u);
  int expected = 0;
  for (const std::string& name : copy) EXPECT_EQ(name, "v" + std::to_string(expected++));
  EXPECT_EQ(expected, 300);
  const ValueStore<VariableId, std::string> moved = std::move(copy);
  EXPECT_EQ(moved.get(VariableId(299)), "v299");
  EXPECT_EQ(copy.size(), 0u);  // NOLINT(bugprone-use-after-move): moving empties it
  // For an id that is not there, find answers with a null pointer, so it can be used to ask
  // whether an entry exists.
  EXPECT_EQ(copy.find(VariableId(0)), nullptr);
}

TEST(CodegenModule, TemporariesAreNamedAfterTheirId) {
  CodegenModule m = create_module("m");
  for (int i = 0; i < 5; ++i) add_variable(m, "v" + std::to_string(i), std::nullopt);
  const VariableId t = add_temporary_variable(m, default_value(T(K::Bool)));
  // The five named variables took ids 0 to 4, so the temporary is 5 and its name ends in the same
  // number.
  EXPECT_EQ(t, VariableId(5));
  const Variable& v = m.variables.get(t);
  EXPECT_EQ(v.name, "_temp_5");
  EXPECT_EQ(v.id, t);
  EXPECT_EQ(v.value, default_value(T(K::Bool)));
  // Named variables are not checked for a taken name.
  EXPECT_EQ(add_variable(m, "v0", std::nullopt), VariableId(6));
}

TEST(CodegenModule, RegistersAreCreatedUnallocatedAndUnloaded) {
  CodegenModule m = create_module("m");
  const VariableId x = var(m, "x", T(K::U64));
  const RegisterId r = create_register(m, T(K::U64), x);
  // A new register starts with its id, type and variable, and its last field empty.
  EXPECT_EQ(reg(m, r), (Register{r, T(K::U64), x, std::nullopt}));
  // The write goes through the mutable lookup and is read back through the const one, so both must
  // reach the same stored register.
  module_register_by_id(m, r).constant = 3;
  EXPECT_EQ(reg(m, r).constant, 3u);
}

// A builder views the module's tables: registers made while it lives are
// seen through it, and emitting into it reaches the function.
TEST(CodegenModuleDeathTest, BuildersViewTheModule) {
  CodegenModule m = create_module("m");
  const FunctionId f = function(m, "main");
  const RegisterId before = create_register(m, T(K::U64), std::nullopt);
  FunctionBuilder builder = function_builder(m, f);
  // The builder must refer to the module's own function and register table. With copies, the
  // emitted instruction would never reach the module.
  EXPECT_EQ(&builder.function(), &m.functions[0]);
  EXPECT_EQ(&builder.registers(), &m.registers);
  // Taken before 1001 more registers are added, to be compared with a second lookup afterwards.
  const Register* first = builder.registers().find(before);
  const RegisterId made = create_register(m, T(K::Bool), std::nullopt);
  for (int i = 0; i < 1000; ++i) create_register(m, T(K::U64), std::nullopt);
  emit<InstructionKind::Copy>(builder, made, before);
  EXPECT_EQ(builder.registers().find(before), first);  // entries never move
  EXPECT_EQ(m.functions[0].instructions.size(), 1u);
  // Only function 0 exists, so asking for a builder on 1 aborts.
  EXPECT_DEATH(function_builder(m, FunctionId(1)), "no function 1");
}

TEST(CodegenModule, ClassesAndTheirMethods) {
  CodegenModule m = create_module("m");
  const ClassId token = add_class(m, "Token").value();
  EXPECT_EQ(message(add_class(m, "Token").error()), "duplicate name: class Token defined twice");
  // The refused second Token used up no id, so Ledger directly follows with 1.
  EXPECT_EQ(add_class(m, "Ledger").value(), ClassId(1));
  add_class_method(m, token, "get", 16);
  add_class_method(m, token, "get", 17);  // no duplicate check here
  const Class& cls = class_by_id(m, token);
  // Methods form a list in the order added, not a map by name: the second "get" is appended and
  // the first keeps its code 16.
  EXPECT_EQ(cls.methods, (std::vector<std::pair<std::string, std::uint8_t>>{{"get", 16}, {"get", 17}}));
}

TEST(CodegenModule, NewBlocksKeepTheirSavedRegisters) {
  CodegenModule m = create_module("m");
  // The list is deliberately unsorted, and the module has made no registers at all: new_block
  // stores the ids as given, without looking them up or ordering them.
  const BlockId b = new_block(m.blocks, {RegisterId(3), RegisterId(1)});
  const Block& block = block_by_id(m, b);
  EXPECT_EQ(block.id, b);
  EXPECT_FALSE(block.parent || block.continue_label || block.break_label);
  EXPECT_TRUE(block.names.empty());
  EXPECT_EQ(block.saved_registers, (std::vector<RegisterId>{RegisterId(3), RegisterId(1)}));
}

TEST(DebugLayout, SpreadsEveryLevelOverIndentedLines) {
  EXPECT_EQ(multiline_debug_text("None"), "None");
  // Each bracket level indents by four more spaces, and the last entry of a level gets a trailing
  // comma as well.
  EXPECT_EQ(multiline_debug(std::optional<VariableId>(VariableId(1))),
            "Some(\n    VariableId(\n        1,\n    ),\n)");
  // Empty brackets stay together on one line, as the inner map does here.
  EXPECT_EQ(multiline_debug_text(R"(Map { value_type: U64, index_type: String, map: {} })"),
            "Map {\n    value_type: U64,\n    index_type: String,\n    map: {},\n}");
  // Brackets and commas inside quotes are plain text and must not start a new line.
  EXPECT_EQ(multiline_debug_text(R"(String("a, (b) }"))"), "String(\n    \"a, (b) }\",\n)");
  EXPECT_EQ(multiline_debug_text("Bytes([])"), "Bytes(\n    [],\n)");
}

// Trace lines are written only when the module target is at trace level.
class ModuleTrace : public ::testing::Test {
 protected:
  // The filter is set for the whole process, so TearDown puts it back to error level; otherwise
  // later tests would go on writing trace lines.
  void SetUp() override { support::logging::SetFilter(support::logging::ParseFilter("volm_codegen::module=trace")); }
  void TearDown() override { support::logging::SetFilter(support::logging::ParseFilter("error")); }
};

TEST_F(ModuleTrace, CreationsAreTraced) {
  CodegenModule m = create_module("m");
  ::testing::internal::CaptureStderr();
  const VariableId x = add_variable(m, "x", default_value(T(K::U64)));
  add_temporary_variable(m, std::nullopt);
  create_register(m, T(K::U64), x);
  create_register(m, T(K::Bool), std::nullopt);
  function(m, "main");
  // Reading the captured text also ends the capture, so the quiet check further down has to start
  // a new one.
  const std::string out = ::testing::internal::GetCapturedStderr();
  // The value is printed in the multi-line debug layout, so the expected text contains its line
  // breaks and indents.
  EXPECT_NE(out.find("TRACE volm_codegen::module] Created variable 0:x, value Some(\n    U64(\n        0,\n    ),\n)\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("] Created temporary variable 1:_temp_1, value None\n"), std::string::npos) << out;
  EXPECT_NE(out.find("] Created register 0, type u64, var Some(\n    VariableId(\n        0,\n    ),\n)\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("] Created register 1, type bool, var None\n"), std::string::npos) << out;
  EXPECT_NE(out.find("] Created function 0://main\n"), std::string::npos) << out;

  // With the filter at error level, creating a variable must write nothing at all, so the whole
  // capture is compared with an empty string.
  support::logging::SetFilter(support::logging::ParseFilter("error"));
  ::testing::internal::CaptureStderr();
  add_variable(m, "quiet", std::nullopt);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace codegen
