#pragma once
// Allocation-free walks over the numbered register operands of one
// instruction, for the optimizer's passes that visit every operand of long
// lists many times. They agree with used_registers and read_registers.
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <variant>

#include "codegen/instruction.h"
#include "support/invariant.h"

namespace codegen {

namespace detail {
// Per kind, one bit per operand position: the register operands, and of
// them the read ones. Derived from the instruction table once.
struct RegisterPositions {
  std::uint8_t registers = 0;
  std::uint8_t reads = 0;
};
inline constexpr auto kRegisterPositions = [] {
  std::array<RegisterPositions, kInstructionKindCount> table{};
  for (std::size_t kind = 0; kind < kInstructionKindCount; ++kind) {
    const auto roles = kInstructionTable[kind].operands();
    for (std::size_t i = 0; i < roles.size(); ++i) {
      if (is_register_role(roles[i])) table[kind].registers |= static_cast<std::uint8_t>(1U << i);
      if (roles[i] == OperandRole::Read) table[kind].reads |= static_cast<std::uint8_t>(1U << i);
    }
  }
  return table;
}();
}  // namespace detail

// visit(number, reads, operand position) for every register operand that
// `numbers` numbers, in declared order; `reads` is false for the written
// one. The instruction was built against its roles, so each register role
// holds a Register, read in place.
template <class Visit>
void for_each_numbered_register(const CodegenInstruction& instruction, RegisterNumbers::Reader numbers,
                                Visit&& visit) {
  const detail::RegisterPositions positions = detail::kRegisterPositions[static_cast<std::size_t>(instruction.kind())];
  const Operand* const operands = instruction.operands().data();
  for (unsigned rest = positions.registers; rest != 0; rest &= rest - 1) {
    const auto i = static_cast<std::size_t>(std::countr_zero(rest));
    const RegisterOperand* reg = std::get_if<RegisterOperand>(&operands[i]);
    support::Check(reg != nullptr, "register role without a register");
    const std::uint32_t number = numbers.number(reg->id());
    if (number == RegisterNumbers::kUnnumbered) continue;
    visit(std::uint64_t{number}, ((positions.reads >> i) & 1U) != 0, i);
  }
}

// Whether the instruction reads the register.
inline bool reads_register(const CodegenInstruction& instruction, RegisterNumbers::Reader numbers,
                           std::uint64_t number) {
  bool found = false;
  for_each_numbered_register(instruction, numbers, [&](std::uint64_t n, bool reads, std::size_t) {
    found = found || (reads && n == number);
  });
  return found;
}

// Whether any register operand, read or written, holds the number.
inline bool names_register(const CodegenInstruction& instruction, RegisterNumbers::Reader numbers,
                           std::uint64_t number) {
  bool found = false;
  for_each_numbered_register(instruction, numbers,
                             [&](std::uint64_t n, bool, std::size_t) { found = found || n == number; });
  return found;
}

}  // namespace codegen
