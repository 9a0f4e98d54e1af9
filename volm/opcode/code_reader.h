#pragma once
// Bytecode read back into its instructions, one at a time: the opcode byte
// and the operand bytes that its count gives. The disassembler (Bin2Asm),
// the lab's manifest compiler and the compiler's function listing all walk
// code this way; they differ only in what they make of each instruction and
// in the words of their errors.
//
//   CodeReader reader(code);
//   while (!reader.Done()) {
//     auto next = reader.Next();   // 65 01 02 03: byte 0x65, operands 01 02 03
//     if (!next) ...               // next.error().fault says why
//   }
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>

namespace volm::opcode {

// One instruction as its bytes give it.
struct CodeInstruction {
  std::size_t line = 0;    // its place in the code, from 0: instructions are counted, not bytes
  std::size_t offset = 0;  // of the opcode byte
  std::uint8_t byte = 0;   // the opcode byte
  std::span<const std::uint8_t> operands;
};

enum class CodeFault : std::uint8_t {
  UnknownOpcode,  // a byte that the count refuses
  Truncated,      // the code ends inside the instruction's operands
};

// Where reading stopped: the instruction that could not be read whole (its
// operands are the bytes that are left) and, when cut short, how many operand
// bytes it takes.
struct CodeError {
  CodeFault fault = CodeFault::UnknownOpcode;
  CodeInstruction at;
  std::size_t needed = 0;
};

// The operand bytes that follow an opcode byte, or none for a byte that is no
// instruction.
using OperandCount = std::optional<std::size_t> (*)(std::uint8_t byte);

// The VM's count: the operand bytes of the byte's row of the opcode list;
// none for a byte without one (the name-only mnemonics included).
std::optional<std::size_t> VmOperandCount(std::uint8_t byte);

class CodeReader {
 public:
  explicit CodeReader(std::span<const std::uint8_t> code, OperandCount count = VmOperandCount)
      : code_(code), count_(count) {}

  bool Done() const { return pos_ >= code_.size(); }

  // The next instruction. After an error the reader stays where it was, so
  // it never reports past a fault.
  std::expected<CodeInstruction, CodeError> Next();

 private:
  std::span<const std::uint8_t> code_;
  OperandCount count_;
  std::size_t pos_ = 0;
  std::size_t line_ = 0;
};

}  // namespace volm::opcode
