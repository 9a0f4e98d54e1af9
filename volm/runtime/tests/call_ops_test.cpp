// CARGS, CALLB, CALLR and CALLM: calls with a call-argument value.
#include <gtest/gtest.h>

#include "volm/runtime/handlers.h"
#include "volm/runtime/testing/scope_fixture.h"
#include "volm/values/class.h"

namespace volm::runtime {
namespace {

using datatypes::PrimitiveCode;
using datatypes::PrimitiveType;
using opcode::OpCode;
using testing::Code;
using testing::StubEngine;

// A local routine at pointer 7 that adds one to its u64 input.
Routine increment() {
  Routine r;
  // CALLR checks the call's arguments against these declared types before Inc runs; the wrong
  // input case further down relies on that.
  r.fields.Inputs = testing::Fields({{"x", PrimitiveType(PrimitiveCode::U64)}});
  r.fields.Outputs = testing::Fields({{"y", PrimitiveType(PrimitiveCode::U64)}});
  r.name = "Inc";
  // The point has to agree with the key used in engine.routines and with the 7 that caller()
  // loads; the trace prints it as [0x7].
  r.point = 7;
  // Reads input 0 into $1, raises it in place and gives it back as output 0. INCR raises an
  // exception on the highest u64, and YIELD is then not reached.
  r.instructs = Code({{OpCode::OBTAIN, {1, 0}}, {OpCode::INCR, {1}}, {OpCode::YIELD, {1, 0}}});
  return r;
}

// The caller: $1 := ptr 7, $2 := cargs {0: the input}, $3 := the call's
// outputs, yielded as output 0.
Routine caller(OpCode call) {
  Routine r;
  r.name = "Main";
  r.point = 1;
  // The call's operands are the output register, the pointer register and the cargs register.
  // CARGS has to come before SETFLD, which writes into the value in $2. The call stands at index
  // 4, the 0x4 in the expected traces, so an instruction added before it changes those.
  r.instructs = Code({{OpCode::LDPTR1, {1, 7}},
                      {OpCode::CARGS, {2}},
                      {OpCode::OBTAIN, {4, 0}},
                      {OpCode::SETFLD, {2, 0, 4}},
                      {call, {3, 1, 2}},
                      {OpCode::YIELD, {3, 0}}});
  return r;
}

Expected<RegisterSet> runMain(StubEngine& engine, const Routine& main, Register input) {
  RegisterSet in;
  in.Set(0, std::move(input));
  return main.Execute(engine, in);
}

// Null when output 0 holds another kind of value. The pointer does not own what it points at, so
// keep the register set alive while using it.
const values::Callargs* callargs(const RegisterSet& out) { return out.Get(0).As<values::Callargs>(); }

TEST(CallrTest, CallsALocalRoutine) {
  StubEngine engine;
  engine.routines[7] = increment();
  auto out = runMain(engine, caller(OpCode::CALLR), values::U64(41));
  ASSERT_TRUE(out.has_value()) << out.error().Error();
  const auto* result = callargs(*out);
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->Registers().Get(0).AsU64().Value(), 42u);
  // Main: LDPTR1 10, CARGS 5, OBTAIN 5, SETFLD 20, CALLR 30, YIELD 5;
  // Inc: OBTAIN 5, INCR 10, YIELD 5.
  EXPECT_EQ(engine.Consumed(), 75u + 20);
  // One frame is left, the root; Main's and Inc's were popped on return.
  EXPECT_EQ(engine.stack.Depth(), 1u);
}

TEST(CallrTest, CalleeExceptionEndsTheCallerWithBothFrames) {
  StubEngine engine;
  engine.routines[7] = increment();
  auto out = runMain(engine, caller(OpCode::CALLR), values::U64(~std::uint64_t{0}));
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error().Error(), "increment overflow");
  // Outermost frame first. The numbers after the dots are instruction indexes: CALLR is the fifth
  // instruction of Main (0x4) and INCR the second of Inc (0x1). The root carries no mark, as Main
  // is executed directly and not by an instruction.
  EXPECT_EQ(out.error().Trace(), (std::vector<std::string>{"runtime.root()",
                                                           "routine.Main() [0x1] ... [0x4: CALLR 0x3 0x1 0x2]",
                                                           "routine.Inc() [0x7] ... [0x1: INCR 0x1]"}));
  // The callee's OBTAIN and failed INCR (charged in full), then CALLR's 30.
  EXPECT_EQ(engine.Consumed(), 40u + 15 + 30);
}

TEST(CallrTest, Refusals) {
  struct Case {
    std::string name;
    std::function<void(StubEngine&)> setup;
    Register input;
    std::string cls;
    std::string message;
  };
  const Case cases[] = {
      {"missing routine", [](StubEngine&) {}, values::U64(1), "builtin.ReferenceError",
       "routine 0x7 not found: could not find element at 0x7"},
      {"endpoint",
       [](StubEngine& e) {
         e.routines[7] = increment();
         e.routines[7].endpoint = true;
       },
       values::U64(1), "builtin.CallError", "cannot call an endpoint routine"},
      {"wrong input", [](StubEngine& e) { e.routines[7] = increment(); }, values::I64(1), "builtin.CallError",
       "invalid inputs: type mismatch for field &0 'x'. expected: u64. got: i64"},
  };
  for (const Case& c : cases) {
    StubEngine engine;
    c.setup(engine);
    auto out = runMain(engine, caller(OpCode::CALLR), c.input);
    ASSERT_FALSE(out.has_value()) << c.name;
    EXPECT_EQ(out.error().Class(), c.cls) << c.name;
    EXPECT_EQ(out.error().Error(), c.message) << c.name;
    // The refusal belongs to the caller: Inc has no line in the trace, unlike when the exception
    // starts inside it.
    EXPECT_EQ(out.error().Trace().back(), "routine.Main() [0x1] ... [0x4: CALLR 0x3 0x1 0x2]") << c.name;
  }
}

TEST(CallTest, ArgumentRegisterMustHoldCallargs) {
  for (OpCode call : {OpCode::CALLB, OpCode::CALLR, OpCode::CALLM}) {
    StubEngine engine;
    engine.routines[7] = increment();
    // $2 is left unwritten, so the call finds no cargs there. For CALLM the 1 is a method code and
    // not a register.
    std::vector<Instruction> list{*Instruction::New(OpCode::LDPTR1, std::vector<std::uint8_t>{1, 7}),
                                  *Instruction::New(call, std::vector<std::uint8_t>{3, 1, 2})};
    auto out = RunInstructions(engine, Instructions(std::move(list)), {});
    ASSERT_FALSE(out.has_value());
    if (call == OpCode::CALLB) {
      EXPECT_EQ(out.error().Error(), "builtin 0x7 not found");  // the pointer is looked at first
    } else {
      EXPECT_EQ(out.error().Error(), "not a cargs: $2");
    }
    // Just LDPTR1's 10: a call turned down at this stage is not charged, whereas one whose callee
    // raised still pays CALLR's 30.
    EXPECT_EQ(engine.Consumed(), 10u);
  }
}

Expected<RegisterSet> echo(InterpreterEngine&, const RegisterSet& in) {
  RegisterSet out;
  out.Set(0, in.Get(0));
  return out;
}

TEST(CallbTest, CallsALibraryBuiltin) {
  std::vector<Builtin> library;
  // The 1 is the pointer that LDPTR1 loads below, and the 50 is the builtin's own fuel, charged on
  // top of CALLB's 30.
  library.emplace_back("Echo", 1, 50,
                       datatypes::CallFields{testing::Fields({{"data", PrimitiveType(PrimitiveCode::U64)}}),
                                             testing::Fields({{"data", PrimitiveType(PrimitiveCode::U64)}})},
                       echo);
  const BuiltinSet set = NewBuiltinSet(std::move(library));
  StubEngine engine(1'000'000, &set);
  Routine main = caller(OpCode::CALLB);
  main.instructs = Code({{OpCode::LDPTR1, {1, 1}},
                         {OpCode::CARGS, {2}},
                         {OpCode::OBTAIN, {4, 0}},
                         {OpCode::SETFLD, {2, 0, 4}},
                         {OpCode::CALLB, {3, 1, 2}},
                         {OpCode::YIELD, {3, 0}}});
  auto out = runMain(engine, main, values::U64(5));
  ASSERT_TRUE(out.has_value()) << out.error().Error();
  EXPECT_EQ(callargs(*out)->Registers().Get(0).AsU64().Value(), 5u);
  EXPECT_EQ(engine.Consumed(), 75u + 50);

  main.instructs = Code({{OpCode::LDPTR1, {1, 4}}, {OpCode::CARGS, {2}}, {OpCode::CALLB, {3, 1, 2}}});
  // A new engine starts with nothing consumed, so the 15 below is LDPTR1's 10 and CARGS's 5; the
  // failed lookup adds nothing.
  StubEngine other(1'000'000, &set);
  auto missing = runMain(other, main, values::U64(5));
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().Class(), "builtin.ReferenceError");
  EXPECT_EQ(missing.error().Error(), "builtin 0x4 not found");
  EXPECT_EQ(other.Consumed(), 15u);
}

TEST(CallmTest, MethodOfTheReceiverInSlotZero) {
  StubEngine engine;
  Routine main;
  main.name = "Main";
  // __str__ (8) of the u64 input, then CALLM on an empty cargs.
  main.instructs = Code({{OpCode::CARGS, {2}},
                         {OpCode::OBTAIN, {4, 0}},
                         {OpCode::SETFLD, {2, 0, 4}},
                         {OpCode::CALLM, {3, 8, 2}},
                         {OpCode::YIELD, {3, 0}},
                         {OpCode::CARGS, {5}},
                         {OpCode::CALLM, {6, 8, 5}}});
  auto out = runMain(engine, main, values::U64(12));
  // The YIELD of the first result does not save the run: an exception after it replaces the
  // outputs.
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error().Class(), "builtin.CallError");
  EXPECT_EQ(out.error().Error(), "missing method register");
  EXPECT_EQ(out.error().Trace().back(), "routine.Main() [0x0] ... [0x6: CALLM 0x6 0x8 0x5]");

  Routine ok = main;
  ok.instructs = Code({{OpCode::CARGS, {2}},
                       {OpCode::OBTAIN, {4, 0}},
                       {OpCode::SETFLD, {2, 0, 4}},
                       {OpCode::CALLM, {3, 8, 2}},
                       {OpCode::YIELD, {3, 0}}});
  StubEngine e2;
  auto good = runMain(e2, ok, values::U64(12));
  ASSERT_TRUE(good.has_value()) << good.error().Error();
  EXPECT_EQ(callargs(*good)->Registers().Get(0).Type()->String(), "string");
}

// 1024 frames with the caller's: the call is refused, nothing of the callee
// runs, and the trace holds the 1024 frames.
TEST(CallrTest, MaxCallDepth) {
  StubEngine engine;
  engine.routines[7] = increment();
  // The root is already on the stack: 1 + 1022 pushed here makes 1023, Main's own frame is number
  // 1024, and Inc's would be number 1025.
  for (int i = 2; i < 1024; ++i) ASSERT_TRUE(engine.stack.Push(Callframe("routine", "f", i)));
  auto out = runMain(engine, caller(OpCode::CALLR), values::U64(1));
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error().Class(), "builtin.RuntimeError");
  EXPECT_EQ(out.error().Error(), "max call depth reached");
  ASSERT_EQ(out.error().Trace().size(), 1024u);
  EXPECT_EQ(out.error().Trace().back(), "routine.Main() [0x1] ... [0x4: CALLR 0x3 0x1 0x2]");
  // Main's first four instructions cost 10 + 5 + 5 + 20 = 40. CALLR's 30 is charged even though
  // the call is refused, and none of Inc's 20 is.
  EXPECT_EQ(engine.Consumed(), 40u + 30);
}

}  // namespace
}  // namespace volm::runtime
