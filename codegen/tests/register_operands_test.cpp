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

// The walk by id meets the operands the walk by number reports, in the same
// order, and passes over the ones without a number; its ids name those
// numbers.
TEST(RegisterOperands, WalkByIdMeetsWhatTheWalkByNumberReports) {
  struct Case {
    std::string_view code;
    std::string_view renumbered;  // every number plus 10
  };
  const Case cases[] = {
      {"Add $2 $0 $1", "Add $12 $10 $11"},
      {"Jumpi $4 $3", "Jumpi $14 $13"},
      {"Setfld $1 &2 $0", "Setfld $11 &2 $10"},
      {"Slice v7 $5 v8 $6", "Slice v7 $15 v8 $16"},
      {"LoadPtr $3 Address(9); Dest 1; Term", "LoadPtr $13 Address(9); Dest 1; Term"},
  };
  for (const Case& c : cases) {
    Code code = testing::code(c.code);
    RegisterNumbers renumbered = code.numbers;
    for (const CodegenInstruction& instruction : code.list) {
      const std::vector<std::uint64_t> used = used_registers(instruction, code.numbers);
      std::vector<std::uint64_t> read;
      std::vector<bool> read_reads;
      for_each_numbered_register(instruction, code.numbers, [&](std::uint64_t number, bool reads, std::size_t) {
        read.push_back(number);
        read_reads.push_back(reads);
      });
      std::vector<std::uint64_t> met;
      std::vector<bool> met_reads;
      for_each_numbered_id(instruction, code.numbers, [&](RegisterId id, std::uint64_t number, bool reads) {
        EXPECT_EQ(code.numbers.find(id), number);
        met.push_back(number);
        met_reads.push_back(reads);
        renumbered.set(id, number + 10);
      });
      EXPECT_EQ(met, read) << c.code;
      EXPECT_EQ(met_reads, read_reads) << c.code;
      EXPECT_EQ(met, used) << c.code;
    }
    EXPECT_EQ(text(code.list, renumbered), c.renumbered);
  }
}

// A function's table covers one run of ids; ids outside it have no number.
TEST(RegisterNumbers, NumbersTheIdsOfItsRun) {
  RegisterNumbers numbers(RegisterId(40), 3);
  EXPECT_EQ(numbers.find(RegisterId(40)), std::nullopt);
  numbers.set(RegisterId(42), 7);
  EXPECT_EQ(numbers.find(RegisterId(42)), 7u);
  EXPECT_EQ(numbers.number(RegisterId(42)), 7u);
  for (const std::uint64_t outside : {0, 39, 43, 1000}) {
    EXPECT_EQ(numbers.find(RegisterId(outside)), std::nullopt) << outside;
    EXPECT_EQ(numbers.number(RegisterId(outside)), RegisterNumbers::kUnnumbered) << outside;
  }
  const RegisterNumbers counted = RegisterNumbers::counting(RegisterId(5), 2);
  EXPECT_EQ(counted.find(RegisterId(5)), 0u);
  EXPECT_EQ(counted.find(RegisterId(6)), 1u);
  EXPECT_EQ(counted.find(RegisterId(7)), std::nullopt);
  EXPECT_EQ(RegisterNumbers().find(RegisterId(0)), std::nullopt);
}

TEST(RegisterNumbersDeathTest, AnIdOutsideTheRunOrANumberPastFourBytesAborts) {
  RegisterNumbers numbers(RegisterId(40), 3);
  EXPECT_DEATH(numbers.set(RegisterId(43), 1), "register id 43 outside the function's ids 40 to 43");
  EXPECT_DEATH(numbers.set(RegisterId(40), 0xffffffff), "VM register number 4294967295 out of range");
}

}  // namespace
}  // namespace codegen
