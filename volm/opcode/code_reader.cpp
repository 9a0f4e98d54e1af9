/*
 * Splits bytecode into instructions, asking a count function how many operand bytes follow each
 * opcode byte.
 */
#include "volm/opcode/code_reader.h"

#include "volm/opcode/opcode.h"

namespace volm::opcode {

std::optional<std::size_t> VmOperandCount(std::uint8_t byte) {
  const auto [args, defined] = Operands(static_cast<OpCode>(byte));
  if (!defined) return std::nullopt;
  return static_cast<std::size_t>(args);
}

// Call only while Done is false: the opcode byte is read without a bounds test.
std::expected<CodeInstruction, CodeError> CodeReader::Next() {
  CodeInstruction at{.line = line_, .offset = pos_, .byte = code_[pos_], .operands = code_.subspan(pos_ + 1)};
  const std::optional<std::size_t> count = count_(at.byte);
  if (!count) return std::unexpected(CodeError{CodeFault::UnknownOpcode, at, 0});
  if (at.operands.size() < *count) return std::unexpected(CodeError{CodeFault::Truncated, at, *count});
  at.operands = at.operands.first(*count);
  // Reached only after both tests pass. With three operands, pos_ moves by 4 and line_ by 1.
  pos_ += 1 + *count;
  ++line_;
  return at;
}

}  // namespace volm::opcode
