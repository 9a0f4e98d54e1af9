#pragma once
// Builders for instruction tests: registers by VM number, and an instance
// of any kind with every operand filled.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "codegen/instruction.h"
#include "codegen/register_numbers.h"

namespace codegen::testing {

// The ids R gives: id 1000 + n, numbered n in r_numbers(), for n below 300.
// Ids and numbers differ so that a mixup shows.
inline constexpr std::uint64_t kFirstR = 1000;
inline const RegisterNumbers& r_numbers() {
  static const RegisterNumbers numbers = [] {
    RegisterNumbers table(RegisterId(kFirstR), 300);
    for (std::uint64_t n = 0; n < 300; ++n) table.set(RegisterId(kFirstR + n), n);
    return table;
  }();
  return numbers;
}

// A register numbered `number` in r_numbers().
inline RegisterOperand R(std::uint64_t number, const CodegenType& ty = CodegenType(TypeKind::U64)) {
  return RegisterOperand(RegisterId(kFirstR + number), ty.kind());
}

// A register r_numbers() does not number (ids below 1000).
inline RegisterOperand Unnumbered(std::uint64_t id = 1) { return RegisterOperand(RegisterId(id), TypeKind::U64); }

inline CodegenInstruction I(InstructionKind kind, std::vector<Operand> operands = {}) {
  return CodegenInstruction(kind, std::move(operands));
}

// The kind with register operands numbered first, first + 1, ...; pointers
// Address(0x20), slots 7, state slot 9 of U64, label 3.
inline CodegenInstruction sample(InstructionKind kind, std::uint64_t first = 1) {
  std::vector<Operand> operands;
  for (OperandRole role : instruction_info(kind).operands()) {
    switch (role) {
      case OperandRole::Target:
      case OperandRole::Read:
        operands.emplace_back(R(first++));
        break;
      case OperandRole::Pointer:
      case OperandRole::Position:
        operands.emplace_back(Symbol::address(0x20));
        break;
      case OperandRole::Method:
      case OperandRole::Field:
        operands.emplace_back(Slot{7});
        break;
      case OperandRole::Storage:
        operands.emplace_back(StorageSlot{9});
        break;
      case OperandRole::Label:
        operands.emplace_back(LabelOperand(LabelId(3)));
        break;
    }
  }
  return CodegenInstruction(kind, std::move(operands));
}

// One line per instruction: "Getfld r1 r2 Slot(2)", registers by id, the
// other operands in debug form; a kept Copy is "Copy! r1 r2".
inline std::vector<std::string> shapes(const std::vector<CodegenInstruction>& instructions) {
  std::vector<std::string> out;
  for (const CodegenInstruction& instruction : instructions) {
    std::string text(instruction.info().name);
    if (instruction.kept()) text += "!";
    for (const Operand& operand : instruction.operands()) {
      const auto* reg = std::get_if<RegisterOperand>(&operand);
      text += " " + (reg ? "r" + std::to_string(reg->id().value()) : diagnostics::debug::debug_text(operand));
    }
    out.push_back(text);
  }
  return out;
}

}  // namespace codegen::testing
