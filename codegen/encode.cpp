#include "codegen/encode.h"

#include <array>
#include <memory>
#include <optional>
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

// The register reuse pass keeps every number within one byte; an operand
// without a number reads as one past it.
[[gnu::always_inline]] inline std::uint8_t register_byte(const CodegenInstruction& instruction, std::size_t operand) {
  const auto* reg = std::get_if<RegisterOperand>(&instruction.operands()[operand]);
  const std::uint64_t number = reg != nullptr ? reg->alloc().value_or(UINT64_MAX) : UINT64_MAX;
  if (number > 0xFF) [[unlikely]] unnumbered_register(instruction, operand);
  return static_cast<std::uint8_t>(number);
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

// The kinds whose bytes a program can make impossible: a Pmake of a type
// without VM type code, an Obtain or Yield position past one byte.
constexpr auto kMayRefuse = [] {
  std::array<bool, kInstructionKindCount> refuses{};
  for (std::size_t k = 0; k < kInstructionKindCount; ++k) {
    const InstructionInfo& info = kInstructionTable[k];
    refuses[k] = info.encoding == InstructionEncoding::TypeCode;
    for (const OperandRole role : info.operands()) refuses[k] = refuses[k] || role == OperandRole::Position;
  }
  return refuses;
}();

bool may_refuse(const CodegenInstruction& instruction) {
  return kMayRefuse[static_cast<std::size_t>(instruction.kind())];
}

// Why a kind of kMayRefuse has no bytes, if it has none.
[[gnu::noinline]] std::optional<CompileError> refusal(const CodegenInstruction& instruction) {
  const InstructionInfo& info = instruction.info();
  if (info.encoding == InstructionEncoding::TypeCode) {
    if (auto code = vm_type_code(instruction.reg(0)); !code) return std::move(code.error());
  }
  if (info.symbol_operand != InstructionInfo::kNoSymbol && info.opcode != OpCode::LDPTR1) {
    // Two bytes would be read by the VM as a position and a next opcode.
    if (const std::uint64_t position = pointer_value(instruction, info); position > 0xFF) {
      return CompileError(CompileError::Kind::CompilerError,
                          fmt::format("{} position {} does not fit in one byte", info.name, position));
    }
  }
  return std::nullopt;
}

// Per kind, whether its bytes are its opcode and its registers' numbers
// alone, and the operands that give them: most instructions, written
// without going through their layout item by item.
struct RegistersOnly {
  bool applies = false;
  std::uint8_t count = 0;
  std::array<std::uint8_t, kMaxOperands> operands{};
};

constexpr auto kRegistersOnly = [] {
  std::array<RegistersOnly, kInstructionKindCount> kinds{};
  for (std::size_t k = 0; k < kInstructionKindCount; ++k) {
    const InstructionInfo& info = kInstructionTable[k];
    RegistersOnly& plan = kinds[k];
    plan.applies = info.encoding == InstructionEncoding::Plain && info.opcode != OpCode::LDPTR1;
    for (const LayoutItem& item : info.operand_layout()) {
      plan.applies = plan.applies && item.byte == OperandByte::Register;
      plan.operands[plan.count++] = item.operand;
    }
  }
  return kinds;
}();

// Writes the bytes of an instruction that refusal() lets through at `out`,
// room for kMaxInstructionBytes; how many it wrote. Inlined into its
// callers' loops: a call, with its saved registers, cost a third of it.
[[gnu::always_inline]] inline std::size_t write_instruction(const CodegenInstruction& instruction, std::uint8_t* out) {
  const InstructionInfo& info = instruction.info();
  std::uint8_t* at = out;
  if (const RegistersOnly& plan = kRegistersOnly[static_cast<std::size_t>(instruction.kind())]; plan.applies) {
    *at++ = opcode_byte(info.opcode);
    for (std::size_t i = 0; i < plan.count; ++i) *at++ = register_byte(instruction, plan.operands[i]);
    return plan.count + 1;
  }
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
          *at++ = static_cast<std::uint8_t>(pointer_value(instruction, info));  // an Obtain or Yield position
        }
        break;
      }
      case OperandByte::TypeCode:
        *at++ = static_cast<std::uint8_t>(*vm_type_code(instruction.reg(item.operand)));
        break;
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
  if (may_refuse(instruction)) {
    if (auto refused = refusal(instruction)) return std::unexpected(std::move(*refused));
  }
  std::uint8_t bytes[kMaxInstructionBytes];
  out.insert(out.end(), bytes, bytes + write_instruction(instruction, bytes));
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
    if (may_refuse(instructions[i])) [[unlikely]] {
      if (auto refused = refusal(instructions[i])) {
        CompileError error = std::move(*refused);
        if (error.kind() == CompileError::Kind::CompilerError) {
          error = CompileError(error.kind(), error.text() + " in function " + function_path(function));
        }
        return std::unexpected(std::move(error));
      }
    }
    size += write_instruction(instructions[i], room.get() + size);
  }
  return std::vector<std::uint8_t>(room.get(), room.get() + size);
}

}  // namespace codegen
