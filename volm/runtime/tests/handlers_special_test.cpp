// Handlers that call special methods: JOIN, the comparisons, the truth,
// text, address and length conversions and the logical operators.
#include <gtest/gtest.h>

#include "volm/datatypes/named.h"
#include "volm/runtime/handlers.h"
#include "volm/runtime/testing/scope_fixture.h"
#include "volm/values/address.h"
#include "volm/values/class.h"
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

using Fixture = testing::ScopeFixture;
using testing::Fields;
using testing::Show;

Register u256(std::uint64_t v) { return values::NewU256(v); }
// Negating v in 256 bits gives the pattern of -v, so i256neg(1) is -1.
Register i256neg(std::uint64_t v) { return values::NewI256(values::Uint256(v).Negate()); }
// An address that differs from zero in its last byte at most, which is enough to tell the test
// addresses apart.
Register address(std::uint8_t last) {
  support::Bytes32 a{};
  a[31] = last;
  return values::NewAddress(a);
}

// Counter, a class with one u64 field "v", and compiled special methods for
// it whose bodies find self in $1 (and the other operand in $2).
struct Counter {
  // The objects and the compiled methods share this one datatype, so the type of self in a
  // method's inputs is that of the objects passed to it.
  datatypes::DatatypePtr type = datatypes::NewClass("Counter", *datatypes::NewFields({{"v", PrimitiveType(PrimitiveCode::U64)}}));

  Register make(std::uint64_t v) const {
    auto obj = values::NewClass(type).value();
    EXPECT_TRUE(obj->Set(0, values::U64(v)).has_value());
    return obj;
  }

  // Wraps an instruction list as a method. The inputs are self and, for two operands, other, both
  // of type Counter. The body must fetch them itself with OBTAIN from inputs 0 and 1.
  RoutineMethod method(MethodCode code, std::string name, int operands, const datatypes::DatatypePtr& out,
                       std::initializer_list<std::pair<OpCode, std::vector<std::uint8_t>>> body) const {
    RoutineMethod m;
    std::vector<datatypes::TypeField> in{{"self", type}};
    if (operands == 2) in.push_back({"other", type});
    m.fields.Inputs = Fields(std::move(in));
    m.fields.Outputs = Fields({{"result", out}});
    m.name = std::move(name);
    // This number appears in traces after the method's name, as [0x41] in
    // LogicCallsBothOperandsOfAClass.
    m.point = 0x41;
    m.code = code;
    m.datatype = type;
    m.instructs = Code(body);
    return m;
  }

  // __bool__: v - 1 != 0, so v = 1 is false, v = 2 true, and v = 0 raises
  // "decrement overflow". Costs 50: OBTAIN 5, GETFLD 10, DECR 10, BOOL 10
  // and u64's __bool__ 10, YIELD 5.
  void giveBool(StubEngine& engine) const {
    engine.methods[{"Counter", 7}] = method(MethodCode::Bool, "__bool__", 1, PrimitiveType(PrimitiveCode::Bool),
                                            {{OpCode::OBTAIN, {1, 0}},
                                             {OpCode::GETFLD, {3, 1, 0}},
                                             {OpCode::DECR, {3}},
                                             {OpCode::BOOL, {2, 3}},
                                             {OpCode::YIELD, {2, 0}}});
  }
};

TEST(CompareTest, ResultsAndCharges) {
  struct Case {
    InstructionFunc op;
    Register a, b;
    bool want;
  };
  // The row -5 < 3 would come out false if the i64 bits were compared as unsigned. Two equal
  // values are not less than one another.
  const Case cases[] = {
      {opLT, values::U64(2), values::U64(3), true},
      {opLT, values::U64(3), values::U64(3), false},
      {opGT, values::U64(4), values::U64(3), true},
      {opEQ, values::U64(3), values::U64(3), true},
      {opLT, values::I64(-5), values::I64(3), true},
      {opGT, values::I64(-5), values::I64(3), false},
      {opEQ, values::I64(-1), values::I64(1), false},
      {opEQ, values::Bool(true), values::Bool(true), true},
      {opEQ, values::Bool(true), values::Bool(false), false},
      {opLT, u256(1), u256(2), true},
      {opGT, i256neg(1), i256neg(2), true},
      {opEQ, address(1), address(1), true},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.scope.Write(1, c.a);
    f.scope.Write(2, c.b);
    const Continuity k = f.run(c.op, {3, 1, 2});
    const std::string label = Show(c.a) + " " + Show(c.b);
    ASSERT_EQ(k.mode(), ContinueMode::Ok) << label << ": " << k.exception().Error();
    ASSERT_EQ(f.scope.Read(3).GetTag(), Register::Tag::Bool) << label;
    EXPECT_EQ(f.scope.Read(3).AsBool().Value(), c.want) << label;
    // The cost has two parts in two places: the method's 10 is already charged to the engine when
    // the handler returns, and the instruction's 10 is reported in k for the loop to charge.
    EXPECT_EQ(f.engine.Consumed() + k.cost(), 20u) << label;  // the method's cost and the instruction's
    // The method's frame must be gone again, which leaves the root frame.
    EXPECT_EQ(f.engine.stack.Depth(), 1u);
  }
}

// bool, u64 and i64 answer in place; what that charges and gives must be
// what the full method call and the instruction charge and give.
TEST(CompareTest, InlineScalarsMatchTheFullCall) {
  const Register values[] = {values::Bool(false), values::Bool(true), values::U64(0),  values::U64(7),
                             values::I64(-7),     values::I64(0),     values::I64(7)};
  for (const Register& a : values) {
    for (const Register& b : values) {
      // Operands of different types are refused as not symmetric before any method is looked up,
      // so there is no full call to compare with.
      if (a.GetTag() != b.GetTag()) continue;
      for (auto [op, code] : {std::pair{&opLT, MethodCode::Lt}, std::pair{&opGT, MethodCode::Gt},
                              std::pair{&opEQ, MethodCode::Eq}}) {
        // Two separate engines, so that the charges of the inline path and of the full call can be
        // compared side by side.
        Fixture inl, full;
        inl.scope.Write(1, a);
        inl.scope.Write(2, b);
        const Continuity k = inl.run(op, {3, 1, 2});
        auto want = full.scope.CallSpecial<bool>(code, a, b);
        const std::string label = Show(a) + " " + opcode::String(code) + " " + Show(b);
        if (!want) {
          // This branch is reached by the ordering of bools, which bool does not implement.
          // Comparing whole exceptions checks more than the message.
          ASSERT_EQ(k.mode(), ContinueMode::Exception) << label;
          EXPECT_EQ(k.exception(), want.error()) << label;
          // On failure the instruction adds no charge of its own; on success, below, it adds 10 to
          // what the method cost.
          EXPECT_EQ(inl.engine.Consumed() + k.cost(), full.engine.Consumed()) << label;
        } else {
          ASSERT_EQ(k.mode(), ContinueMode::Ok) << label;
          EXPECT_EQ(inl.scope.Read(3).AsBool().Value(), *want) << label;
          EXPECT_EQ(inl.engine.Consumed() + k.cost(), full.engine.Consumed() + 10) << label;
        }
      }
    }
    // BOOL takes one operand, so it is checked once for each value, outside the pair loop.
    Fixture inl, full;
    inl.scope.Write(1, a);
    const Continuity k = inl.run(opBOOL, {3, 1});
    auto want = full.scope.CallSpecial<bool>(MethodCode::Bool, a);
    ASSERT_TRUE(want.has_value());
    EXPECT_EQ(inl.scope.Read(3).AsBool().Value(), *want) << Show(a);
    EXPECT_EQ(inl.engine.Consumed() + k.cost(), full.engine.Consumed() + 10) << Show(a);
  }
}

// The method's frame and charge apply to the inline path as well: a charge
// that cannot be paid raises from inside the method's frame, and a full
// stack refuses the method's frame.
TEST(CompareTest, MethodFrameAndChargeAreRefused) {
  Fixture poor(9);  // u64's __lt__ costs 10
  poor.scope.Write(1, values::U64(1));
  poor.scope.Write(2, values::U64(2));
  const Continuity k = poor.run(opLT, {3, 1, 2});
  ASSERT_EQ(k.mode(), ContinueMode::Exception);
  EXPECT_EQ(k.cost(), 0u);
  EXPECT_EQ(k.exception().Class(), "builtin.FuelError");
  EXPECT_EQ(k.exception().Error(), "fuel exhausted");
  // The second line shows that the method's frame was already on the stack when the charge failed.
  // A charge made before the frame was pushed would leave the root line alone.
  EXPECT_EQ(k.exception().Trace(), (std::vector<std::string>{"runtime.root()", "u64.__lt__() [0x4]"}));
  // A charge that fails takes nothing, so the 9 units are all still there.
  EXPECT_EQ(poor.engine.Consumed(), 0u);
  EXPECT_FALSE(poor.scope.memory.Has(3));

  // Enough for the method but not for the instruction too: the method
  // runs and is paid, then the instruction's charge fails.
  StubEngine engine(5 + 5 + 15);
  // The two OBTAINs take 10 and the method 10, which leaves 5 for an instruction that costs 10.
  RegisterSet inputs;
  inputs.Set(0, values::U64(1));
  auto out = RunInstructions(engine, Code({{OpCode::OBTAIN, {1, 0}}, {OpCode::OBTAIN, {2, 0}}, {OpCode::LT, {3, 1, 2}}}),
                             inputs);
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error().Class(), "builtin.FuelError");
  // The method has finished, so the trace names the LT instruction in the root frame and no longer
  // __lt__.
  EXPECT_EQ(out.error().Trace(), std::vector<std::string>{"runtime.root() ... [0x2: LT 0x3 0x1 0x2]"});
  EXPECT_EQ(engine.Consumed(), 5u + 5 + 10);

  // One free place is enough for the method's frame.
  Fixture edge;
  while (edge.engine.stack.Depth() < Callstack::kMaxDepth - 1) edge.engine.stack.Push(Callframe("routine", "R", 1));
  edge.scope.Write(1, values::U64(1));
  // One register serves as both operands, and a value is not less than itself, so the answer is
  // false. Afterwards the depth must be what it was before the call.
  const Continuity fits = edge.run(opLT, {3, 1, 1});
  ASSERT_EQ(fits.mode(), ContinueMode::Ok);
  EXPECT_FALSE(edge.scope.Read(3).AsBool().Value());
  EXPECT_EQ(edge.engine.stack.Depth(), Callstack::kMaxDepth - 1);

  Fixture deep;
  while (deep.engine.stack.Depth() < Callstack::kMaxDepth) deep.engine.stack.Push(Callframe("routine", "R", 1));
  deep.scope.Write(1, values::Bool(true));
  // AND and NOT reach the method through __bool__, so they must respect the depth limit as the
  // comparisons do, even for a bool that is answered in place.
  for (auto [op, args] : {std::pair{&opAND, std::vector<std::uint8_t>{3, 1, 1}},
                          std::pair{&opNOT, std::vector<std::uint8_t>{3, 1}}}) {
    const Continuity d = deep.run(op, args);
    ASSERT_EQ(d.mode(), ContinueMode::Exception);
    EXPECT_EQ(d.exception().Class(), "builtin.RuntimeError");
    EXPECT_EQ(d.exception().Error(), "max call depth reached");
    // The trace has one line for each frame on the full stack and none for the method, whose frame
    // was never pushed.
    EXPECT_EQ(d.exception().Trace().size(), Callstack::kMaxDepth);
  }
  EXPECT_EQ(deep.engine.Consumed(), 0u);
  EXPECT_EQ(deep.engine.stack.Depth(), Callstack::kMaxDepth);
}

TEST(SpecialTest, RefusalsChargeNothingAndCallNothing) {
  struct Case {
    InstructionFunc op;
    Register a, b;  // absent: an empty register
    std::vector<std::uint8_t> args;
    std::string cls, message;
  };
  // Two checks run in order: the operands must have the same type, and that type must implement
  // the method. Two empty registers pass the first as null and fail the second. A u64 with an
  // empty register already fails the first.
  const Case cases[] = {
      {opLT, values::U64(1), values::I64(1), {3, 1, 2}, "builtin.ValueError", "not symmetric: [$1, $2]"},
      {opJOIN, values::U64(1), Register(), {3, 1, 2}, "builtin.ValueError", "not symmetric: [$1, $2]"},
      {opAND, values::Bool(true), values::U64(1), {3, 1, 2}, "builtin.ValueError", "not symmetric: [$1, $2]"},
      {opOR, u256(1), i256neg(1), {3, 1, 2}, "builtin.ValueError", "not symmetric: [$1, $2]"},
      {opLT, values::Bool(true), values::Bool(false), {3, 1, 2}, "builtin.NotImplementedError",
       "bool does not implement __lt__"},
      {opGT, Register(), Register(), {3, 1, 2}, "builtin.NotImplementedError", "null does not implement __gt__"},
      {opBOOL, Register(), Register(), {3, 1}, "builtin.NotImplementedError", "null does not implement __bool__"},
      {opNOT, values::Pointer(4), Register(), {3, 1}, "builtin.NotImplementedError", "ptr does not implement __bool__"},
      {opLEN, values::U64(4), Register(), {3, 1}, "builtin.NotImplementedError", "u64 does not implement __len__"},
      {opADDR, values::Bool(true), Register(), {3, 1}, "builtin.NotImplementedError",
       "bool does not implement __addr__"},
      {opSTR, Register(), Register(), {3, 1}, "builtin.NotImplementedError", "null does not implement __str__"},
  };
  for (const Case& c : cases) {
    Fixture f;
    if (!c.a.IsAbsent()) f.scope.Write(1, c.a);
    if (!c.b.IsAbsent()) f.scope.Write(2, c.b);
    const Continuity k = f.run(c.op, c.args);
    ASSERT_EQ(k.mode(), ContinueMode::Exception) << c.message;
    EXPECT_EQ(k.cost(), 0u) << c.message;
    EXPECT_EQ(k.exception().Class(), c.cls);
    EXPECT_EQ(k.exception().Error(), c.message);
    EXPECT_EQ(k.exception().Trace(), std::vector<std::string>{"runtime.root()"});
    // The engine counts the method bodies it runs, so 0 shows that the refusal came before any
    // call.
    EXPECT_EQ(f.engine.runs, 0) << c.message;
    EXPECT_EQ(f.engine.Consumed(), 0u) << c.message;
    EXPECT_FALSE(f.scope.memory.Has(3));
  }
}

TEST(SpecialTest, TruthValuesAndLogic) {
  struct Case {
    InstructionFunc op;
    Register a, b;
    bool want;
    std::uint64_t methodCost;
  };
  // The logical operators ask each operand for its truth value at 10 apiece, so AND and OR cost 20
  // in methods, and BOOL and NOT cost 10. Any nonzero number is true, negative ones included.
  const Case cases[] = {
      {opAND, values::Bool(true), values::Bool(true), true, 20},
      {opAND, values::Bool(false), values::Bool(true), false, 20},  // b's __bool__ runs all the same
      {opOR, values::Bool(false), values::Bool(false), false, 20},
      {opOR, values::Bool(false), values::Bool(true), true, 20},
      {opAND, values::U64(2), values::U64(0), false, 20},
      {opOR, values::I64(-3), values::I64(0), true, 20},
      {opAND, u256(1), u256(5), true, 20},
      {opOR, address(0), address(0), false, 20},
      {opBOOL, values::I64(-3), Register(), true, 10},
      {opBOOL, values::U64(0), Register(), false, 10},
      {opBOOL, i256neg(1), Register(), true, 10},
      {opNOT, values::U64(0), Register(), true, 10},
      {opNOT, values::Bool(true), Register(), false, 10},
      {opNOT, address(9), Register(), false, 10},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.scope.Write(1, c.a);
    const bool two = c.op == opAND || c.op == opOR;
    if (two) f.scope.Write(2, c.b);
    const Continuity k = two ? f.run(c.op, {3, 1, 2}) : f.run(c.op, {3, 1});
    ASSERT_EQ(k.mode(), ContinueMode::Ok) << Show(c.a);
    // The 10 added here is the instruction's own charge, whatever the number of operands.
    EXPECT_EQ(f.engine.Consumed() + k.cost(), c.methodCost + 10) << Show(c.a);
    ASSERT_EQ(f.scope.Read(3).GetTag(), Register::Tag::Bool);
    EXPECT_EQ(f.scope.Read(3).AsBool().Value(), c.want) << Show(c.a) << " " << Show(c.b);
  }
}

// Both truth values are asked for, in order, with no short cut: a raising
// second __bool__ ends AND although the first answer was already false.
TEST(SpecialTest, LogicCallsBothOperandsOfAClass) {
  const Counter counter;
  Fixture f;
  counter.giveBool(f.engine);
  // __bool__ subtracts 1 before it tests the value: 1 becomes 0 and answers false, while 0 cannot
  // be decremented and raises.
  f.scope.Write(1, counter.make(1));  // false
  f.scope.Write(2, counter.make(0));  // raises
  const Continuity k = f.run(opAND, {3, 1, 2});
  ASSERT_EQ(k.mode(), ContinueMode::Exception);
  EXPECT_EQ(k.cost(), 0u);
  EXPECT_EQ(k.exception().Class(), "builtin.OverflowError");
  EXPECT_EQ(k.exception().Error(), "decrement overflow");
  // The trace keeps both levels: the root frame, then the method with its point and the line that
  // failed inside it.
  EXPECT_EQ(k.exception().Trace(),
            (std::vector<std::string>{"runtime.root()", "Counter.__bool__() [0x41] ... [0x2: DECR 0x3]"}));
  // Two runs show that the second operand was asked even though the first answer had settled the
  // AND.
  EXPECT_EQ(f.engine.runs, 2);
  EXPECT_FALSE(f.scope.memory.Has(3));

  // This 2 becomes 1 inside the method and answers true, so OR has to pass over the false first
  // operand.
  f.scope.Write(2, counter.make(2));  // true
  const Continuity ok = f.run(opOR, {3, 1, 2});
  ASSERT_EQ(ok.mode(), ContinueMode::Ok);
  EXPECT_TRUE(f.scope.Read(3).AsBool().Value());
}

TEST(SpecialTest, JoinStoresTheMethodsOutput) {
  Fixture f;
  f.scope.Write(1, values::U64(2));
  f.scope.Write(2, values::U64(3));
  ASSERT_EQ(f.run(opJOIN, {3, 1, 2}).cost(), 10u);
  EXPECT_EQ(Show(f.scope.Read(3)), "u64:5");
  EXPECT_EQ(f.engine.Consumed(), 20u);  // u64's __join__

  // A class's __join__ may answer any type: here the sum of the fields.
  const Counter counter;
  Fixture c;
  // The method adds field 0 of self and of other. Its output is a u64, not a Counter, so JOIN must
  // store what it is given without requiring the operands' type.
  c.engine.methods[{"Counter", 3}] = counter.method(MethodCode::Join, "__join__", 2,
                                                    PrimitiveType(PrimitiveCode::U64),
                                                    {{OpCode::OBTAIN, {1, 0}},
                                                     {OpCode::OBTAIN, {2, 1}},
                                                     {OpCode::GETFLD, {3, 1, 0}},
                                                     {OpCode::GETFLD, {4, 2, 0}},
                                                     {OpCode::ADD, {5, 3, 4}},
                                                     {OpCode::YIELD, {5, 0}}});
  c.scope.Write(1, counter.make(40));
  c.scope.Write(2, counter.make(2));
  // The result goes into $1, which is also self. It must be written after the method has finished
  // with its inputs.
  const Continuity k = c.run(opJOIN, {1, 1, 2});
  ASSERT_EQ(k.mode(), ContinueMode::Ok) << k.exception().Error();
  EXPECT_EQ(Show(c.scope.Read(1)), "u64:42");

  // The method's exception comes back as it raised it.
  Fixture over;
  // u64's __join__ adds its operands, so UINT64_MAX and 1 overflow inside the method. The
  // instruction then charges nothing and leaves $3 empty.
  over.scope.Write(1, values::U64(UINT64_MAX));
  over.scope.Write(2, values::U64(1));
  const Continuity e = over.run(opJOIN, {3, 1, 2});
  ASSERT_EQ(e.mode(), ContinueMode::Exception);
  EXPECT_EQ(e.cost(), 0u);
  EXPECT_EQ(e.exception().Error(), "addition overflow");
  EXPECT_FALSE(over.scope.memory.Has(3));
}

TEST(SpecialTest, TextAddressAndLength) {
  Fixture f;
  f.scope.Write(1, values::I64(-4));
  ASSERT_EQ(f.run(opSTR, {2, 1}).cost(), 10u);
  EXPECT_EQ(Show(f.scope.Read(2)), "string:-4");

  f.scope.Write(1, address(7));
  ASSERT_EQ(f.run(opADDR, {2, 1}).cost(), 10u);
  EXPECT_EQ(f.scope.Read(2).Type()->String(), "address");
  // The __addr__ of an address is that address, so the bytes must match as well as the type.
  EXPECT_EQ(f.scope.Read(2).Data(), f.scope.Read(1).Data());
  ASSERT_EQ(f.run(opLEN, {3, 1}).cost(), 10u);
  EXPECT_EQ(Show(f.scope.Read(3)), "u64:32");
  // This sum covers the three methods alone. The 10 that each instruction reports is not charged
  // here, because the handlers run outside the loop.
  EXPECT_EQ(f.engine.Consumed(), 30u);

  // A class's __len__.
  const Counter counter;
  Fixture c;
  // __len__ returns the field as it stands, so a Counter made with 6 has length 6. Storing the
  // result in $1 replaces the object.
  c.engine.methods[{"Counter", 10}] = counter.method(
      MethodCode::Len, "__len__", 1, PrimitiveType(PrimitiveCode::U64),
      {{OpCode::OBTAIN, {1, 0}}, {OpCode::GETFLD, {2, 1, 0}}, {OpCode::YIELD, {2, 0}}});
  c.scope.Write(1, counter.make(6));
  ASSERT_EQ(c.run(opLEN, {1, 1}).mode(), ContinueMode::Ok);
  EXPECT_EQ(Show(c.scope.Read(1)), "u64:6");
}

// In the loop the raise carries the running line; a comparison pays the
// method and the instruction.
TEST(SpecialTest, InTheLoop) {
  StubEngine engine;
  RegisterSet inputs;
  inputs.Set(0, values::U64(1));
  inputs.Set(1, values::U64(2));
  // YIELD does not end the call: LEN after it still runs, and its refusal makes the whole call
  // fail although an output was already yielded.
  auto out = RunInstructions(engine,
                             Code({{OpCode::OBTAIN, {1, 0}},
                                   {OpCode::OBTAIN, {2, 1}},
                                   {OpCode::LT, {3, 1, 2}},
                                   {OpCode::YIELD, {3, 0}},
                                   {OpCode::LEN, {4, 1}}}),
                             inputs);
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error().Error(), "u64 does not implement __len__");
  EXPECT_EQ(out.error().Trace(), std::vector<std::string>{"runtime.root() ... [0x4: LEN 0x4 0x1]"});
  // The 20 is the comparison, 10 for the method and 10 for the instruction, and the last 5 is
  // YIELD. The refused LEN adds nothing.
  EXPECT_EQ(engine.Consumed(), 5u + 5 + 20 + 5);
}

}  // namespace
}  // namespace volm::runtime
