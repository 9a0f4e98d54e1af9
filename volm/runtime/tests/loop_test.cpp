// The interpreter loop and the control-flow handlers that need no values
// beyond pointers and booleans.
#include <gtest/gtest.h>

#include "volm/runtime/handlers.h"
#include "volm/runtime/interpreter.h"
#include "volm/runtime/program.h"
#include "volm/runtime/testing/stub_engine.h"

namespace volm::runtime {
namespace {

using opcode::OpCode;
using testing::Code;
using testing::StubEngine;

// Outcome of one run together with the fuel the engine reports afterwards.
struct Run {
  Expected<RegisterSet> result;
  std::uint64_t consumed;
};

// The fuel is read from the engine and not from the result, so failed runs report what they used
// as well.
Run run(StubEngine& engine, const Instructions& code, const RegisterSet& inputs = {}) {
  auto result = RunInstructions(engine, code, inputs);
  return {std::move(result), engine.Consumed()};
}

// A wrong tag is recorded as a failure but does not stop the read that follows.
std::uint64_t ptrAt(const RegisterSet& set, std::uint8_t slot) {
  EXPECT_EQ(set.Get(slot).GetTag(), Register::Tag::Ptr);
  return set.Get(slot).AsPointer().Value();
}

// Has to return void because ASSERT_FALSE leaves the function on failure. It leaves only this
// helper, so the caller's later checks still run. Besides class and message it makes sure that the
// error is not a revert.
void expectRaised(const Run& r, std::string_view cls, std::string_view message) {
  ASSERT_FALSE(r.result.has_value()) << "expected " << message;
  EXPECT_EQ(r.result.error().Class(), cls);
  EXPECT_EQ(r.result.error().Error(), message);
  EXPECT_FALSE(r.result.error().Revert());
}

TEST(LoopTest, EmptyListChargesNothing) {
  StubEngine engine;
  auto r = run(engine, Instructions());
  ASSERT_TRUE(r.result.has_value());
  EXPECT_EQ(r.result->Size(), 0u);
  EXPECT_EQ(r.consumed, 0u);
}

TEST(LoopTest, TermStopsAndEndOfListActsLikeTerm) {
  StubEngine engine;
  auto r = run(engine, Code({{OpCode::LDPTR1, {1, 7}},
                             {OpCode::YIELD, {1, 0}},
                             {OpCode::TERM, {}},
                             {OpCode::YIELD, {1, 1}}}));
  ASSERT_TRUE(r.result.has_value());
  // Had the YIELD after TERM run, slot 1 would be filled and the size would be 2.
  EXPECT_EQ(r.result->Size(), 1u);
  EXPECT_EQ(ptrAt(*r.result, 0), 7u);
  EXPECT_EQ(r.consumed, 15u);  // LDPTR1 10, YIELD 5, TERM 0

  // Without a TERM the run still succeeds and keeps the outputs written so far.
  StubEngine open;
  auto o = run(open, Code({{OpCode::LDPTR1, {1, 7}}, {OpCode::YIELD, {1, 2}}}));
  ASSERT_TRUE(o.result.has_value());
  EXPECT_EQ(ptrAt(*o.result, 2), 7u);
}

TEST(LoopTest, JumpToDestRunsAndChargesTheDest) {
  StubEngine engine;
  // line 0: r1 := 3; 1: JUMP r1; 2: YIELD skipped; 3: DEST; 4: YIELD
  auto r = run(engine, Code({{OpCode::LDPTR1, {1, 3}},
                             {OpCode::JUMP, {1}},
                             {OpCode::YIELD, {1, 0}},
                             {OpCode::DEST, {}},
                             {OpCode::YIELD, {1, 1}}}));
  ASSERT_TRUE(r.result.has_value());
  EXPECT_FALSE(r.result->Has(0));
  EXPECT_EQ(ptrAt(*r.result, 1), 3u);
  // LDPTR1 10, JUMP 10, DEST 1, YIELD 5, which makes 26. A loop that resumed after the DEST would
  // stop at 25.
  EXPECT_EQ(r.consumed, 10u + 10 + 1 + 5);
}

TEST(LoopTest, BadJumpTargets) {
  struct Case {
    std::uint8_t target;
    std::string cls;
    std::string message;
    std::uint64_t consumed;  // the JUMP is charged before its target is tested
  };
  const Case cases[] = {
      {3, "builtin.RuntimeError", "invalid jump: out of bounds", 20},
      {200, "builtin.RuntimeError", "invalid jump: out of bounds", 20},
      {0, "builtin.RuntimeError", "invalid jump destination", 20},
      {2, "builtin.RuntimeError", "invalid jump destination", 20},
  };
  for (const Case& c : cases) {
    StubEngine engine;
    auto r = run(engine, Code({{OpCode::LDPTR1, {1, c.target}}, {OpCode::JUMP, {1}}, {OpCode::TERM, {}}}));
    expectRaised(r, c.cls, c.message);
    EXPECT_EQ(r.consumed, c.consumed);
    // The trace shows the operand as written, register 1, and not the target in it, so the text is
    // the same for all cases.
    EXPECT_EQ(r.result.error().Trace(), (std::vector<std::string>{"runtime.root() ... [0x1: JUMP 0x1]"}));
  }
}

TEST(LoopTest, JumpWithoutAPointerRaisesWithTheTrace) {
  StubEngine engine;
  // Register 9 is never written. The handler fails before JUMP is charged, so the total stays at
  // the 1 of the DEST, unlike a bad target, where the JUMP has been paid for.
  auto r = run(engine, Code({{OpCode::DEST, {}}, {OpCode::JUMP, {9}}}));
  expectRaised(r, "builtin.ReferenceError", "not a pointer: $9");
  EXPECT_EQ(r.consumed, 1u);
  EXPECT_EQ(r.result.error().Trace(), (std::vector<std::string>{"runtime.root() ... [0x1: JUMP 0x9]"}));
}

TEST(LoopTest, FailedChargeEndsTheRunAfterTheHandlerRan) {
  // With 12 units the first LDPTR1 takes 10 and leaves 2, too little for the second one. The error
  // is traced to that second instruction, and the YIELD is not reached.
  StubEngine engine(12);
  auto r = run(engine, Code({{OpCode::LDPTR1, {1, 7}}, {OpCode::LDPTR1, {2, 8}}, {OpCode::YIELD, {1, 0}}}));
  expectRaised(r, "builtin.FuelError", "fuel exhausted");
  EXPECT_EQ(r.consumed, 10u);  // the failed charge took nothing
  EXPECT_EQ(r.result.error().Trace(), (std::vector<std::string>{"runtime.root() ... [0x1: LDPTR1 0x2 0x8]"}));
}

TEST(LoopTest, ObtainAndYieldMoveValuesBetweenSets) {
  RegisterSet inputs;
  // Slot 4 is the only input, so the OBTAIN from slot 5 finds nothing and gives null instead of
  // raising.
  inputs.Set(4, values::Pointer(44));
  StubEngine engine;
  auto r = run(engine,
               Code({{OpCode::OBTAIN, {1, 4}},   // filled slot
                     {OpCode::OBTAIN, {2, 5}},   // empty slot: null
                     {OpCode::YIELD, {1, 0}},
                     {OpCode::YIELD, {2, 1}},
                     {OpCode::YIELD, {3, 2}},    // empty register: null
                     {OpCode::LDPTR1, {1, 9}},
                     {OpCode::YIELD, {1, 0}}}),  // the second write wins
               inputs);
  ASSERT_TRUE(r.result.has_value());
  EXPECT_EQ(ptrAt(*r.result, 0), 9u);
  EXPECT_EQ(r.result->Get(1).GetTag(), Register::Tag::Null);
  // A yielded null counts as a written slot, so Has is true here, while a slot that no YIELD wrote
  // is absent.
  EXPECT_TRUE(r.result->Has(2));
  EXPECT_EQ(r.result->Get(2).GetTag(), Register::Tag::Null);
  // Two OBTAIN and four YIELD at 5 each, plus 10 for LDPTR1, make 40.
  EXPECT_EQ(r.consumed, 6 * 5u + 10);
}

TEST(LoopTest, AnOpcodeWithoutAHandlerRaises) {
  InstructionSet table = NewInstructionSet();
  // Clearing one entry of a local table gives a valid opcode without a handler. The TERM run shows
  // that the other entries still work, and the DEST run must raise before anything is charged.
  table[static_cast<std::uint8_t>(OpCode::DEST)] = nullptr;
  StubEngine engine(1000, nullptr, table);
  auto r = run(engine, Code({{OpCode::TERM, {}}}));
  ASSERT_TRUE(r.result.has_value());
  auto bad = run(engine, Code({{OpCode::DEST, {}}}));
  expectRaised(bad, "builtin.RuntimeError", "invalid opcode: 0x1");
  EXPECT_EQ(bad.consumed, 0u);
}

TEST(InstructionSetTest, FilledFromTheOpcodeTable) {
  const InstructionSet table = NewInstructionSet();
  int filled = 0;
  // The counter is an int because an 8-bit one would wrap from 255 to 0 and the loop would not
  // end.
  for (int b = 0; b < 256; ++b) {
    const bool defined = opcode::Metadata(static_cast<OpCode>(b)) != nullptr;
    EXPECT_EQ(table[b] != nullptr, defined) << b;
    filled += table[b] != nullptr;
  }
  // A fixed total catches an opcode added to or dropped from the table, which the comparison above
  // misses because both sides change together. Update it along with the table.
  EXPECT_EQ(filled, 73);
  for (OpCode op : {OpCode::BMAKE, OpCode::BUILD, OpCode::EMIT, OpCode::RECEIVER}) {
    EXPECT_EQ(table[static_cast<std::uint8_t>(op)], nullptr);
  }
  // One handler serves the different widths; it takes the width from the number of operand bytes.
  for (OpCode op : {OpCode::LDPTR1, OpCode::LDPTR4, OpCode::LDPTR8}) {
    EXPECT_EQ(table[static_cast<std::uint8_t>(op)], &opLDPTR);
  }
}

// Walks the opcode list: an opcode that runs has its handler in both forms
// and its meaning, a name-only one none of them.
TEST(InstructionSetTest, EveryOpcodeOfTheListHasItsHandler) {
  for (const opcode::OpcodeMetadata& m : opcode::kOpcodeTable) {
    EXPECT_EQ(HandlerOf(m.code) != nullptr, m.defined) << m.str;
    EXPECT_EQ(m.meaning.empty(), !m.defined) << m.str;
    if (m.defined) {
      // The second form is found through the opcode's kind, which indexes kExec, and a decoded Op
      // must carry the same fuel as the table.
      EXPECT_NE(kExec[static_cast<std::size_t>(KindOf(m.code))], nullptr) << m.str;
      EXPECT_EQ(Op::Of(m.code, {}).fuel, m.fuel) << m.str;
    }
  }
}

}  // namespace
}  // namespace volm::runtime
