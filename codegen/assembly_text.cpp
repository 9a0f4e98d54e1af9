/*
 * Turns decoded instructions into listing text. Each line starts from the opcode's mnemonic, then
 * follows the instruction's operand layout, so the order of the printed fields comes from the
 * instruction table and not from code per kind. Small helpers read the value behind each operand
 * byte, and the listing function numbers the finished lines. Nothing is kept between calls.
 */
#include "codegen/assembly_text.h"

#include <fmt/format.h>

#include "codegen/types.h"
#include "support/invariant.h"

namespace codegen {
namespace {

// Listings are read back from bytecode, where a register's id is its VM
// number.
std::uint64_t vm_register(const CodegenInstruction& instruction, std::size_t operand) {
  return instruction.reg(operand).id().value();
}

// The value of an Immediate layout item.
std::uint64_t immediate_value(const CodegenInstruction& instruction, std::size_t operand) {
  // The operand's role decides where the byte is kept: a storage slot's id, the address held by
  // the symbol, or else the plain slot value.
  switch (instruction.info().roles[operand]) {
    case OperandRole::Storage:
      return instruction.storage_slot().id;
    case OperandRole::Position:
      return register_address(instruction.symbol());
    default:
      return instruction.slot().value;
  }
}

// Reads the type code from the register operand's type; a type without one aborts with the
// instruction's name and the error text.
std::uint8_t type_code_byte(const CodegenInstruction& instruction, std::size_t operand) {
  auto code = vm_type_code(instruction.reg(operand));
  if (!code) {
    support::Abort(fmt::format("{} instruction to display: {}", instruction.info().name,
                               diagnostics::compile_error_text(code.error())));
  }
  return static_cast<std::uint8_t>(*code);
}

// "0x5" for one byte; from two bytes on every byte's two digits, which the
// lab's assembler needs (it takes no odd digit count but one).
std::string pointer_text(std::uint64_t value) {
  // The width is twice the byte count, so a three-byte 0x12345 prints as 0x012345.
  const std::size_t n = pointer_byte_count(value);
  if (n == 1) return fmt::format("0x{:x}", value);
  return fmt::format("0x{:0{}x}", value, 2 * n);
}

}  // namespace

std::string display_instruction(const CodegenInstruction& instruction) {
  const InstructionInfo& info = instruction.info();
  // Returns before the layout is read, so a composite instruction yields a message in place of
  // assembly text.
  if (info.encoding == InstructionEncoding::Negated) {
    return "display not implemented for composite instruction " + debug_instruction(instruction);
  }
  OpCode opcode = info.opcode;
  if (info.kind == InstructionKind::LoadPtr) {
    // The table's opcode is replaced by the one for the address's byte count. The pointer operand
    // below is sized from the same address, so mnemonic and digits agree.
    opcode = ldptr_opcode(pointer_byte_count(register_address(instruction.symbol())));
  }
  std::string line(opcode_mnemonic(opcode));
  for (const LayoutItem& item : info.operand_layout()) {
    switch (item.byte) {
      case OperandByte::Register:
        line += fmt::format(" ${:x}", vm_register(instruction, item.operand));
        break;
      case OperandByte::Immediate:
        line += fmt::format(" &{:x}", immediate_value(instruction, item.operand));
        break;
      case OperandByte::TypeCode:
        line += fmt::format(" &{:x}", type_code_byte(instruction, item.operand));
        break;
      case OperandByte::Pointer:
        line += " " + pointer_text(register_address(instruction.symbol()));
        break;
    }
  }
  return line;
}

std::vector<AssemblyLine> assembly_lines(std::span<const CodegenInstruction> instructions) {
  std::vector<AssemblyLine> lines;
  lines.reserve(instructions.size());
  for (const CodegenInstruction& instruction : instructions) {
    // The size is read before the push, so it is the new line's own position: 0 for the first.
    lines.push_back({lines.size(), display_instruction(instruction)});
  }
  return lines;
}

}  // namespace codegen
