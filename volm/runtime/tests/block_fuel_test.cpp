// Fuel charged by block: the loop charges a straight run of instructions at
// its entry, yet every figure, failure point and trace is the one that
// charging each instruction once it ran gives.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/time.h>

#include "volm/runtime/interpreter.h"
#include "volm/runtime/testing/scope_fixture.h"
#include "volm/values/int256.h"

namespace volm::runtime {
namespace {

using opcode::OpCode;
using testing::Code;
using testing::StubEngine;

struct Ran {
  Expected<RegisterSet> out;
  std::uint64_t consumed;
};

Ran runWith(std::uint64_t fuel, const Instructions& code, Register input) {
  StubEngine engine(fuel);
  RegisterSet inputs;
  inputs.Set(0, std::move(input));
  auto out = RunInstructions(engine, code, inputs);
  return {std::move(out), engine.Consumed()};
}

void expectFailure(const Ran& r, std::string_view message, std::string_view line, std::uint64_t consumed,
                   std::string_view label) {
  ASSERT_FALSE(r.out.has_value()) << label;
  EXPECT_EQ(r.out.error().Error(), message) << label;
  EXPECT_EQ(r.out.error().Trace(), std::vector<std::string>{"runtime.root() ... " + std::string(line)}) << label;
  EXPECT_EQ(r.consumed, consumed) << label;
}

// A block of five, then FUEL (charged on its own) reading what they left.
TEST(BlockFuelTest, RunningOutAtEachPositionOfABlock) {
  const Instructions code = Code({{OpCode::OBTAIN, {1, 0}},
                                  {OpCode::INCR, {1}},
                                  {OpCode::ADD, {2, 1, 1}},
                                  {OpCode::COPY, {3, 2}},
                                  {OpCode::YIELD, {3, 0}},
                                  {OpCode::FUEL, {4}},
                                  {OpCode::YIELD, {4, 1}}});
  const std::uint64_t costs[] = {5, 10, 20, 5, 5};
  const char* const lines[] = {"[0x0: OBTAIN 0x1 0x0]", "[0x1: INCR 0x1]", "[0x2: ADD 0x2 0x1 0x1]",
                               "[0x3: COPY 0x3 0x2]", "[0x4: YIELD 0x3 0x0]"};
  std::uint64_t before = 0;
  for (int p = 0; p < 5; ++p) {
    // Enough for the instructions before p and all but one of p's own.
    const Ran r = runWith(before + costs[p] - 1, code, values::U64(1));
    expectFailure(r, "fuel exhausted", lines[p], before, "position " + std::to_string(p));
    before += costs[p];
  }

  for (std::uint64_t fuel : {std::uint64_t{1000}, before + 10 + 5}) {
    const Ran r = runWith(fuel, code, values::U64(1));
    ASSERT_TRUE(r.out.has_value()) << r.out.error().Error();
    EXPECT_EQ(r.out->Get(0).AsU64().Value(), 4u);
    EXPECT_EQ(r.out->Get(1).As<values::U256>()->Value(), values::Uint256(fuel - before)) << fuel;
    EXPECT_EQ(r.consumed, before + 10 + 5);
  }
}

// A raise in the middle of a block charges what it charges alone, whether
// the block was paid ahead (and gets back what did not run) or not.
TEST(BlockFuelTest, ARaiseInABlockChargesWhatItChargesAlone) {
  const Instructions code = Code({{OpCode::OBTAIN, {1, 0}},
                                  {OpCode::INCR, {1}},
                                  {OpCode::COPY, {2, 1}},
                                  {OpCode::COPY, {3, 2}},
                                  {OpCode::YIELD, {3, 0}}});
  // The block costs 30; the INCR that overflows charges its 10 in full.
  for (std::uint64_t fuel : {1000, 30, 29, 15}) {
    const Ran r = runWith(fuel, code, values::U64(UINT64_MAX));
    expectFailure(r, "increment overflow", "[0x1: INCR 0x1]", 15, "fuel " + std::to_string(fuel));
    EXPECT_EQ(r.out.error().Class(), "builtin.OverflowError");
  }
  expectFailure(runWith(14, code, values::U64(UINT64_MAX)), "fuel exhausted", "[0x1: INCR 0x1]", 5, "fuel 14");
}

// The raise names its own line however many jumps came before it.
TEST(BlockFuelTest, ARaiseAfterJumpsNamesItsLine) {
  // Two rounds of DEST, INCR, JUMP; the third INCR overflows.
  const Instructions code = Code({{OpCode::OBTAIN, {1, 0}},
                                  {OpCode::LDPTR1, {9, 2}},
                                  {OpCode::DEST, {}},
                                  {OpCode::INCR, {1}},
                                  {OpCode::JUMP, {9}}});
  const Ran r = runWith(1000, code, values::U64(UINT64_MAX - 2));
  expectFailure(r, "increment overflow", "[0x3: INCR 0x1]", 15 + 2 * 21 + 11, "loop");
}

// A call runs on the fuel that the instructions before it left: nothing of
// the caller's later instructions is charged ahead of it.
TEST(BlockFuelTest, ACallSeesTheFuelLeftBeforeIt) {
  StubEngine engine(1000);
  Routine level;
  level.name = "Level";
  level.point = 7;
  level.fields.Outputs = testing::Fields({{"fuel", datatypes::PrimitiveType(datatypes::PrimitiveCode::U256)}});
  level.instructs = Code({{OpCode::FUEL, {1}}, {OpCode::YIELD, {1, 0}}});
  engine.routines[7] = level;
  const Instructions code = Code({{OpCode::LDPTR1, {1, 7}},
                                  {OpCode::CARGS, {2}},
                                  {OpCode::CALLR, {3, 1, 2}},
                                  {OpCode::GETFLD, {4, 3, 0}},
                                  {OpCode::YIELD, {4, 0}},
                                  {OpCode::COPY, {5, 4}},
                                  {OpCode::COPY, {6, 5}}});
  auto out = RunInstructions(engine, code, {});
  ASSERT_TRUE(out.has_value()) << out.error().Error();
  EXPECT_EQ(out->Get(0).As<values::U256>()->Value(), values::Uint256(1000 - 15));
  // LDPTR1 10, CARGS 5, FUEL 10, YIELD 5, CALLR 30, GETFLD 10, YIELD 5, COPY 5 twice.
  EXPECT_EQ(engine.Consumed(), 85u);
}

// A stopped tank refuses every later charge, whatever fuel it had left, and
// says why.
TEST(BlockFuelTest, AStoppedTankRefusesEveryCharge) {
  Fueltank tank(100);
  ASSERT_TRUE(tank.Exhaust(30));
  EXPECT_EQ(tank.Refusal(), "fuel exhausted");
  tank.Stop();
  EXPECT_FALSE(tank.Exhaust(1));
  EXPECT_FALSE(tank.Exhaust(0));
  EXPECT_EQ(tank.Level(), 0u);
  EXPECT_EQ(tank.Consumed(), 30u);
  EXPECT_EQ(tank.Refusal(), "call interrupted");
}

StubEngine* alarmed = nullptr;
void stopAlarmed(int) { alarmed->Tank().Stop(); }

// A loop without end, stopped from a signal handler while it runs, ends as
// when its fuel runs out, saying it was interrupted.
TEST(BlockFuelTest, ALoopStoppedFromASignalHandlerEnds) {
  StubEngine engine(std::uint64_t{1} << 40);
  alarmed = &engine;
  struct sigaction action {};
  action.sa_handler = stopAlarmed;
  sigemptyset(&action.sa_mask);
  struct sigaction previous {};
  ASSERT_EQ(::sigaction(SIGALRM, &action, &previous), 0);
  itimerval timer{};
  timer.it_value.tv_usec = 20000;
  ASSERT_EQ(::setitimer(ITIMER_REAL, &timer, nullptr), 0);
  auto out = RunInstructions(engine, Code({{OpCode::LDPTR1, {9, 1}}, {OpCode::DEST, {}}, {OpCode::JUMP, {9}}}), {});
  ::sigaction(SIGALRM, &previous, nullptr);
  alarmed = nullptr;
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error().Error(), "call interrupted");
  EXPECT_EQ(out.error().Class(), "builtin.FuelError");
  EXPECT_GT(engine.Consumed(), 0u);
  EXPECT_LT(engine.Consumed(), std::uint64_t{1} << 40);
}

}  // namespace
}  // namespace volm::runtime
