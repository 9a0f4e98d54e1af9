#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "codegen/register_operands.h"
#include "codegen/tests/instruction_list_fixture.h"

namespace codegen {
namespace {

using namespace codegen::testing;

// The renumbering walk meets the operands the reading walk reports, in the
// same order, and passes over the ones without a number.
TEST(RegisterOperands, RenumberingWalkMeetsWhatTheReadingWalkReports) {
  struct Case {
    std::string_view code;
    std::string_view renumbered;  // every numbered operand plus 10
  };
  const Case cases[] = {
      {"Add $2 $0 $1", "Add $12 $10 $11"},
      {"Jumpi $4 $3", "Jumpi $14 $13"},
      {"Setfld $1 &2 $0", "Setfld $11 &2 $10"},
      {"Slice v7 $5 v8 $6", "Slice v7 $15 v8 $16"},
      {"LoadPtr $3 Address(9); Dest 1; Term", "LoadPtr $13 Address(9); Dest 1; Term"},
  };
  for (const Case& c : cases) {
    std::vector<CodegenInstruction> code = list(c.code);
    for (CodegenInstruction& instruction : code) {
      const std::vector<std::uint64_t> used = used_registers(instruction);
      std::vector<std::uint64_t> read;
      std::vector<bool> read_reads;
      for_each_numbered_register(instruction, [&](std::uint64_t number, bool reads, std::size_t) {
        read.push_back(number);
        read_reads.push_back(reads);
      });
      std::vector<std::uint64_t> met;
      std::vector<bool> met_reads;
      for_each_numbered_operand(instruction, [&](RegisterOperand& reg, std::uint64_t number, bool reads) {
        EXPECT_EQ(reg.alloc(), number);
        met.push_back(number);
        met_reads.push_back(reads);
        reg.set_alloc(number + 10);
      });
      EXPECT_EQ(met, read) << c.code;
      EXPECT_EQ(met_reads, read_reads) << c.code;
      EXPECT_EQ(met, used) << c.code;
    }
    EXPECT_EQ(text(code), c.renumbered);
  }
}

}  // namespace
}  // namespace codegen
