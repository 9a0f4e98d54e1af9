// Calls that the loop runs as levels of its own run: results, fuel, traces
// and the depth limit, on a routine that calls itself k times deep. The
// fuel figures are those that a call through the engine charged.
#include <gtest/gtest.h>

#include <memory>

#include "volm/runtime/testing/scope_fixture.h"
#include "volm/values/class.h"
#include "volm/values/string.h"

namespace volm::runtime {
namespace {

using datatypes::PrimitiveCode;
using datatypes::PrimitiveType;
using opcode::OpCode;
using testing::Code;
using testing::StubEngine;

using Lines = std::initializer_list<std::pair<OpCode, std::vector<std::uint8_t>>>;

// d := k when k is 0, else the routine itself called with k - 1, plus one.
// At k = 0 it runs `last` from line 15 on (after the DEST on line 14).
Routine recursive(std::string name, std::uint8_t point, Lines last) {
  std::vector<std::pair<OpCode, std::vector<std::uint8_t>>> lines = {
      {OpCode::OBTAIN, {1, 0}},     {OpCode::PMAKE, {2, 5}},         {OpCode::EQ, {3, 1, 2}},
      {OpCode::LDPTR1, {4, 14}},    {OpCode::JUMPI, {4, 3}},         {OpCode::DECR, {1}},
      {OpCode::CARGS, {5}},         {OpCode::SETFLD, {5, 0, 1}},     {OpCode::LDPTR1, {6, point}},
      {OpCode::CALLR, {7, 6, 5}},   {OpCode::GETFLD, {8, 7, 0}},     {OpCode::INCR, {8}},
      {OpCode::YIELD, {8, 0}},      {OpCode::TERM, {}},              {OpCode::DEST, {}},
  };
  lines.insert(lines.end(), last);
  std::vector<Instruction> code;
  for (const auto& [op, args] : lines) code.push_back(*Instruction::New(op, args));
  Routine r;
  r.name = std::move(name);
  r.point = point;
  r.fields.Inputs = testing::Fields({{"k", PrimitiveType(PrimitiveCode::U64)}});
  r.fields.Outputs = testing::Fields({{"d", PrimitiveType(PrimitiveCode::U64)}});
  r.instructs = Instructions(std::move(code));
  return r;
}

// The endpoint that calls the routine at `target` with its own input.
Routine entry(std::uint8_t target) {
  Routine r = recursive("Entry", 9, {});
  r.instructs = Code({{OpCode::OBTAIN, {1, 0}},
                      {OpCode::CARGS, {5}},
                      {OpCode::SETFLD, {5, 0, 1}},
                      {OpCode::LDPTR1, {6, target}},
                      {OpCode::CALLR, {7, 6, 5}},
                      {OpCode::GETFLD, {8, 7, 0}},
                      {OpCode::YIELD, {8, 0}},
                      {OpCode::TERM, {}}});
  return r;
}

struct Outcome {
  std::uint64_t value = 0;
  std::string error;
  std::vector<std::string> trace;
  std::uint64_t consumed = 0;
};

Outcome run(std::uint8_t target, std::uint64_t k, std::uint64_t fuel = 100'000'000) {
  StubEngine engine(fuel);
  engine.routines[2] = recursive("down", 2, {{OpCode::YIELD, {2, 0}}, {OpCode::TERM, {}}});
  // Raises at the deepest level: 0 - 1.
  engine.routines[3] = recursive("fall", 3, {{OpCode::DECR, {2}}, {OpCode::YIELD, {2, 0}}});
  // Yields a bool for its u64 output at the deepest level.
  engine.routines[4] = recursive("badout", 4, {{OpCode::PMAKE, {9, 1}}, {OpCode::YIELD, {9, 0}}});
  RegisterSet in;
  in.Set(0, values::U64(k));
  auto out = entry(target).Execute(engine, in);
  EXPECT_EQ(engine.stack.Depth(), 1u) << "every level popped its frame";
  Outcome o;
  o.consumed = engine.Consumed();
  if (out) {
    o.value = out->Get(0).AsU64().Value();
  } else {
    o.error = out.error().Error();
    o.trace = out.error().Trace();
  }
  return o;
}

constexpr const char* kCallLine = "routine.down() [0x2] ... [0x9: CALLR 0x7 0x6 0x5]";

TEST(CallLevelsTest, ResultsAndFuelOfNestedCalls) {
  for (std::uint64_t k : {0u, 1u, 5u, 40u, 1000u}) {
    const Outcome o = run(2, k);
    EXPECT_EQ(o.error, "") << k;
    EXPECT_EQ(o.value, k);
    EXPECT_EQ(o.consumed, 156 + 155 * k) << k;
  }
}

// The callee's exception ends every level, each call op charging 30 for it;
// the trace holds a frame per level, each at its call.
TEST(CallLevelsTest, ExceptionsPassEveryLevel) {
  const Outcome fell = run(3, 40);
  EXPECT_EQ(fell.error, "decrement overflow");
  EXPECT_EQ(fell.consumed, 5346u);
  ASSERT_EQ(fell.trace.size(), 43u);
  EXPECT_EQ(fell.trace[1], "routine.Entry() [0x9] ... [0x4: CALLR 0x7 0x6 0x5]");
  EXPECT_EQ(fell.trace[41], "routine.fall() [0x3] ... [0x9: CALLR 0x7 0x6 0x5]");
  EXPECT_EQ(fell.trace[42], "routine.fall() [0x3] ... [0xf: DECR 0x2]");

  // Outputs are checked once the callee's frame is gone.
  const Outcome bad = run(4, 5);
  EXPECT_EQ(bad.error, "invalid outputs: type mismatch for field &0 'd'. expected: u64. got: bool");
  EXPECT_EQ(bad.consumed, 801u);
  ASSERT_EQ(bad.trace.size(), 7u);
  EXPECT_EQ(bad.trace.back(), "routine.badout() [0x4] ... [0x9: CALLR 0x7 0x6 0x5]");
}

// 1024 frames: the deepest level cannot even call __eq__ of its input.
TEST(CallLevelsTest, DepthLimit) {
  const Outcome o = run(2, 1021);
  EXPECT_EQ(o.error, "max call depth reached");
  EXPECT_EQ(o.consumed, 132815u);
  ASSERT_EQ(o.trace.size(), 1024u);
  EXPECT_EQ(o.trace[1022], kCallLine);
  EXPECT_EQ(o.trace[1023], "routine.down() [0x2] ... [0x2: EQ 0x3 0x1 0x2]");
  EXPECT_EQ(run(2, 1020).value, 1020u);
}

// Running dry inside a callee: each call op still to be charged its 30 on
// the way out raises "fuel exhausted" anew, from its own level, when the
// tank cannot pay it, so the outermost call's level is the one in the trace.
TEST(CallLevelsTest, FuelRunsOutInACallee) {
  for (std::uint64_t fuel : {100u, 300u, 500u}) {
    const Outcome o = run(2, 5, fuel);
    EXPECT_EQ(o.error, "fuel exhausted") << fuel;
    EXPECT_EQ(o.consumed, fuel - 5) << fuel;
    EXPECT_EQ(o.trace, (std::vector<std::string>{"runtime.root()", "routine.Entry() [0x9] ... [0x4: CALLR 0x7 0x6 0x5]"}))
        << fuel;
  }
  EXPECT_EQ(run(2, 5, 931).value, 5u);
}

// A class method called with CALLM runs as a level too, with its class's
// frame; the receiver is slot 0 of the call-argument value.
TEST(CallLevelsTest, CompiledMethodOfAClassValue) {
  const testing::CounterClass counter = testing::Counter(8);
  Routine main;
  main.name = "Main";
  main.instructs = Code({{OpCode::OBTAIN, {3, 0}},
                         {OpCode::OBTAIN, {2, 1}},
                         {OpCode::CARGS, {5}},
                         {OpCode::SETFLD, {5, 0, 3}},
                         {OpCode::SETFLD, {5, 1, 2}},
                         {OpCode::CALLM, {6, 16, 5}},
                         {OpCode::GETFLD, {2, 6, 0}},
                         {OpCode::YIELD, {2, 0}}});
  for (std::uint64_t x : {std::uint64_t{41}, ~std::uint64_t{0}}) {
    StubEngine engine;
    engine.methodElements.emplace(8, counter.inc);
    RegisterSet in;
    in.Set(0, Register(*values::NewClass(counter.type)));
    in.Set(1, values::U64(x));
    auto out = main.Execute(engine, in);
    if (x == 41) {
      ASSERT_TRUE(out.has_value()) << out.error().Error();
      EXPECT_EQ(out->Get(0).AsU64().Value(), 42u);
      // OBTAIN 5 twice, CARGS 5, SETFLD 20 twice, CALLM 30, GETFLD 10,
      // YIELD 5; Inc: OBTAIN 5, INCR 10, YIELD 5.
      EXPECT_EQ(engine.Consumed(), 100u + 20);
    } else {
      ASSERT_FALSE(out.has_value());
      EXPECT_EQ(out.error().Trace().back(), "Counter.Inc() [0x8] ... [0x1: INCR 0x1]");
    }
  }
}

// CARGS empties a call-argument value in place only while no one else
// holds it: here the outputs hold the first one.
TEST(CallLevelsTest, NewArgumentsLeaveHeldOnesAlone) {
  StubEngine engine;
  Routine main;
  main.name = "Main";
  main.instructs = Code({{OpCode::OBTAIN, {1, 0}},
                         {OpCode::CARGS, {5}},
                         {OpCode::SETFLD, {5, 0, 1}},
                         {OpCode::YIELD, {5, 0}},
                         {OpCode::CARGS, {5}},
                         {OpCode::YIELD, {5, 1}},
                         {OpCode::CARGS, {5}},
                         {OpCode::SETFLD, {5, 2, 1}},
                         {OpCode::YIELD, {5, 2}}});
  RegisterSet in;
  in.Set(0, values::U64(7));
  auto out = main.Execute(engine, in);
  ASSERT_TRUE(out.has_value()) << out.error().Error();
  const auto sizes = [&](std::uint8_t slot) { return out->Get(slot).As<values::Callargs>()->Registers().Size(); };
  EXPECT_EQ(sizes(0), 1u);
  EXPECT_EQ(sizes(1), 0u);
  EXPECT_EQ(sizes(2), 1u);
  EXPECT_EQ(out->Get(0).As<values::Callargs>()->Registers().Get(0).AsU64().Value(), 7u);
}

// A call's result replaces the destination's call-argument value, whose
// slots the next call may fill only while nothing else holds it: here the
// outputs hold the first result, and the third call's value goes unheld.
TEST(CallLevelsTest, ResultsHeldElsewhereStayAsTheyWere) {
  StubEngine engine;
  engine.routines[2] = recursive("down", 2, {{OpCode::YIELD, {2, 0}}, {OpCode::TERM, {}}});
  Routine main;
  main.name = "Main";
  main.instructs = Code({{OpCode::OBTAIN, {1, 0}},
                         {OpCode::LDPTR1, {6, 2}},
                         {OpCode::CARGS, {5}},
                         {OpCode::SETFLD, {5, 0, 1}},
                         {OpCode::CALLR, {7, 6, 5}},
                         {OpCode::YIELD, {7, 0}},
                         {OpCode::INCR, {1}},
                         {OpCode::CARGS, {5}},
                         {OpCode::SETFLD, {5, 0, 1}},
                         {OpCode::CALLR, {7, 6, 5}},
                         {OpCode::GETFLD, {8, 7, 0}},
                         {OpCode::YIELD, {8, 1}},
                         {OpCode::INCR, {1}},
                         {OpCode::CARGS, {5}},
                         {OpCode::SETFLD, {5, 0, 1}},
                         {OpCode::CALLR, {7, 6, 5}},
                         {OpCode::CALLR, {7, 6, 5}},
                         {OpCode::GETFLD, {8, 7, 0}},
                         {OpCode::YIELD, {8, 2}}});
  RegisterSet in;
  in.Set(0, values::U64(3));
  auto out = main.Execute(engine, in);
  ASSERT_TRUE(out.has_value()) << out.error().Error();
  const values::Callargs* first = out->Get(0).As<values::Callargs>();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Registers().Size(), 1u);
  EXPECT_EQ(first->Registers().Get(0).AsU64().Value(), 3u);
  EXPECT_EQ(out->Get(1).AsU64().Value(), 4u);
  EXPECT_EQ(out->Get(2).AsU64().Value(), 5u);
}

// The inputs are checked against the callee's fields however they are told
// apart: by the registers' tags alone (u64 and bool), by the values' types
// (a string), or by a class value's own type (a class field). A value of
// another type or a missing one raises. Each case is the run's second call
// of the callee, the first made with a value that fits: a call after the
// first enters by the shorter way, which must check as the first does.
TEST(CallLevelsTest, InputsOfEachKindOfField) {
  const auto u64 = PrimitiveType(PrimitiveCode::U64);
  const auto callee = [&](datatypes::DatatypePtr second) {
    Routine r;
    r.name = "first";
    r.point = 2;
    r.fields.Inputs = testing::Fields({{"n", u64}, {"f", std::move(second)}});
    r.fields.Outputs = testing::Fields({{"y", u64}});
    r.instructs = Code({{OpCode::OBTAIN, {1, 0}}, {OpCode::YIELD, {1, 0}}});
    return r;
  };
  // Inputs n, f and a value that fits f; the callee is called with (n, the
  // fitting value), then with (n, f).
  Routine main;
  main.name = "Main";
  main.instructs = Code({{OpCode::OBTAIN, {1, 0}},
                         {OpCode::OBTAIN, {2, 1}},
                         {OpCode::OBTAIN, {3, 2}},
                         {OpCode::LDPTR1, {6, 2}},
                         {OpCode::CARGS, {5}},
                         {OpCode::SETFLD, {5, 0, 1}},
                         {OpCode::SETFLD, {5, 1, 3}},
                         {OpCode::CALLR, {7, 6, 5}},
                         {OpCode::CARGS, {5}},
                         {OpCode::SETFLD, {5, 0, 1}},
                         {OpCode::SETFLD, {5, 1, 2}},
                         {OpCode::CALLR, {7, 6, 5}},
                         {OpCode::GETFLD, {8, 7, 0}},
                         {OpCode::YIELD, {8, 0}}});
  const Register str(values::NewString("t"));
  const auto counter = testing::Counter(9).type;
  // A type equal to Counter, made on its own; and another class.
  const auto twin = testing::Counter(9).type;
  const auto other = datatypes::NewClass("Other", datatypes::EmptyFields(), {});
  const auto instance = [](const datatypes::DatatypePtr& type) { return Register(*values::NewClass(type)); };
  struct Case {
    datatypes::DatatypePtr second;
    Register n, f, fits;
    std::string error;
  };
  const std::vector<Case> cases = {
      {PrimitiveType(PrimitiveCode::Bool), values::U64(7), values::Bool(true), values::Bool(false), ""},
      {PrimitiveType(PrimitiveCode::Bool), values::Bool(true), values::U64(7), values::Bool(false),
       "invalid inputs: type mismatch for field &0 'n'. expected: u64. got: bool"},
      {PrimitiveType(PrimitiveCode::Bool), values::U64(7), Register(), values::Bool(false),
       "invalid inputs: missing value for field &1 'f'"},
      {PrimitiveType(PrimitiveCode::String), values::U64(7), str, str, ""},
      {PrimitiveType(PrimitiveCode::String), values::U64(7), values::U64(7), str,
       "invalid inputs: type mismatch for field &1 'f'. expected: string. got: u64"},
      {counter, values::U64(7), instance(counter), instance(counter), ""},
      {counter, values::U64(7), instance(twin), instance(counter), ""},
      {counter, values::U64(7), instance(other), instance(counter),
       "invalid inputs: type mismatch for field &1 'f'. expected: Counter. got: Other"},
      {counter, values::U64(7), values::U64(7), instance(counter),
       "invalid inputs: type mismatch for field &1 'f'. expected: Counter. got: u64"},
  };
  for (const Case& c : cases) {
    StubEngine engine;
    engine.routines[2] = callee(c.second);
    RegisterSet in;
    in.Set(0, c.n);
    if (!c.f.IsAbsent()) in.Set(1, c.f);
    in.Set(2, c.fits);
    auto out = main.Execute(engine, in);
    if (c.error.empty()) {
      ASSERT_TRUE(out.has_value()) << out.error().Error();
      EXPECT_EQ(out->Get(0).AsU64().Value(), 7u);
    } else {
      ASSERT_FALSE(out.has_value()) << c.error;
      EXPECT_EQ(out.error().Error(), c.error);
    }
  }
}

// A routine of one u64 input and one u64 output with this code.
Routine unary(std::string name, std::uint8_t point, Lines code, bool endpoint = false) {
  Routine r;
  r.name = std::move(name);
  r.point = point;
  r.endpoint = endpoint;
  r.fields.Inputs = testing::Fields({{"x", PrimitiveType(PrimitiveCode::U64)}});
  r.fields.Outputs = testing::Fields({{"y", PrimitiveType(PrimitiveCode::U64)}});
  r.instructs = Code(code);
  return r;
}

// The run keeps the routine that a CALLR found through a pointer for the
// calls after it: a call through another pointer still finds its own
// routine, and a failing call fails as it would as the run's first.
TEST(CallLevelsTest, CallsThroughAnotherPointer) {
  const auto engineWith = [] {
    auto engine = std::make_unique<StubEngine>();
    engine->routines[2] = unary("inc", 2, {{OpCode::OBTAIN, {1, 0}}, {OpCode::INCR, {1}}, {OpCode::YIELD, {1, 0}}});
    engine->routines[3] =
        unary("twice", 3, {{OpCode::OBTAIN, {1, 0}}, {OpCode::ADD, {1, 1, 1}}, {OpCode::YIELD, {1, 0}}});
    engine->routines[4] = unary("Open", 4, {{OpCode::OBTAIN, {1, 0}}, {OpCode::YIELD, {1, 0}}}, true);
    return engine;
  };
  // $1 := the routine at pointer p called with $1.
  const auto callWith = [](std::uint8_t p) -> std::vector<std::pair<OpCode, std::vector<std::uint8_t>>> {
    return {{OpCode::CARGS, {5}},
            {OpCode::SETFLD, {5, 0, 1}},
            {OpCode::LDPTR1, {6, p}},
            {OpCode::CALLR, {7, 6, 5}},
            {OpCode::GETFLD, {1, 7, 0}}};
  };
  const auto runLines = [&](std::vector<std::pair<OpCode, std::vector<std::uint8_t>>> lines) {
    lines.insert(lines.begin(), {OpCode::OBTAIN, {1, 0}});
    lines.push_back({OpCode::YIELD, {1, 0}});
    std::vector<Instruction> code;
    for (const auto& [op, args] : lines) code.push_back(*Instruction::New(op, args));
    Routine main = unary("Main", 9, {});
    main.instructs = Instructions(std::move(code));
    auto engine = engineWith();
    RegisterSet in;
    in.Set(0, values::U64(3));
    return main.Execute(*engine, in);
  };

  std::vector<std::pair<OpCode, std::vector<std::uint8_t>>> lines;
  for (std::uint8_t p : {2, 3, 2, 2, 3}) {
    const auto call = callWith(p);
    lines.insert(lines.end(), call.begin(), call.end());
  }
  auto out = runLines(lines);
  ASSERT_TRUE(out.has_value()) << out.error().Error();
  EXPECT_EQ(out->Get(0).AsU64().Value(), ((3u + 1) * 2 + 2) * 2);

  // Each failing call, once on its own and once after a call of inc.
  struct Case {
    const char* name;
    std::vector<std::pair<OpCode, std::vector<std::uint8_t>>> lines;
  };
  const std::vector<Case> failing = {
      {"endpoint", callWith(4)},
      {"no routine", callWith(8)},
      {"arguments no call-argument value", {{OpCode::LDPTR1, {6, 2}}, {OpCode::CALLR, {7, 6, 1}}}},
      {"no pointer", {{OpCode::CARGS, {5}}, {OpCode::CALLR, {7, 1, 5}}}},
  };
  for (const Case& c : failing) {
    auto alone = runLines(c.lines);
    std::vector<std::pair<OpCode, std::vector<std::uint8_t>>> after = callWith(2);
    after.insert(after.end(), c.lines.begin(), c.lines.end());
    auto late = runLines(after);
    ASSERT_FALSE(alone.has_value()) << c.name;
    ASSERT_FALSE(late.has_value()) << c.name;
    EXPECT_EQ(late.error().Error(), alone.error().Error()) << c.name;
    EXPECT_EQ(late.error().Trace().size(), alone.error().Trace().size()) << c.name;
  }
}

}  // namespace
}  // namespace volm::runtime
