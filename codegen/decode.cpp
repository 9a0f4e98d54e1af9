#include "codegen/decode.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "codegen/log_targets.h"
#include "codegen/types.h"

namespace codegen {
namespace {

using diagnostics::CompileError;
using diagnostics::CompileResult;

// The kind each opcode byte decodes to: the kind that encodes to it alone.
// The composite comparisons share their opcode with Lt, Gt and Eq and are
// never decoded; all eight LDPTRn give LoadPtr.
constexpr auto kKindByOpcode = [] {
  std::array<std::optional<InstructionKind>, 256> kinds{};
  for (const InstructionInfo& info : kInstructionTable) {
    if (info.encoding == InstructionEncoding::Negated) continue;
    const bool pointer_load = info.kind == InstructionKind::LoadPtr;
    for (std::size_t n = 0; n < (pointer_load ? 8u : 1u); ++n) {
      auto& slot = kinds[opcode_byte(info.opcode) + n];
      if (slot) throw "two kinds decode from one opcode";
      slot = info.kind;
    }
  }
  return kinds;
}();

Operand placeholder(OperandRole role) {
  switch (role) {
    case OperandRole::Target:
    case OperandRole::Read:
      return Register{RegisterId(0), 0, CodegenType(), std::nullopt, std::nullopt};
    case OperandRole::Pointer:
    case OperandRole::Position:
      return Symbol::address(0);
    case OperandRole::Method:
    case OperandRole::Field:
      return Slot{0};
    case OperandRole::Storage:
      return StorageSlot{0, CodegenType()};
    case OperandRole::Label:
      break;
  }
  return std::optional<LabelId>();
}

// An immediate byte goes to the kind's one Slot, StorageSlot or position.
void set_immediate(CodegenInstruction& instruction, std::size_t operand, std::uint8_t byte) {
  switch (instruction.info().roles[operand]) {
    case OperandRole::Storage:
      instruction.storage_slot().id = byte;
      break;
    case OperandRole::Position:
      instruction.set_symbol(Symbol::address(byte));
      break;
    default:
      instruction.slot().value = byte;
      break;
  }
}

}  // namespace

CompileResult<CodegenInstruction> instruction_from_opcode(std::uint8_t byte) {
  auto opcode = opcode_from_byte(byte);
  if (!opcode) return std::unexpected(opcode.error());
  const auto kind = kKindByOpcode[byte];
  if (!kind) {
    instruction_log().Error("no instruction implemented for opcode {}", *opcode);
    return std::unexpected(
        CompileError(CompileError::Kind::NotImplemented, fmt::format("no instruction for opcode {}", *opcode)));
  }
  std::vector<Operand> operands;
  for (OperandRole role : instruction_info(*kind).operands()) operands.push_back(placeholder(role));
  CodegenInstruction instruction(*kind, std::move(operands));
  if (*kind == InstructionKind::LoadPtr) {
    instruction.expect_pointer_bytes(static_cast<std::uint8_t>(byte - opcode_byte(VmOpcode::Ldptr1) + 1));
  }
  return instruction;
}

CompileResult<void> set_operand_registers(CodegenInstruction& instruction, std::span<const std::uint8_t> bytes) {
  const std::size_t expected = operand_kinds(instruction).size();
  if (bytes.size() != expected) {
    return std::unexpected(CompileError::invalid_array_length(expected, bytes.size()));
  }
  const InstructionInfo& info = instruction.info();
  CodegenInstruction filled = instruction;
  std::size_t at = 0;
  for (const LayoutItem& item : info.operand_layout()) {
    switch (item.byte) {
      case OperandByte::Register:
        filled.reg(item.operand).alloc = bytes[at++];
        break;
      case OperandByte::Immediate:
        set_immediate(filled, item.operand, bytes[at++]);
        break;
      case OperandByte::TypeCode: {
        auto type = datatype_from_vm_code(bytes[at++]);
        if (!type) return std::unexpected(type.error());
        filled.reg(item.operand).ty = std::move(*type);
        break;
      }
      case OperandByte::Pointer: {
        // The value bytes are all that the other items leave.
        const std::size_t n = expected - (info.layout_size - 1);
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < n; ++i) value = (value << 8) | bytes[at++];
        filled.set_symbol(Symbol::address(value));
        break;
      }
    }
  }
  instruction = std::move(filled);
  return {};
}

CompileResult<std::vector<CodegenInstruction>> decode_function(std::span<const std::uint8_t> code) {
  std::vector<CodegenInstruction> decoded;
  std::size_t at = 0;
  while (at < code.size()) {
    auto instruction = instruction_from_opcode(code[at++]);
    if (!instruction) return std::unexpected(instruction.error());
    const std::size_t n = operand_kinds(*instruction).size();
    // Cut short: the bytes end inside its operands.
    if (code.size() - at < n) break;
    auto filled = set_operand_registers(*instruction, code.subspan(at, n));
    if (!filled) return std::unexpected(filled.error());
    at += n;
    decoded.push_back(std::move(*instruction));
  }
  return decoded;
}

}  // namespace codegen
