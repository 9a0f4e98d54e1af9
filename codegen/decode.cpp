#include "codegen/decode.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "codegen/log_targets.h"
#include "codegen/types.h"
#include "support/invariant.h"
#include "volm/opcode/code_reader.h"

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

// The operand bytes after an opcode byte that decodes to a kind, as
// operand_kinds() counts them; none for any other byte.
std::optional<std::size_t> decoded_operand_count(std::uint8_t byte) {
  const auto kind = kKindByOpcode[byte];
  if (!kind) return std::nullopt;
  const InstructionInfo& info = instruction_info(*kind);
  if (*kind != InstructionKind::LoadPtr) return info.layout_size;
  // Its pointer item stands for the n value bytes of LDPTRn.
  return info.layout_size - 1 + (byte - opcode_byte(OpCode::LDPTR1) + 1);
}

Operand placeholder(OperandRole role) {
  switch (role) {
    case OperandRole::Target:
    case OperandRole::Read:
      return RegisterOperand(RegisterId(0));
    case OperandRole::Pointer:
    case OperandRole::Position:
      return Symbol::address(0);
    case OperandRole::Method:
    case OperandRole::Field:
      return Slot{0};
    case OperandRole::Storage:
      return StorageSlot{0};
    case OperandRole::Label:
      break;
  }
  return LabelOperand();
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
    instruction_log().Error("no instruction implemented for opcode {}", opcode_name(*opcode));
    return std::unexpected(CompileError(CompileError::Kind::NotImplemented,
                                        fmt::format("no instruction for opcode {}", opcode_name(*opcode))));
  }
  const auto roles = instruction_info(*kind).operands();
  std::array<Operand, kMaxOperands> operands;
  for (std::size_t i = 0; i < roles.size(); ++i) operands[i] = placeholder(roles[i]);
  CodegenInstruction instruction(*kind, std::span<const Operand>(operands.data(), roles.size()));
  if (*kind == InstructionKind::LoadPtr) {
    instruction.expect_pointer_bytes(static_cast<std::uint8_t>(byte - opcode_byte(OpCode::LDPTR1) + 1));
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
        // Read back, a register is named by its VM number.
        filled.reg(item.operand).set_id(RegisterId(bytes[at++]));
        break;
      case OperandByte::Immediate:
        set_immediate(filled, item.operand, bytes[at++]);
        break;
      case OperandByte::TypeCode: {
        auto type = datatype_from_vm_code(bytes[at++]);
        if (!type) return std::unexpected(type.error());
        filled.reg(item.operand).set_type_kind(type->kind());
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
  volm::opcode::CodeReader reader(code, decoded_operand_count);
  while (!reader.Done()) {
    auto next = reader.Next();
    // Cut short: the bytes end inside its operands.
    if (!next && next.error().fault == volm::opcode::CodeFault::Truncated) break;
    // A byte without a count has no kind, and is refused here.
    auto instruction = instruction_from_opcode(next ? next->byte : next.error().at.byte);
    if (!instruction) return std::unexpected(instruction.error());
    support::Check(next.has_value(), "decode: an opcode with a kind but no operand count");
    auto filled = set_operand_registers(*instruction, next->operands);
    if (!filled) return std::unexpected(filled.error());
    decoded.push_back(std::move(*instruction));
  }
  return decoded;
}

}  // namespace codegen
