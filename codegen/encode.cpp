#include "codegen/encode.h"

#include <string>

#include <fmt/format.h>

#include "codegen/lookup.h"
#include "support/invariant.h"

namespace codegen {
namespace {

using diagnostics::CompileError;

std::uint8_t register_byte(const CodegenInstruction& instruction, std::size_t operand) {
  const RegisterOperand& reg = instruction.reg(operand);
  const std::string_view kind = instruction.info().name;
  const std::optional<std::uint64_t> number = reg.alloc();
  if (!number) {
    support::Abort(
        fmt::format("{} instruction with an unallocated register: {}", kind, diagnostics::debug::debug_text(reg)));
  }
  // The register reuse pass keeps every number within one byte.
  if (*number > 0xFF) {
    support::Abort(fmt::format("{} instruction with VM register {} past one byte", kind, *number));
  }
  return static_cast<std::uint8_t>(*number);
}

std::uint64_t pointer_value(const CodegenInstruction& instruction) {
  const Symbol& symbol = instruction.symbol();
  if (symbol.kind != Symbol::Kind::Address) {
    support::Abort(fmt::format("{} instruction without allocated pointer: {}", instruction.info().name,
                               symbol_debug_text(symbol)));
  }
  return symbol.value();
}

void append_minimal_be(std::uint64_t value, std::vector<std::uint8_t>& out) {
  for (std::size_t i = pointer_byte_count(value); i-- > 0;) {
    out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  }
}

// The one-byte operand of an Immediate layout item.
diagnostics::CompileResult<std::uint8_t> immediate_byte(const CodegenInstruction& instruction, std::size_t operand) {
  const Operand& value = instruction.operands()[operand];
  if (const auto* slot = std::get_if<Slot>(&value)) return slot->value;
  if (const auto* storage = std::get_if<StorageSlot>(&value)) return storage->id;
  // An Obtain or Yield position. Two bytes would be read by the VM as a
  // position and a next opcode, so a position past one byte is refused.
  const std::uint64_t position = pointer_value(instruction);
  if (position > 0xFF) {
    return std::unexpected(CompileError(CompileError::Kind::CompilerError,
                                        fmt::format("{} position {} does not fit in one byte",
                                                    instruction.info().name, position)));
  }
  return static_cast<std::uint8_t>(position);
}

diagnostics::CompileResult<void> append_operands(const CodegenInstruction& instruction,
                                                 std::vector<std::uint8_t>& out) {
  const InstructionInfo& info = instruction.info();
  OpCode opcode = info.opcode;
  if (opcode == OpCode::LDPTR1) opcode = ldptr_opcode(pointer_byte_count(pointer_value(instruction)));
  out.push_back(opcode_byte(opcode));

  for (const LayoutItem& item : info.operand_layout()) {
    switch (item.byte) {
      case OperandByte::Register:
        out.push_back(register_byte(instruction, item.operand));
        break;
      case OperandByte::Immediate: {
        auto byte = immediate_byte(instruction, item.operand);
        if (!byte) return std::unexpected(byte.error());
        out.push_back(*byte);
        break;
      }
      case OperandByte::TypeCode: {
        auto code = vm_type_code(instruction.reg(item.operand));
        if (!code) return std::unexpected(code.error());
        out.push_back(static_cast<std::uint8_t>(*code));
        break;
      }
      case OperandByte::Pointer:
        append_minimal_be(pointer_value(instruction), out);
        break;
    }
  }

  if (info.encoding == InstructionEncoding::Negated) {
    const std::uint8_t result = register_byte(instruction, 0);
    out.insert(out.end(), {opcode_byte(OpCode::NOT), result, result});
  }
  return {};
}

}  // namespace

std::vector<std::uint8_t> encode_minimal_be(std::uint64_t value) {
  std::vector<std::uint8_t> bytes;
  append_minimal_be(value, bytes);
  return bytes;
}

diagnostics::CompileResult<void> append_instruction_code(const CodegenInstruction& instruction,
                                                         std::vector<std::uint8_t>& out) {
  const std::size_t start = out.size();
  auto done = append_operands(instruction, out);
  if (!done) out.resize(start);
  return done;
}

diagnostics::CompileResult<std::vector<std::uint8_t>> encode_instruction(const CodegenInstruction& instruction) {
  std::vector<std::uint8_t> bytes;
  auto done = append_instruction_code(instruction, bytes);
  if (!done) return std::unexpected(done.error());
  return bytes;
}

diagnostics::CompileResult<std::vector<std::uint8_t>> encode_function(const CodegenModule& module, FunctionId index) {
  const ModuleFunction& function = function_by_id(module, index);
  const std::vector<CodegenInstruction>& instructions = function.instructions;
  std::size_t count = instructions.size();
  // A Term that closes the list is left out; one anywhere else stays.
  if (count > 0 && instructions.back().kind() == InstructionKind::Term) --count;

  std::vector<std::uint8_t> code;
  // Most instructions take three or four bytes.
  code.reserve(4 * count);
  for (std::size_t i = 0; i < count; ++i) {
    auto done = append_instruction_code(instructions[i], code);
    if (done) continue;
    CompileError error = done.error();
    if (error.kind() == CompileError::Kind::CompilerError) {
      error = CompileError(error.kind(), error.text() + " in function " + function_path(function));
    }
    return std::unexpected(std::move(error));
  }
  return code;
}

}  // namespace codegen
