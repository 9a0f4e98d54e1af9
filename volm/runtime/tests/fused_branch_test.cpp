// A comparison followed by the JUMPI on its result runs as one op when both
// run in place; every charge, failure point and trace stays the one of the
// two instructions run one after the other.
#include <gtest/gtest.h>

#include "volm/runtime/interpreter.h"
#include "volm/runtime/program.h"
#include "volm/runtime/testing/scope_fixture.h"

namespace volm::runtime {
namespace {

using opcode::OpCode;
using testing::Code;
using testing::StubEngine;

TEST(FusedBranchTest, MadeOnlyForAJumpiOnTheComparisonsResult) {
  struct Case {
    OpCode compare;
    std::vector<std::uint8_t> jumpi;
    bool fused;
  };
  const Case cases[] = {
      {OpCode::LT, {9, 3}, true},
      {OpCode::GT, {9, 3}, true},
      {OpCode::EQ, {9, 3}, true},
      {OpCode::LT, {9, 4}, false},  // another condition
      {OpCode::LT, {3, 3}, false},  // the pointer is the result
      {OpCode::ADD, {9, 3}, false},
  };
  for (const Case& c : cases) {
    const Instructions code = Code({{c.compare, {3, 1, 2}}, {OpCode::JUMPI, c.jumpi}});
    EXPECT_EQ(code.Decoded().Ops()[0].kind == Kind::Branch, c.fused) << opcode::String(c.compare);
    EXPECT_EQ(code.Decoded().Ops()[1].kind, Kind::JUMPI);
  }
}

// Counts $1 up to $2: DEST, INCR, then LT and the JUMPI back while $1 < $2.
// The first round's comparison learns that its method's frame fits; from
// the second round on the pair runs fused.
Instructions countTo() {
  return Code({{OpCode::OBTAIN, {1, 0}},    // 5
               {OpCode::OBTAIN, {2, 1}},    // 5
               {OpCode::LDPTR1, {9, 3}},    // 10
               {OpCode::DEST, {}},          // 1
               {OpCode::INCR, {1}},         // 10
               {OpCode::LT, {3, 1, 2}},     // 10, and __lt__ of u64 10
               {OpCode::JUMPI, {9, 3}},     // __bool__ of bool 10, and 10 for the jump
               {OpCode::YIELD, {1, 0}},     // 5
               {OpCode::YIELD, {3, 1}}});   // 5
}

TEST(FusedBranchTest, EachChargeFailsWhereItWouldAlone) {
  const std::string lt = "runtime.root() ... [0x5: LT 0x3 0x1 0x2]";
  const std::string jumpi = "runtime.root() ... [0x6: JUMPI 0x9 0x3]";
  // Three rounds from 0 to 3: 20 ahead, 31 and 20 a round, 10 for the
  // last JUMPI, which does not jump, and 5 for each YIELD.
  struct Case {
    std::uint64_t fuel;
    std::vector<std::string> trace;  // empty: the run succeeds
    std::uint64_t consumed;
  };
  const Case cases[] = {
      {173, {}, 173},
      {1000, {}, 173},
      // Second round: __lt__ is paid, LT's own 10 is not; then __lt__ is not.
      {82 + 19, {lt}, 92},
      {82 + 9, {lt, "u64.__lt__() [0x4]"}, 82},
      // Second round: __bool__ is paid, the jump's 10 is not; then __bool__ is not.
      {102 + 19, {jumpi}, 112},
      {102 + 9, {jumpi, "bool.__bool__() [0x7]"}, 102},
      // Third round, no jump: __bool__ is not paid.
      {153 + 9, {jumpi, "bool.__bool__() [0x7]"}, 153},
      {167, {"runtime.root() ... [0x7: YIELD 0x1 0x0]"}, 163},
      {172, {"runtime.root() ... [0x8: YIELD 0x3 0x1]"}, 168},
  };
  for (const Case& c : cases) {
    StubEngine engine(c.fuel);
    RegisterSet inputs;
    inputs.Set(0, values::U64(0));
    inputs.Set(1, values::U64(3));
    auto out = RunInstructions(engine, countTo(), inputs);
    const std::string label = "fuel " + std::to_string(c.fuel);
    if (c.trace.empty()) {
      ASSERT_TRUE(out.has_value()) << label << ": " << out.error().Error();
      EXPECT_EQ(out->Get(0).AsU64().Value(), 3u) << label;
      EXPECT_FALSE(out->Get(1).AsBool().Value()) << label;
    } else {
      ASSERT_FALSE(out.has_value()) << label;
      EXPECT_EQ(out.error().Error(), "fuel exhausted") << label;
      EXPECT_EQ(out.error().Trace(), c.trace) << label;
    }
    EXPECT_EQ(engine.Consumed(), c.consumed) << label;
  }
}

// A jump that cannot be made raises from the JUMPI, charged as it would be.
// (The EQ first learns that the methods' frame fits, so the pair runs fused
// from its first round.)
TEST(FusedBranchTest, BadJumpsRaiseFromTheJumpi) {
  auto code = [](std::uint8_t reg, std::uint8_t target) {
    return Code({{OpCode::OBTAIN, {1, 0}}, {OpCode::OBTAIN, {2, 1}}, {OpCode::EQ, {4, 1, 1}},
                 {OpCode::LDPTR1, {reg, target}}, {OpCode::LT, {3, 1, 2}}, {OpCode::JUMPI, {9, 3}},
                 {OpCode::DEST, {}}});
  };
  struct Case {
    Instructions code;
    std::string message;
    std::uint64_t consumed;
  };
  // OBTAIN twice, EQ 20, LDPTR1 10, LT 20, then what the JUMPI charges.
  const Case cases[] = {
      // No pointer in $9: __bool__ ran, the raise charges nothing.
      {code(8, 6), "not a pointer: $9", 60 + 10},
      {code(9, 5), "invalid jump destination", 60 + 20},
      {code(9, 7), "invalid jump: out of bounds", 60 + 20},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(c.code.Decoded().Ops()[4].kind, Kind::Branch);
    StubEngine engine;
    RegisterSet inputs;
    inputs.Set(0, values::U64(1));
    inputs.Set(1, values::U64(2));
    auto out = RunInstructions(engine, c.code, inputs);
    ASSERT_FALSE(out.has_value()) << c.message;
    EXPECT_EQ(out.error().Error(), c.message);
    EXPECT_EQ(out.error().Trace(), std::vector<std::string>{"runtime.root() ... [0x5: JUMPI 0x9 0x3]"});
    EXPECT_EQ(engine.Consumed(), c.consumed) << c.message;
  }
}

}  // namespace
}  // namespace volm::runtime
