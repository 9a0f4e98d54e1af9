/*
 * Checks that the callback walk over an instruction's register operands agrees with the two list
 * functions, and that a function's table from register ids to VM register numbers answers only for
 * its own run of ids. The walk test turns instruction text into a list plus its numbering through
 * the fixture's code(), then compares walk and lists one instruction at a time. The table tests
 * build RegisterNumbers by hand from a first id and a run length.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codegen/register_operands.h"
#include "codegen/tests/instruction_list_fixture.h"

namespace codegen {
namespace {

using namespace codegen::testing;

// The walk meets the operands used_registers and read_registers report, in
// the same order, and passes over the ones without a number.
TEST(RegisterOperands, TheWalkMeetsWhatTheListsReport) {
  struct Case {
    std::string_view code;
    std::vector<std::uint64_t> met;  // in order, over the whole list
    // One flag per entry of met, true where the instruction reads the register; the first operand
    // of Add, $2, is its result and so false.
    std::vector<bool> reads;
  };
  // Only the $ operands count: Slice also names v7 and v8 but yields just 5 and 6, and Setfld's &2
  // is skipped.
  const Case cases[] = {
      {"Add $2 $0 $1", {2, 0, 1}, {false, true, true}},
      {"Jumpi $4 $3", {4, 3}, {true, true}},
      {"Setfld $1 &2 $0", {1, 0}, {true, true}},
      {"Slice v7 $5 v8 $6", {5, 6}, {true, true}},
      {"LoadPtr $3 Address(9); Dest 1; Term", {3}, {false}},
  };
  for (const Case& c : cases) {
    const Code code = testing::code(c.code);
    std::vector<std::uint64_t> met;
    std::vector<bool> met_reads;
    for (const CodegenInstruction& instruction : code.list) {
      // Restarted for each instruction because the lists report per instruction, while met and
      // met_reads grow over the whole list.
      std::vector<std::uint64_t> here;
      std::vector<std::uint64_t> read;
      for_each_numbered_register(instruction, code.numbers, [&](std::uint64_t number, bool reads, std::size_t) {
        here.push_back(number);
        if (reads) read.push_back(number);
        met_reads.push_back(reads);
      });
      EXPECT_EQ(here, used_registers(instruction, code.numbers)) << c.code;
      EXPECT_EQ(read, read_registers(instruction, code.numbers)) << c.code;
      met.insert(met.end(), here.begin(), here.end());
    }
    EXPECT_EQ(met, c.met) << c.code;
    EXPECT_EQ(met_reads, c.reads) << c.code;
  }
}

// A function's table covers one run of ids; ids outside it have no number.
TEST(RegisterNumbers, NumbersTheIdsOfItsRun) {
  // First id 40 and length 3, so the run is 40, 41 and 42.
  RegisterNumbers numbers(RegisterId(40), 3);
  // Lying in the run is not enough: an id has no number until set gives it one.
  EXPECT_EQ(numbers.find(RegisterId(40)), std::nullopt);
  numbers.set(RegisterId(42), 7);
  EXPECT_EQ(numbers.find(RegisterId(42)), 7u);
  EXPECT_EQ(numbers.number(RegisterId(42)), 7u);
  // 39 and 43 are the nearest ids on either side of the run. For them find answers nullopt and
  // number answers kUnnumbered.
  for (const std::uint64_t outside : {0, 39, 43, 1000}) {
    EXPECT_EQ(numbers.find(RegisterId(outside)), std::nullopt) << outside;
    EXPECT_EQ(numbers.number(RegisterId(outside)), RegisterNumbers::kUnnumbered) << outside;
  }
  // A default table has an empty run, so even id 0 has no number.
  EXPECT_EQ(RegisterNumbers().find(RegisterId(0)), std::nullopt);
}

TEST(RegisterNumbersDeathTest, AnIdOutsideTheRunOrANumberPastFourBytesAborts) {
  RegisterNumbers numbers(RegisterId(40), 3);
  // The message gives the end as exclusive: 40 + 3 = 43 is the first id refused.
  EXPECT_DEATH(numbers.set(RegisterId(43), 1), "register id 43 outside the function's ids 40 to 43");
  EXPECT_DEATH(numbers.set(RegisterId(40), 0xffffffff), "VM register number 4294967295 out of range");
}

}  // namespace
}  // namespace codegen
