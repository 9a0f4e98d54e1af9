#include "codegen/encode.h"

#include <memory>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "codegen/lookup.h"
#include "support/invariant.h"

namespace codegen {
namespace {

using diagnostics::CompileError;

// The most bytes one instruction takes: the opcode, a register and eight
// pointer bytes.
constexpr std::size_t kMaxInstructionBytes = 16;

[[noreturn, gnu::cold, gnu::noinline]] void unnumbered_register(const CodegenInstruction& instruction,
                                                                 std::size_t operand) {
  const RegisterOperand& reg = instruction.reg(operand);
  const std::string_view kind = instruction.info().name;
  const std::optional<std::uint64_t> number = reg.alloc();
  if (!number) {
    support::Abort(
        fmt::format("{} instruction with an unallocated register: {}", kind, diagnostics::debug::debug_text(reg)));
  }
  support::Abort(fmt::format("{} instruction with VM register {} past one byte", kind, *number));
}

// The register reuse pass keeps every number within one byte.
[[gnu::always_inline]] inline std::uint8_t register_byte(const CodegenInstruction& instruction, std::size_t operand) {
  const std::optional<std::uint64_t> number = instruction.reg(operand).alloc();
  if (!number || *number > 0xFF) [[unlikely]] unnumbered_register(instruction, operand);
  return static_cast<std::uint8_t>(*number);
}

[[noreturn, gnu::cold, gnu::noinline]] void unassembled_pointer(const CodegenInstruction& instruction,
                                                                 const Symbol& symbol) {
  support::Abort(fmt::format("{} instruction without allocated pointer: {}", instruction.info().name,
                             symbol_debug_text(symbol)));
}

// The operand at the kind's Pointer or Position role, which the instruction
// was made with.
std::uint64_t pointer_value(const CodegenInstruction& instruction, const InstructionInfo& info) {
  const auto* symbol = std::get_if<Symbol>(&instruction.operands()[info.symbol_operand]);
  if (symbol == nullptr) [[unlikely]] symbol = &instruction.symbol();
  if (symbol->kind != Symbol::Kind::Address) [[unlikely]] unassembled_pointer(instruction, *symbol);
  return symbol->value();
}

std::size_t put_minimal_be(std::uint64_t value, std::uint8_t* out) {
  const std::size_t count = pointer_byte_count(value);
  for (std::size_t i = count; i-- > 0;) *out++ = static_cast<std::uint8_t>(value >> (8 * i));
  return count;
}

[[gnu::cold, gnu::noinline]] CompileError position_past_byte(const CodegenInstruction& instruction,
                                                             std::uint64_t position) {
  return CompileError(CompileError::Kind::CompilerError,
                      fmt::format("{} position {} does not fit in one byte", instruction.info().name, position));
}

// Writes the instruction's bytes at `out`, room for kMaxInstructionBytes;
// how many it wrote.
diagnostics::CompileResult<std::size_t> write_instruction(const CodegenInstruction& instruction, std::uint8_t* out) {
  const InstructionInfo& info = instruction.info();
  std::uint8_t* at = out;
  OpCode opcode = info.opcode;
  std::uint64_t pointer = 0;
  if (opcode == OpCode::LDPTR1) {
    pointer = pointer_value(instruction, info);
    opcode = ldptr_opcode(pointer_byte_count(pointer));
  }
  *at++ = opcode_byte(opcode);

  for (const LayoutItem& item : info.operand_layout()) {
    switch (item.byte) {
      case OperandByte::Register:
        *at++ = register_byte(instruction, item.operand);
        break;
      case OperandByte::Immediate: {
        const Operand& value = instruction.operands()[item.operand];
        if (const auto* slot = std::get_if<Slot>(&value)) {
          *at++ = slot->value;
        } else if (const auto* storage = std::get_if<StorageSlot>(&value)) {
          *at++ = storage->id;
        } else {
          // An Obtain or Yield position. Two bytes would be read by the VM
          // as a position and a next opcode, so a position past one byte is
          // refused.
          const std::uint64_t position = pointer_value(instruction, info);
          if (position > 0xFF) return std::unexpected(position_past_byte(instruction, position));
          *at++ = static_cast<std::uint8_t>(position);
        }
        break;
      }
      case OperandByte::TypeCode: {
        auto code = vm_type_code(instruction.reg(item.operand));
        if (!code) return std::unexpected(code.error());
        *at++ = static_cast<std::uint8_t>(*code);
        break;
      }
      case OperandByte::Pointer:
        at += put_minimal_be(pointer, at);
        break;
    }
  }

  if (info.encoding == InstructionEncoding::Negated) {
    const std::uint8_t result = register_byte(instruction, 0);
    *at++ = opcode_byte(OpCode::NOT);
    *at++ = result;
    *at++ = result;
  }
  return static_cast<std::size_t>(at - out);
}

}  // namespace

std::vector<std::uint8_t> encode_minimal_be(std::uint64_t value) {
  std::uint8_t bytes[8];
  return std::vector<std::uint8_t>(bytes, bytes + put_minimal_be(value, bytes));
}

diagnostics::CompileResult<void> append_instruction_code(const CodegenInstruction& instruction,
                                                         std::vector<std::uint8_t>& out) {
  std::uint8_t bytes[kMaxInstructionBytes];
  auto written = write_instruction(instruction, bytes);
  if (!written) return std::unexpected(std::move(written.error()));
  out.insert(out.end(), bytes, bytes + *written);
  return {};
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

  // Written into room for the longest codes, then copied out at its size.
  const auto room = std::make_unique_for_overwrite<std::uint8_t[]>(kMaxInstructionBytes * count + 1);
  std::size_t size = 0;
  for (std::size_t i = 0; i < count; ++i) {
    auto written = write_instruction(instructions[i], room.get() + size);
    if (written) {
      size += *written;
      continue;
    }
    CompileError error = written.error();
    if (error.kind() == CompileError::Kind::CompilerError) {
      error = CompileError(error.kind(), error.text() + " in function " + function_path(function));
    }
    return std::unexpected(std::move(error));
  }
  return std::vector<std::uint8_t>(room.get(), room.get() + size);
}

}  // namespace codegen
