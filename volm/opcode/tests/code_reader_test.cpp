/*
 * Checks how CodeReader cuts bytecode into instructions, where it stops on bad code, and that the
 * operand count it uses can be replaced. The tests go through read_all, which collects
 * instructions until the code ends or a fault occurs, and they compare the line, offset, byte and
 * operands reported.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "volm/opcode/code_reader.h"

namespace volm::opcode {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Read {
  std::vector<CodeInstruction> instructions;
  std::optional<CodeError> error;
};

// Ends at the first fault, keeping the instructions read before it. It also calls Next once more
// there, to check that the reader fails again at the same offset instead of moving on.
Read read_all(const Bytes& code, OperandCount count = VmOperandCount) {
  Read out;
  CodeReader reader(code, count);
  while (!reader.Done()) {
    auto next = reader.Next();
    if (!next) {
      out.error = next.error();
      // A reader that failed stays at its fault.
      auto again = reader.Next();
      EXPECT_FALSE(again.has_value());
      EXPECT_EQ(again.error().at.offset, out.error->at.offset);
      break;
    }
    out.instructions.push_back(*next);
  }
  return out;
}

TEST(CodeReader, InstructionsWithTheirOperandsInOrder) {
  // ADD $1 $2 $3, LDPTR2 $2 0x0500, TERM
  const Bytes code = {0x65, 1, 2, 3, 0x12, 2, 5, 0, 0x00};
  const Read r = read_all(code);
  ASSERT_FALSE(r.error.has_value());
  ASSERT_EQ(r.instructions.size(), 3u);
  // ADD and LDPTR2 each take one opcode byte and three operand bytes, which puts the next
  // instructions at 4 and 8.
  const std::vector<std::size_t> offsets = {0, 4, 8};
  const std::vector<Bytes> operands = {{1, 2, 3}, {2, 5, 0}, {}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(r.instructions[i].line, i);
    EXPECT_EQ(r.instructions[i].offset, offsets[i]);
    EXPECT_EQ(r.instructions[i].byte, code[offsets[i]]);
    EXPECT_EQ(Bytes(r.instructions[i].operands.begin(), r.instructions[i].operands.end()), operands[i]);
  }
  // Empty code is done at once and gives no instructions.
  EXPECT_TRUE(read_all({}).instructions.empty());
}

TEST(CodeReader, StopsAtTheFirstFault) {
  struct Case {
    Bytes code;
    CodeFault fault;
    // The expected left counts the bytes after the faulty opcode byte, and needed stays 0 when the
    // opcode is unknown.
    std::size_t line, offset, needed, left;
  };
  const Case cases[] = {
      {{0x00, 0x07}, CodeFault::UnknownOpcode, 1, 1, 0, 0},     // no row
      {{0x2B, 0, 0, 0}, CodeFault::UnknownOpcode, 0, 0, 0, 3},  // BMAKE: a name without a count
      {{0x63, 0, 0x65, 1}, CodeFault::Truncated, 1, 2, 3, 1},   // INCR $0, then ADD cut short
      {{0x18, 1, 2, 3}, CodeFault::Truncated, 0, 0, 9, 3},      // LDPTR8
  };
  for (const Case& c : cases) {
    const Read r = read_all(c.code);
    ASSERT_TRUE(r.error.has_value());
    // Lines count from 0, so the faulty line's number equals the number of instructions read
    // before it.
    EXPECT_EQ(r.instructions.size(), c.line);
    EXPECT_EQ(r.error->fault, c.fault);
    EXPECT_EQ(r.error->at.line, c.line);
    EXPECT_EQ(r.error->at.offset, c.offset);
    EXPECT_EQ(r.error->at.byte, c.code[c.offset]);
    EXPECT_EQ(r.error->needed, c.needed);
    EXPECT_EQ(r.error->at.operands.size(), c.left);
  }
}

TEST(CodeReader, TakesAnotherCount) {
  // A reader that also knows BMAKE's three operands.
  const OperandCount with_bmake = [](std::uint8_t byte) -> std::optional<std::size_t> {
    return byte == 0x2B ? std::optional<std::size_t>(3) : VmOperandCount(byte);
  };
  const Read r = read_all({0x2B, 1, 2, 3, 0x00}, with_bmake);
  ASSERT_FALSE(r.error.has_value());
  // BMAKE takes its three bytes and TERM follows at offset 4; with the default count, 0x2B is an
  // unknown opcode.
  ASSERT_EQ(r.instructions.size(), 2u);
  EXPECT_EQ(r.instructions[0].operands.size(), 3u);
}

}  // namespace
}  // namespace volm::opcode
