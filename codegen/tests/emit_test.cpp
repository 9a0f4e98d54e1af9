/*
 * Runs emitters against a small register table and compares the instructions they append with
 * short text forms. A fixture holds the function and the registers, and wraps both in a builder
 * for each run, so instructions pile up in the function until a test clears them. Death tests
 * check that an unknown register aborts with its id in the message. The trace tests change the log
 * filter, capture standard error and check both the text and its place before the register
 * lookups.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "codegen/emit.h"
#include "codegen/tests/fixture.h"
#include "codegen/tests/instruction_fixture.h"
#include "support/log.h"

namespace codegen {
namespace {

using namespace codegen::testing;
using TK = TypeKind;
using Emit = std::function<void(const FunctionBuilder&)>;

// Registers 1 to 4 exist (and 0); 99 does not.
constexpr RegisterId r1(1), r2(2), r3(3), r4(4), missing(99);

class Emitters : public ::testing::Test {
 protected:
  void SetUp() override {
    for (std::uint64_t id = 0; id <= 4; ++id) add(RegisterId(id), T(TK::U64));
  }

  // Ids are positions: a register is added under the next one.
  void add(RegisterId id, CodegenType ty) {
    // A failed assertion leaves this helper but not the test calling it, so the register is then
    // simply absent.
    ASSERT_EQ(id, registers.next_id());
    // The offset of 10 keeps a register's id and its variable's id different, so one printed in
    // place of the other would show.
    registers.add(Register{id, std::move(ty), VariableId(id.value() + 10), std::nullopt});
  }

  // The builder is temporary, while the function and table it refers to belong to the fixture. Two
  // runs in one test therefore append to the same instruction list.
  void run(const Emit& emit) { emit(FunctionBuilder(function, registers)); }

  // "Getfld r1 r2 Slot(2)": registers by id, other operands in debug form.
  std::vector<std::string> shapes() const { return testing::shapes(function.instructions); }

  RegisterTable registers;
  ModuleFunction function;
};

TEST_F(Emitters, AppendTheirInstructionsWithOperandsInDeclaredOrder) {
  using V = std::vector<std::string>;
  const StorageSlot slot{4};
  struct Case {
    const char* name;
    Emit emit;
    V appended;
  };
  // Sequences that need a pointer load it into the pointer register first, then use that register.
  // Argument order and operand order can differ: emit_jumpi takes the condition before the
  // pointer, but Jumpi lists the pointer first. For the negated jump, r1 receives the negation of
  // r2, r3 receives the label, and Jumpi reads r3 and r1.
  const Case cases[] = {
      {"copy", [](auto& b) { emit<InstructionKind::Copy>(b, r1, r2); }, {"Copy r1 r2"}},
      {"sub", [](auto& b) { emit<InstructionKind::Sub>(b, r1, r2, r3); }, {"Sub r1 r2 r3"}},
      {"neq stays one entry", [](auto& b) { emit<InstructionKind::Neq>(b, r1, r2, r3); }, {"Neq r1 r2 r3"}},
      {"setidx", [](auto& b) { emit<InstructionKind::Setidx>(b, r1, r2, r3); }, {"Setidx r1 r2 r3"}},
      {"slice", [](auto& b) { emit<InstructionKind::Slice>(b, r1, r2, r3, r4); }, {"Slice r1 r2 r3 r4"}},
      {"getfld", [](auto& b) { emit<InstructionKind::Getfld>(b, r1, r2, 2); }, {"Getfld r1 r2 Slot(2)"}},
      {"setfld", [](auto& b) { emit<InstructionKind::Setfld>(b, r1, 2, r3); }, {"Setfld r1 Slot(2) r3"}},
      {"callm", [](auto& b) { emit<InstructionKind::CallM>(b, r1, 17, r3); }, {"CallM r1 Slot(17) r3"}},
      {"callb", [](auto& b) { emit<InstructionKind::CallB>(b, r1, r2, r3); }, {"CallB r1 r2 r3"}},
      {"zero", [](auto& b) { emit<InstructionKind::Zero>(b, r4); }, {"Zero r4"}},
      {"obtain", [](auto& b) { emit<InstructionKind::Obtain>(b, r1, Symbol::address(3)); }, {"Obtain r1 Address(3)"}},
      {"yield takes any symbol",
       [](auto& b) { emit<InstructionKind::Yield>(b, r1, Symbol::variable(VariableId(4))); },
       {"Yield r1 Variable(4)"}},
      {"load", [&](auto& b) { emit<InstructionKind::Load>(b, r1, slot); }, {"Load r1 StorageSlot { id: 4 }"}},
      {"store",
       [&](auto& b) { emit<InstructionKind::Store>(b, r2, slot); },
       {"Store r2 StorageSlot { id: 4 }"}},
      {"loadptr", [](auto& b) { emit_loadptr(b, r1, 2); }, {"LoadPtr r1 Constant(2)"}},
      {"dest", [](auto& b) { emit<InstructionKind::Dest>(b, LabelId(5)); }, {"Dest Some(LabelId(5))"}},
      {"const", [](auto& b) { emit_const(b, r1, r2, 7); }, {"LoadPtr r2 Constant(7)", "Const r1 r2"}},
      {"make typedef",
       [](auto& b) { emit_make_typedef(b, r1, r2, TypedefId(3)); },
       {"LoadPtr r2 TypeDef(3)", "Make r1 r2"}},
      {"vmake typedef",
       [](auto& b) { emit_vmake_typedef(b, r1, r2, r3, TypedefId(3)); },
       {"LoadPtr r2 TypeDef(3)", "Vmake r1 r2 r3"}},
      {"make class", [](auto& b) { emit_make_class(b, r1, r2, ClassId(2)); }, {"LoadPtr r2 Class(2)", "Make r1 r2"}},
      {"callr", [](auto& b) { emit_callr(b, r1, r2, FunctionId(4), r3); }, {"LoadPtr r2 Routine(4)", "CallR r1 r2 r3"}},
      {"jump", [](auto& b) { emit_jump(b, r2, LabelId(1)); }, {"LoadPtr r2 Label(1)", "Jump r2"}},
      {"jumpi", [](auto& b) { emit_jumpi(b, r1, r2, LabelId(1)); }, {"LoadPtr r2 Label(1)", "Jumpi r2 r1"}},
      {"jump if not",
       [](auto& b) { emit_jump_if_not(b, r1, r2, r3, LabelId(1)); },
       {"Not r1 r2", "LoadPtr r3 Label(1)", "Jumpi r3 r1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows share one fixture, so what the previous row appended has to go before the
    // comparison.
    function.instructions.clear();
    run(c.emit);
    EXPECT_EQ(shapes(), c.appended);
  }
}

// Every register id comes from the module: one the table never made is a
// bug of the compiler and aborts, naming the first missing in operand order.
using EmittersDeathTest = Emitters;
TEST_F(EmittersDeathTest, AMissingRegisterAborts) {
  // A second unknown id shows which lookup comes first: rows that use both 98 and 99 must die
  // naming 99. In the callr row 99 is the output and 98 the input.
  const RegisterId other_missing(98);
  const std::pair<const char*, Emit> cases[] = {
      {"add, second before third", [&](auto& b) { emit<InstructionKind::Add>(b, r1, missing, other_missing); }},
      {"setfld, after the slot", [](auto& b) { emit<InstructionKind::Setfld>(b, r1, 0, missing); }},
      {"const, target after its pointer", [](auto& b) { emit_const(b, missing, r2, 0); }},
      {"callr, outputs before inputs", [&](auto& b) { emit_callr(b, missing, r2, FunctionId(0), other_missing); }},
      {"jump if not, pointer", [](auto& b) { emit_jump_if_not(b, r1, r2, missing, LabelId(0)); }},
  };
  for (const auto& [name, emit] : cases) {
    SCOPED_TRACE(name);
    // The statement runs in a child process, so the fixture here is unchanged for the next row.
    // The parentheses are escaped because the text is matched as a regular expression.
    EXPECT_DEATH(run(emit), "RegisterId\\(99\\) was never made");
  }
}

TEST_F(Emitters, OperandsNameTheRegisterAndKeepItsTypeKindAsEmitted) {
  run([](auto& b) { emit<InstructionKind::Add>(b, r1, r1, r1); });
  ASSERT_EQ(function.instructions.size(), 1u);
  // U64 is the type that SetUp gave register 1, so the operand must have picked up the kind from
  // the table.
  const RegisterOperand emitted(r1, TK::U64);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(function.instructions[0].reg(i), emitted);

  // A later change of the register's type reaches no appended operand, and
  // changing one operand leaves the others as they were.
  registers.find(r1)->ty = CodegenType::map(T(TK::U64), T(TK::String));
  function.instructions[0].reg(0).set_id(RegisterId(3));
  EXPECT_EQ(function.instructions[0].reg(1), emitted);
  EXPECT_EQ(function.instructions[0].reg(2), emitted);
}

// Emitters check existence only: no type rule is theirs.
TEST_F(Emitters, AcceptRegistersOfAnyType) {
  add(RegisterId(5), T(TK::String));
  add(RegisterId(6), T(TK::Bool));
  run([](auto& b) { emit_jumpi(b, RegisterId(5), r2, LabelId(0)); });
  run([](auto& b) { emit_jumpi(b, RegisterId(6), r2, LabelId(0)); });
  EXPECT_EQ(shapes(), (std::vector<std::string>{"LoadPtr r2 Label(0)", "Jumpi r2 r5", "LoadPtr r2 Label(0)",
                                                "Jumpi r2 r6"}));
}

class EmitterTrace : public Emitters {
 protected:
  // Puts the filter back to errors, so that a trace filter set in one test does not reach the
  // tests after it.
  void TearDown() override { support::logging::SetFilter(support::logging::ParseFilter("error")); }

  // What the emitter writes to standard error at a filter.
  std::string logged(const char* filter, const Emit& emit) {
    // The filter is set before the capture starts and the capture is closed right after the
    // emitter, so the text returned belongs to that one call.
    support::logging::SetFilter(support::logging::ParseFilter(filter));
    ::testing::internal::CaptureStderr();
    run(emit);
    return ::testing::internal::GetCapturedStderr();
  }

  static constexpr const char* kTrace = "volm_codegen::function::builder=trace";
};

using EmitterTraceDeathTest = EmitterTrace;
// Calls the emitter first while the target register is missing. The trace line must still come out
// ahead of the abort message, which proves it is written before the lookup.
TEST_F(EmitterTraceDeathTest, MakeSequencesTraceBeforeTheirLookups) {
  const RegisterId pointer(5), target(6);
  // Register 5 is added and 6 is left out for now, so the pointer exists and the target is the one
  // to fail.
  add(pointer, T(TK::Ptr));
  // The record's message, after "[<time> TRACE <target>] ".
  const auto line = [](const std::string& log) {
    const std::string prefix = "TRACE volm_codegen::function::builder] ";
    const auto at = log.find(prefix);
    // Without the expected prefix the whole log is returned, so a failed comparison shows what was
    // really written.
    return at == std::string::npos ? log : log.substr(at + prefix.size());
  };
  // The filter is set directly, not through logged(), because EXPECT_DEATH collects the child's
  // standard error itself.
  support::logging::SetFilter(support::logging::ParseFilter(kTrace));
  EXPECT_DEATH(run([&](auto& b) { emit_make_typedef(b, target, pointer, TypedefId(3)); }),
               "Typedef TypedefId\\(3\\) MAKE to RegisterId\\(6\\), reg type RegisterId\\(5\\)\n.*"
               "RegisterId\\(6\\) was never made");

  add(target, T(TK::U64));
  EXPECT_EQ(line(logged(kTrace, [&](auto& b) { emit_make_typedef(b, target, pointer, TypedefId(3)); })),
            "Typedef TypedefId(3) MAKE to RegisterId(6), reg type RegisterId(5)\n");
  // The third register, r1, is an operand of Vmake but does not appear in the trace text.
  EXPECT_EQ(line(logged(kTrace, [&](auto& b) { emit_vmake_typedef(b, target, pointer, r1, TypedefId(3)); })),
            "Typedef TypedefId(3) VMAKE to RegisterId(6), reg type RegisterId(5)\n");
  // A class is traced by its bare number, 2, while a typedef appears in debug form as
  // TypedefId(3).
  EXPECT_EQ(line(logged(kTrace, [&](auto& b) { emit_make_class(b, target, pointer, ClassId(2)); })),
            "Class 2 MAKE to RegisterId(6), reg type RegisterId(5)\n");
}

// Debug for the builder's own target and a general info filter both hold the trace lines back.
TEST_F(EmitterTrace, NothingIsWrittenBelowTrace) {
  EXPECT_EQ(
      logged("volm_codegen::function::builder=debug", [](auto& b) { emit_make_typedef(b, r1, r2, TypedefId(3)); }), "");
  EXPECT_EQ(logged("info", [](auto& b) { emit_make_class(b, r1, r2, ClassId(2)); }), "");
  // The other emitters never log.
  EXPECT_EQ(logged("trace",
                   [](auto& b) {
                     // Here the filter lets trace through for every target, so the empty output
                     // comes from the emitters and not from the filter.
                     emit_const(b, r1, r2, 0);
                     emit_jump_if_not(b, r1, r2, r3, LabelId(0));
                   }),
            "");
}

}  // namespace
}  // namespace codegen
