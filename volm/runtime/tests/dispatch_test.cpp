// Special-method dispatch, the builtin set and the handlers that call
// methods (JUMPI, THROW, REVERT).
#include <gtest/gtest.h>

#include "volm/datatypes/named.h"
#include "volm/runtime/handlers.h"
#include "volm/runtime/testing/scope_fixture.h"
#include "volm/values/address.h"
#include "volm/values/class.h"
#include "volm/values/context.h"
#include "volm/values/int256.h"
#include "volm/values/string.h"

namespace volm::runtime {
namespace {

using datatypes::PrimitiveCode;
using datatypes::PrimitiveType;
using opcode::MethodCode;
using opcode::OpCode;
using testing::Code;
using testing::StubEngine;

// A compiled method of `type` whose output 0 is computed by `body`, which
// finds the receiver in register 1.
RoutineMethod compiledMethod(const datatypes::DatatypePtr& type, MethodCode code, std::string name,
                             const datatypes::DatatypePtr& out,
                             std::vector<std::pair<OpCode, std::vector<std::uint8_t>>> body) {
  RoutineMethod m;
  // The method takes one input, the receiver, and gives one output. `out` is only the declared
  // type: nothing here compares it with what the body really leaves.
  m.fields.Inputs = testing::Fields({{"self", type}});
  m.fields.Outputs = testing::Fields({{"result", out}});
  m.name = std::move(name);
  // Each method made here gets the point 0x40, which the Ledger class below declares for its
  // __throw__. The stub engine's `methods` map is keyed by type name and method code instead.
  m.point = 0x40;
  m.code = code;
  m.datatype = type;
  // OBTAIN loads input 0 into register 1 ahead of the body. The results of New are dereferenced
  // unchecked, so callers must pass operand bytes that fit their opcode.
  std::vector<Instruction> list{*Instruction::New(OpCode::OBTAIN, std::vector<std::uint8_t>{1, 0})};
  for (const auto& [op, args] : body) list.push_back(*Instruction::New(op, args));
  // YIELD gives register 2 as output 0, so the body has to leave its result there. Other registers
  // are free for scratch values, as the __throw__ body below does with register 3.
  list.push_back(*Instruction::New(OpCode::YIELD, std::vector<std::uint8_t>{2, 0}));
  m.instructs = Instructions(std::move(list));
  return m;
}

using Fixture = testing::ScopeFixture;

TEST(BuiltinSetTest, MethodsOfPrimitivesAndClasses) {
  const BuiltinSet& set = StubEngine::DefaultBuiltins();
  const auto& boolean = *PrimitiveType(PrimitiveCode::Bool);
  const BuiltinMethod* truth = set.LookupMethod(boolean, MethodCode::Bool);
  ASSERT_NE(truth, nullptr);
  EXPECT_EQ(truth->Name(), "__bool__");
  // The point of this builtin method is its method code, 7, which appears again as [0x7] in the
  // traces below.
  EXPECT_EQ(truth->Point(), 7u);
  EXPECT_EQ(truth->Datatype()->String(), "bool");
  // Type and code are looked up together: __lt__ exists for u64 but not for bool, and a miss is a
  // null pointer rather than an error.
  EXPECT_EQ(set.LookupMethod(boolean, MethodCode::Lt), nullptr);
  EXPECT_NE(set.LookupMethod(*PrimitiveType(PrimitiveCode::U64), MethodCode::Lt), nullptr);

  // Every method of every table, made once for the whole program.
  const BuiltinSet other = NewBuiltinSet();
  // The context values are default-made just to ask for their type. The tables are kept by
  // address, so they must outlive this array.
  const std::pair<datatypes::DatatypePtr, const values::MethodTable*> owners[] = {
      {PrimitiveType(PrimitiveCode::Bool), &values::BoolMethods()},
      {PrimitiveType(PrimitiveCode::Bytes), &values::BytesMethods()},
      {PrimitiveType(PrimitiveCode::String), &values::StringMethods()},
      {PrimitiveType(PrimitiveCode::Address), &values::AddressMethods()},
      {PrimitiveType(PrimitiveCode::U64), &values::U64Methods()},
      {PrimitiveType(PrimitiveCode::I64), &values::I64Methods()},
      {PrimitiveType(PrimitiveCode::U256), &values::U256Methods()},
      {PrimitiveType(PrimitiveCode::I256), &values::I256Methods()},
      {values::Environment().Type(), &values::EnvironmentMethods()},
      {values::Interaction().Type(), &values::InteractionMethods()},
      {values::LogicContext().Type(), &values::LogicContextMethods()},
      {values::ParticipantContext().Type(), &values::ParticipantContextMethods()},
  };
  for (const auto& [type, table] : owners) {
    for (const values::ValueMethod& m : table->Methods()) {
      const BuiltinMethod* found = set.LookupMethod(*type, m.code);
      // A miss has to stop the test, because the checks after it dereference the pointer.
      ASSERT_NE(found, nullptr) << type->String() << " " << m.name;
      EXPECT_EQ(found->Name(), m.name);
      EXPECT_EQ(found->Cost(), m.cost);
      EXPECT_EQ(found->FrameScope(), type->String());
      EXPECT_EQ(found->Callfields().Inputs.String(), table->Fields(m).Inputs.String()) << m.name;
      EXPECT_EQ(found->Callfields().Outputs.String(), table->Fields(m).Outputs.String()) << m.name;
      // This compares pointers, not contents: a set made separately must return the very same
      // method object.
      EXPECT_EQ(other.LookupMethod(*type, m.code), found) << m.name;
    }
  }
  for (PrimitiveCode code : {PrimitiveCode::Null, PrimitiveCode::Ptr, PrimitiveCode::Cargs}) {
    EXPECT_EQ(set.LookupMethod(*PrimitiveType(code), MethodCode::Bool), nullptr);
  }
  // Neither being a collection nor having u64 elements gives a varray an entry in the set.
  // Environment does have a table, but __bool__ is not in it.
  EXPECT_EQ(set.LookupMethod(*datatypes::NewVarray(PrimitiveType(PrimitiveCode::U64)), MethodCode::Len), nullptr);
  EXPECT_EQ(set.LookupMethod(*values::Environment().Type(), MethodCode::Bool), nullptr);
  EXPECT_EQ(set.LookupBuiltin(0), nullptr);  // no library given
}

TEST(DispatchTest, TypedSpecialMethodsOfBuiltins) {
  Fixture f;
  auto yes = f.scope.CallSpecial<bool>(MethodCode::Bool, values::Bool(true));
  ASSERT_TRUE(yes.has_value());
  EXPECT_TRUE(*yes);
  auto below = f.scope.CallSpecial<bool>(MethodCode::Lt, values::U64(2), values::U64(3));
  ASSERT_TRUE(below.has_value());
  EXPECT_TRUE(*below);
  auto text = f.scope.CallSpecial<std::string>(MethodCode::Str, values::I64(-4));
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, "-4");
  // The join is read as a plain Register, and its type is checked at run time, where the calls
  // above convert the output to a C++ type.
  auto joined = f.scope.CallSpecial<Register>(MethodCode::Join, values::U64(2), values::U64(3));
  ASSERT_TRUE(joined.has_value());
  EXPECT_EQ(joined->Type()->String(), "u64");
  // Each is a full method call through the engine, at the method's cost.
  EXPECT_EQ(f.engine.runs, 4);
  // The sum is 50: 10 each for the first three calls and 20 for the join. The depth of 1 below
  // shows that each call popped its frame and left the root.
  EXPECT_EQ(f.engine.Consumed(), 10u + 10 + 10 + 20);
  EXPECT_EQ(f.engine.stack.Depth(), 1u);
}

TEST(DispatchTest, MissingMethodsAndReceivers) {
  Fixture f;
  // Register 0 holds the receiver whose type selects the method, so an empty set fails before a
  // method can be chosen. With no method frame pushed, the trace has the root alone.
  auto noReceiver = f.scope.CallMethod(MethodCode::Bool, RegisterSet{});
  ASSERT_FALSE(noReceiver.has_value());
  EXPECT_EQ(noReceiver.error().Class(), "builtin.CallError");
  EXPECT_EQ(noReceiver.error().Error(), "missing method register");
  EXPECT_EQ(noReceiver.error().Trace(), std::vector<std::string>{"runtime.root()"});

  struct Case {
    Register value;
    MethodCode code;
    std::string message;
  };
  const Case cases[] = {
      {values::Bool(true), MethodCode::Lt, "bool does not implement __lt__"},
      {Register(), MethodCode::Bool, "null does not implement __bool__"},
      {values::Pointer(3), MethodCode::Str, "ptr does not implement __str__"},
      {values::U64(1), static_cast<MethodCode>(0x20), "u64 does not implement method(0x20)"},
  };
  for (const Case& c : cases) {
    RegisterSet in;
    // An absent register becomes an explicit null value, so this case tests null as a receiver,
    // not the missing receiver from above. Register 1 is filled too, because __lt__ takes a second
    // operand.
    in.Set(0, c.value.IsAbsent() ? Register(values::Null{}) : c.value);
    in.Set(1, c.value.IsAbsent() ? Register(values::Null{}) : c.value);
    auto out = f.scope.CallMethod(c.code, in);
    ASSERT_FALSE(out.has_value());
    EXPECT_EQ(out.error().Class(), "builtin.NotImplementedError");
    EXPECT_EQ(out.error().Error(), c.message);
  }
  // A failed lookup costs nothing, since the charge belongs to the method that would have run.
  EXPECT_EQ(f.engine.Consumed(), 0u);
}

// Another number of arguments or another result type than the method's
// rule gives is a fault of the caller.
TEST(DispatchTest, SpecialCallsAgainstTheRuleAbort) {
  Fixture f;
  // EXPECT_DEATH runs the call in a child process, so the abort does not end the test program.
  // Here __bool__ gets two arguments where its rule has one.
  EXPECT_DEATH((void)f.scope.CallSpecial<bool>(MethodCode::Bool, values::U64(1), values::U64(1)),
               "CallSpecial used against the method's rule");
  // The argument count is right this time, but __bool__ gives a bool and the caller asks for a
  // string.
  EXPECT_DEATH((void)f.scope.CallSpecial<std::string>(MethodCode::Bool, values::U64(1)),
               "CallSpecial used against the method's rule");
}

// A compiled special method whose output 0 has the wrong type (possible
// only in a hand-made logic file) raises instead of being read as the
// wanted type.
TEST(DispatchTest, WrongOutputTypeOfACompiledMethodRaises) {
  Fixture f;
  const auto& ptr = PrimitiveType(PrimitiveCode::Ptr);
  // The key is the type name and method code 7, __bool__. The body loads pointer 1 into register
  // 2, which agrees with the declared ptr output, so the mismatch shows only when CallSpecial
  // wants a bool.
  f.engine.methods[{"u256", 7}] =
      compiledMethod(PrimitiveType(PrimitiveCode::U256), MethodCode::Bool, "__bool__", ptr, {{OpCode::LDPTR1, {2, 1}}});
  auto out = f.scope.CallSpecial<bool>(MethodCode::Bool, Register(values::NewU256(values::Uint256(1))));
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error().Class(), "builtin.TypeError");
  EXPECT_EQ(out.error().Error(), "invalid output of __bool__: not a bool");
}

TEST(BuiltinMethodTest, UnpaidCostLeavesFuelAndDoesNotRun) {
  Fixture f(5);  // __bool__ of bool costs 10
  auto out = f.scope.CallSpecial<bool>(MethodCode::Bool, values::Bool(true));
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error().Class(), "builtin.FuelError");
  EXPECT_EQ(out.error().Error(), "fuel exhausted");
  // The method's own frame is in the trace, so it was pushed before the charge was tried. The
  // refused charge takes none of the 5 units, and the frame is popped again on the way out.
  EXPECT_EQ(out.error().Trace(), (std::vector<std::string>{"runtime.root()", "bool.__bool__() [0x7]"}));
  EXPECT_EQ(f.engine.Consumed(), 0u);
  EXPECT_EQ(f.engine.stack.Depth(), 1u);
}

TEST(BuiltinMethodTest, SpecialMethodCallsAtTheDepthLimit) {
  Fixture f;
  // The root frame is already there, so 1023 pushes bring the stack to 1024, the deepest it may
  // get. One more call has no room.
  for (int i = 1; i < 1024; ++i) ASSERT_TRUE(f.engine.stack.Push(Callframe("routine", "f", i)));
  for (const Register& v : {Register(values::Bool(true)), Register(values::U64(1)), Register(values::I64(-1))}) {
    auto out = f.scope.CallSpecial<bool>(MethodCode::Bool, v);
    ASSERT_FALSE(out.has_value());
    EXPECT_EQ(out.error().Class(), "builtin.RuntimeError");
    EXPECT_EQ(out.error().Error(), "max call depth reached");
    // There is one entry for each frame on the stack and none for the refused method, unlike the
    // fuel failure above, where the method's frame was in place.
    EXPECT_EQ(out.error().Trace().size(), 1024u);
  }
  auto cmp = f.scope.CallSpecial<bool>(MethodCode::Lt, values::U64(1), values::U64(2));
  ASSERT_FALSE(cmp.has_value());
  EXPECT_EQ(cmp.error().Error(), "max call depth reached");
  // The depth is checked before the cost is charged, so refused calls leave the fuel whole.
  EXPECT_EQ(f.engine.Consumed(), 0u);
  EXPECT_EQ(f.engine.stack.Depth(), 1024u);
}

// The runner is a plain function with no state of its own, so it counts here. A test must reset
// the counter before relying on it.
int libraryRuns = 0;

Expected<RegisterSet> countingRunner(InterpreterEngine&, const RegisterSet& in) {
  ++libraryRuns;
  RegisterSet out;
  out.Set(0, in.Get(0));
  return out;
}

TEST(BuiltinTest, ExecuteChargesFirstThenRuns) {
  std::vector<Builtin> library;
  // The builtin has pointer 0 and cost 50. Lookup below goes by that pointer, and a pointer
  // without a builtin, such as 4, gives null.
  library.emplace_back("SHA256", 0, 50, datatypes::CallFields{}, countingRunner);
  const BuiltinSet set = NewBuiltinSet(std::move(library));
  const Builtin* sha = set.LookupBuiltin(0);
  ASSERT_NE(sha, nullptr);
  EXPECT_EQ(set.LookupBuiltin(4), nullptr);

  libraryRuns = 0;
  // One unit short of the cost: the runner must not be entered and the 49 units must stay unspent.
  StubEngine poor(49, &set);
  auto refused = sha->Execute(poor, {});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().Trace().back(), "builtin.SHA256() [0x0]");
  EXPECT_EQ(libraryRuns, 0);
  EXPECT_EQ(poor.Consumed(), 0u);

  // Exactly the cost is enough. Input 0 comes back as output 0, which shows that the runner got
  // the caller's registers.
  StubEngine rich(50, &set);
  RegisterSet in;
  in.Set(0, values::U64(8));
  auto out = sha->Execute(rich, in);
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(out->Get(0).AsU64().Value(), 8u);
  EXPECT_EQ(libraryRuns, 1);
  EXPECT_EQ(rich.Consumed(), 50u);
  EXPECT_EQ(rich.stack.Depth(), 1u);
}

TEST(JumpiTest, ChargesTheTruthMethodAndTheJump) {
  struct Case {
    bool cond;
    std::uint64_t consumed;
    bool jumped;
  };
  // Two LDPTR1 10 each, OBTAIN 5, __bool__ 10, then JUMPI 0 and YIELD 5, or
  // JUMPI 10; DEST 1.
  for (const Case& c : {Case{false, 20 + 5 + 10 + 0 + 5 + 1, false}, Case{true, 20 + 5 + 10 + 10 + 1, true}}) {
    StubEngine engine;
    RegisterSet inputs;
    inputs.Set(0, values::Bool(c.cond));
    // 0: r2 := ptr 5; 1: r1 := input 0 ... JUMPI r2 r1 at line 3; line 4 YIELD; line 5 DEST
    auto out = RunInstructions(engine,
                               Code({{OpCode::LDPTR1, {2, 5}},
                                     {OpCode::OBTAIN, {1, 0}},
                                     {OpCode::LDPTR1, {3, 9}},
                                     {OpCode::JUMPI, {2, 1}},
                                     {OpCode::YIELD, {3, 0}},
                                     {OpCode::DEST, {}}}),
                               inputs);
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(out->Has(0), !c.jumped);
    EXPECT_EQ(engine.Consumed(), c.consumed) << c.cond;
  }
}

// The truth value of an inline condition is taken in place only when the
// call could not fail; at the depth limit and when the fuel pays __bool__
// but not the jump, JUMPI fails as the full call and its own charge do.
TEST(JumpiTest, LimitsOfTheInPlaceTruthValue) {
  const Instructions code = Code({{OpCode::LDPTR1, {2, 3}},
                                  {OpCode::OBTAIN, {1, 0}},
                                  {OpCode::JUMPI, {2, 1}},
                                  {OpCode::DEST, {}}});
  RegisterSet inputs;
  inputs.Set(0, values::U64(5));

  StubEngine deep;
  // The last frame pushed has point 1023, which is the 0x3ff in the trace. Only the 15 units ahead
  // of the JUMPI are spent, as the call to __bool__ is refused before its charge.
  for (int i = 1; i < 1024; ++i) ASSERT_TRUE(deep.stack.Push(Callframe("routine", "f", i)));
  auto refused = RunInstructions(deep, code, inputs);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().Error(), "max call depth reached");
  EXPECT_EQ(refused.error().Trace().back(), "routine.f() [0x3ff] ... [0x2: JUMPI 0x2 0x1]");
  EXPECT_EQ(deep.Consumed(), 15u);

  StubEngine poor(15 + 10 + 5);  // __bool__ is paid, the jump is not
  auto starved = RunInstructions(poor, code, inputs);
  ASSERT_FALSE(starved.has_value());
  EXPECT_EQ(starved.error().Error(), "fuel exhausted");
  // By now __bool__ has finished, so the trace ends at the JUMPI with no method frame. Of 30 units
  // 25 are spent; the remaining 5 cannot pay the jump's 10 and are left.
  EXPECT_EQ(starved.error().Trace(), std::vector<std::string>{"runtime.root() ... [0x2: JUMPI 0x2 0x1]"});
  EXPECT_EQ(poor.Consumed(), 25u);

  StubEngine enough(15 + 10 + 10 + 1);
  auto out = RunInstructions(enough, code, inputs);
  ASSERT_TRUE(out.has_value()) << out.error().Error();
  EXPECT_EQ(enough.Consumed(), 36u);
  EXPECT_EQ(enough.stack.Depth(), 1u);
}

TEST(JumpiTest, ConditionWithoutTruthValuePassesTheExceptionOn) {
  StubEngine engine;
  // Register 7 is never written and reads as null, which has no __bool__. Only the LDPTR1 is
  // charged.
  auto out = RunInstructions(engine, Code({{OpCode::LDPTR1, {2, 0}}, {OpCode::JUMPI, {2, 7}}}), {});
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error().Error(), "null does not implement __bool__");
  EXPECT_EQ(out.error().Trace(), std::vector<std::string>{"runtime.root() ... [0x1: JUMPI 0x2 0x7]"});
  EXPECT_EQ(engine.Consumed(), 10u);

  StubEngine noPtr;
  RegisterSet inputs;
  inputs.Set(0, values::Bool(true));
  // Register 2 is empty this time. The total of 15 shows the order inside JUMPI: the truth value
  // is computed and paid first, and the pointer is checked after it.
  auto bad = RunInstructions(noPtr, Code({{OpCode::OBTAIN, {1, 0}}, {OpCode::JUMPI, {2, 1}}}), inputs);
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().Error(), "not a pointer: $2");
  EXPECT_EQ(noPtr.Consumed(), 5u + 10);  // OBTAIN and __bool__; JUMPI charges 0
}

TEST(ThrowTest, ValueDescribesTheException) {
  // The class has no fields, only a __throw__ method. The type name of the thrown value becomes
  // the class of the exception, hence "Ledger" below.
  const auto ledger = datatypes::NewClass("Ledger", nullptr, {{MethodCode::Throw, 0x40}});
  for (const auto& [op, revert] : {std::pair{OpCode::THROW, false}, std::pair{OpCode::REVERT, true}}) {
    StubEngine engine;
    // __throw__ gives the text of constant 3.
    engine.constants[3] = Constant{PrimitiveCode::String, values::NewString("overdrawn")->Data()};
    // LDPTR1 puts pointer 3 into register 3, then CONST loads the constant which that register
    // points to into register 2, where the closing YIELD expects it.
    engine.methods[{"Ledger", 1}] =
        compiledMethod(ledger, MethodCode::Throw, "__throw__", PrimitiveType(PrimitiveCode::String),
                       {{OpCode::LDPTR1, {3, 3}}, {OpCode::CONST, {2, 3}}});
    RegisterSet inputs;
    inputs.Set(0, Register(values::NewClass(ledger).value()));
    // A named routine is executed here instead of bare instructions, so the trace gets a routine
    // frame under the root. __throw__ has returned before the exception is raised and leaves no
    // entry.
    Routine r;
    r.name = "Fail";
    r.point = 2;
    r.instructs = Code({{OpCode::OBTAIN, {1, 0}}, {op, {1}}});
    auto out = r.Execute(engine, inputs);
    ASSERT_FALSE(out.has_value());
    EXPECT_EQ(out.error().Class(), "Ledger");
    EXPECT_EQ(out.error().Error(), "overdrawn");
    EXPECT_EQ(out.error().Revert(), revert);
    const std::string line = "routine.Fail() [0x2] ... [0x1: " + opcode::String(op) + " 0x1]";
    EXPECT_EQ(out.error().Trace(), (std::vector<std::string>{"runtime.root()", line}));
    // OBTAIN 5; the method's OBTAIN 5, LDPTR1 10, CONST 20, YIELD 5; the raise 10.
    EXPECT_EQ(engine.Consumed(), 5u + 40 + 10);
  }

  StubEngine engine;
  // Register 1 is empty and reads as null. The lookup of __throw__ fails before THROW charges its
  // own 10, so nothing is consumed.
  auto out = RunInstructions(engine, Code({{OpCode::THROW, {1}}}), {});
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error().Error(), "null does not implement __throw__");
  EXPECT_EQ(engine.Consumed(), 0u);
}

}  // namespace
}  // namespace volm::runtime
