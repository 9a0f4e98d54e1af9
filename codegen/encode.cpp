#include "codegen/encode.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "codegen/lookup.h"
#include "support/invariant.h"

namespace codegen {
namespace {

using diagnostics::CompileError;
using diagnostics::CompileResult;

// The most bytes one instruction takes: the opcode, a register and eight
// pointer bytes.
constexpr std::size_t kMaxInstructionBytes = 16;

[[noreturn, gnu::cold, gnu::noinline]] void unnumbered_register(const CodegenInstruction& instruction,
                                                                 RegisterNumbers::Reader numbers, std::size_t operand) {
  const RegisterOperand& reg = instruction.reg(operand);
  const std::string_view kind = instruction.info().name;
  const std::uint32_t number = numbers.number(reg.id());
  if (number == RegisterNumbers::kUnnumbered) {
    support::Abort(
        fmt::format("{} instruction with an unallocated register: {}", kind, diagnostics::debug::debug_text(reg)));
  }
  support::Abort(fmt::format("{} instruction with VM register {} past one byte", kind, number));
}

// The register reuse pass keeps every number within one byte; an operand
// without a number reads as one past it.
[[gnu::always_inline]] inline std::uint8_t register_byte(const CodegenInstruction& instruction,
                                                        RegisterNumbers::Reader numbers, std::size_t operand) {
  const auto* reg = std::get_if<RegisterOperand>(&instruction.operands()[operand]);
  const std::uint32_t number = reg != nullptr ? numbers.number(reg->id()) : RegisterNumbers::kUnnumbered;
  if (number > 0xFF) [[unlikely]] unnumbered_register(instruction, numbers, operand);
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

// The low `count` bytes (1 to 8) of a value at `out`, most significant
// first. Eight bytes are written, in one store: `out` has room for them, and
// what follows the value's bytes writes over the rest.
void put_be(std::uint64_t value, std::size_t count, std::uint8_t* out) {
  const std::uint64_t first_up = value << (8 * (8 - count));
  const std::uint64_t in_order = std::endian::native == std::endian::big ? first_up : std::byteswap(first_up);
  std::memcpy(out, &in_order, sizeof in_order);
}

// Whether a kind's bytes a program can make impossible: a Pmake of a type
// without VM type code, an Obtain or Yield position past one byte.
constexpr bool may_refuse(const InstructionInfo& info) {
  bool refuses = info.encoding == InstructionEncoding::TypeCode;
  for (const OperandRole role : info.operands()) refuses = refuses || role == OperandRole::Position;
  return refuses;
}

// Why a kind that may_refuse has no bytes, if it has none; else the VM type
// code its bytes carry (0 for a kind without one), found once here for
// write_by_layout.
[[gnu::noinline]] CompileResult<std::int8_t> refusal(const CodegenInstruction& instruction) {
  const InstructionInfo& info = instruction.info();
  std::int8_t type_code = 0;
  if (info.encoding == InstructionEncoding::TypeCode) {
    auto code = vm_type_code(instruction.reg(0));
    if (!code) return std::unexpected(std::move(code.error()));
    type_code = *code;
  }
  if (info.symbol_operand != InstructionInfo::kNoSymbol && info.opcode != OpCode::LDPTR1) {
    // Two bytes would be read by the VM as a position and a next opcode.
    if (const std::uint64_t position = pointer_value(instruction, info); position > 0xFF) {
      return std::unexpected(CompileError(CompileError::Kind::CompilerError,
                                          fmt::format("{} position {} does not fit in one byte", info.name, position)));
    }
  }
  return type_code;
}

// A Slot's value, a StorageSlot's id or an Obtain or Yield position.
std::uint8_t immediate_byte(const CodegenInstruction& instruction, std::size_t operand) {
  const Operand& value = instruction.operands()[operand];
  if (const auto* slot = std::get_if<Slot>(&value)) return slot->value;
  if (const auto* storage = std::get_if<StorageSlot>(&value)) return storage->id;
  return static_cast<std::uint8_t>(pointer_value(instruction, instruction.info()));
}

// Per kind, how its bytes are written. Most kinds are their opcode and one
// byte per operand, a register's number or an immediate: those are written
// from the plan, without going through their layout item by item. LoadPtr
// has its own path; the others (the negated comparisons, Pmake) take
// write_by_layout. Sixteen bytes, so that a kind's plan is found with a
// shift.
struct alignas(16) EncodingPlan {
  enum class Path : std::uint8_t { OneByteEach, LoadPointer, ByLayout };
  struct Item {
    std::uint8_t operand = 0;
    bool immediate = false;
  };

  bool may_refuse = false;
  Path path = Path::ByLayout;
  // One byte each and never refused: the kinds of most instructions, which
  // the loop over a function writes without asking anything else.
  bool common = false;
  // Every operand byte a register's number: no item asks which it is.
  bool registers_only = false;
  std::uint8_t opcode = 0;
  std::uint8_t count = 0;
  std::array<Item, kMaxOperands> items{};
};

constexpr auto kEncodingPlans = [] {
  std::array<EncodingPlan, kInstructionKindCount> plans{};
  for (std::size_t k = 0; k < kInstructionKindCount; ++k) {
    const InstructionInfo& info = kInstructionTable[k];
    EncodingPlan& plan = plans[k];
    plan.may_refuse = may_refuse(info);
    bool one_byte_each = info.encoding == InstructionEncoding::Plain;
    plan.opcode = opcode_byte(info.opcode);
    for (const LayoutItem& item : info.operand_layout()) {
      const bool immediate = item.byte == OperandByte::Immediate;
      one_byte_each = one_byte_each && (immediate || item.byte == OperandByte::Register);
      plan.items[plan.count++] = {item.operand, immediate};
    }
    if (one_byte_each) plan.path = EncodingPlan::Path::OneByteEach;
    if (info.kind == InstructionKind::LoadPtr) plan.path = EncodingPlan::Path::LoadPointer;
    plan.common = plan.path == EncodingPlan::Path::OneByteEach && !plan.may_refuse;
    plan.registers_only = std::ranges::none_of(plan.items, &EncodingPlan::Item::immediate);
  }
  return plans;
}();

const EncodingPlan& plan_of(const CodegenInstruction& instruction) {
  return kEncodingPlans[static_cast<std::size_t>(instruction.kind())];
}

// LDPTRn, the register, then the pointer's n bytes; how many, at `out`.
// Out of line, as write_by_layout.
[[gnu::noinline]] std::size_t write_load_pointer(const CodegenInstruction& instruction, RegisterNumbers::Reader numbers,
                                                 std::uint8_t* out) {
  const std::uint64_t pointer = pointer_value(instruction, instruction.info());
  const std::size_t count = pointer_byte_count(pointer);
  out[0] = opcode_byte(ldptr_opcode(count));
  out[1] = register_byte(instruction, numbers, 0);
  put_be(pointer, count, out + 2);
  return count + 2;
}

// The bytes of a kind whose plan is neither of the others, item by item of
// its layout, at `out`; how many. `type_code` is what refusal() found. Out
// of line, so that the loop over the common kinds keeps its values in
// registers.
[[gnu::noinline]] std::size_t write_by_layout(const CodegenInstruction& instruction, RegisterNumbers::Reader numbers,
                                              std::int8_t type_code, std::uint8_t* out) {
  const InstructionInfo& info = instruction.info();
  std::uint8_t* at = out;
  *at++ = opcode_byte(info.opcode);

  for (const LayoutItem& item : info.operand_layout()) {
    switch (item.byte) {
      case OperandByte::Register:
        *at++ = register_byte(instruction, numbers, item.operand);
        break;
      case OperandByte::Immediate:
        *at++ = immediate_byte(instruction, item.operand);
        break;
      case OperandByte::TypeCode:
        *at++ = static_cast<std::uint8_t>(type_code);
        break;
      case OperandByte::Pointer:
        support::Abort("encode: a pointer outside LoadPtr");
    }
  }

  if (info.encoding == InstructionEncoding::Negated) {
    const std::uint8_t result = register_byte(instruction, numbers, 0);
    *at++ = opcode_byte(OpCode::NOT);
    *at++ = result;
    *at++ = result;
  }
  return static_cast<std::size_t>(at - out);
}

// The bytes of a kind whose plan is OneByteEach, at `out`; how many.
// Inlined into its callers' loops: a call, with its saved registers, cost a
// third of it.
[[gnu::always_inline]] inline std::size_t write_one_byte_each(const CodegenInstruction& instruction,
                                                              RegisterNumbers::Reader numbers,
                                                              const EncodingPlan& plan, std::uint8_t* out) {
  out[0] = plan.opcode;
  if (plan.registers_only) {
    for (std::size_t i = 0; i < plan.count; ++i) {
      out[i + 1] = register_byte(instruction, numbers, plan.items[i].operand);
    }
    return plan.count + 1;
  }
  for (std::size_t i = 0; i < plan.count; ++i) {
    const EncodingPlan::Item item = plan.items[i];
    out[i + 1] = item.immediate ? immediate_byte(instruction, item.operand)
                                : register_byte(instruction, numbers, item.operand);
  }
  return plan.count + 1;
}

// Writes the bytes of an instruction that refusal() lets through, with the
// type code it found, at `out`, room for kMaxInstructionBytes; how many it
// wrote.
[[gnu::always_inline]] inline std::size_t write_instruction(const CodegenInstruction& instruction,
                                                            RegisterNumbers::Reader numbers, const EncodingPlan& plan,
                                                            std::int8_t type_code, std::uint8_t* out) {
  if (plan.path == EncodingPlan::Path::LoadPointer) return write_load_pointer(instruction, numbers, out);
  if (plan.path == EncodingPlan::Path::ByLayout) [[unlikely]] {
    return write_by_layout(instruction, numbers, type_code, out);
  }
  return write_one_byte_each(instruction, numbers, plan, out);
}

}  // namespace

std::vector<std::uint8_t> encode_minimal_be(std::uint64_t value) {
  std::uint8_t bytes[8];
  const std::size_t count = pointer_byte_count(value);
  put_be(value, count, bytes);
  return std::vector<std::uint8_t>(bytes, bytes + count);
}

diagnostics::CompileResult<void> append_instruction_code(const CodegenInstruction& instruction,
                                                         const RegisterNumbers& numbers, std::vector<std::uint8_t>& out) {
  const EncodingPlan& plan = plan_of(instruction);
  std::int8_t type_code = 0;
  if (plan.may_refuse) {
    auto checked = refusal(instruction);
    if (!checked) return std::unexpected(std::move(checked.error()));
    type_code = *checked;
  }
  std::uint8_t bytes[kMaxInstructionBytes];
  out.insert(out.end(), bytes, bytes + write_instruction(instruction, numbers, plan, type_code, bytes));
  return {};
}

diagnostics::CompileResult<std::vector<std::uint8_t>> encode_instruction(const CodegenInstruction& instruction,
                                                                         const RegisterNumbers& numbers) {
  std::vector<std::uint8_t> bytes;
  auto done = append_instruction_code(instruction, numbers, bytes);
  if (!done) return std::unexpected(done.error());
  return bytes;
}

diagnostics::CompileResult<std::vector<std::uint8_t>> encode_function(const CodegenModule& module, FunctionId index) {
  const ModuleFunction& function = function_by_id(module, index);
  const std::vector<CodegenInstruction>& instructions = function.instructions;
  const RegisterNumbers::Reader numbers = function.numbers;
  std::size_t count = instructions.size();
  // A Term that closes the list is left out; one anywhere else stays.
  if (count > 0 && instructions.back().kind() == InstructionKind::Term) --count;

  // Written into room for the longest codes, then copied out at its size.
  const auto room = std::make_unique_for_overwrite<std::uint8_t[]>(kMaxInstructionBytes * count + 1);
  std::uint8_t* at = room.get();
  for (const CodegenInstruction& instruction : std::span(instructions).first(count)) {
    const EncodingPlan& plan = plan_of(instruction);
    if (plan.common) [[likely]] {
      at += write_one_byte_each(instruction, numbers, plan, at);
      continue;
    }
    std::int8_t type_code = 0;
    if (plan.may_refuse) {
      auto checked = refusal(instruction);
      if (!checked) {
        CompileError error = std::move(checked.error());
        if (error.kind() == CompileError::Kind::CompilerError) {
          error = CompileError(error.kind(), error.text() + " in function " + function_path(function));
        }
        return std::unexpected(std::move(error));
      }
      type_code = *checked;
    }
    at += write_instruction(instruction, numbers, plan, type_code, at);
  }
  return std::vector<std::uint8_t>(room.get(), at);
}

}  // namespace codegen
