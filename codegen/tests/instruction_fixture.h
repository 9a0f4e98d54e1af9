#pragma once
// Builders for instruction tests: registers by VM number, and an instance
// of any kind with every operand filled.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "codegen/instruction.h"

namespace codegen::testing {

// A register numbered `alloc`; its id is distinct from the number so a mixup
// shows.
inline RegisterOperand R(std::uint64_t alloc, const CodegenType& ty = CodegenType(TypeKind::U64)) {
  return RegisterOperand(RegisterId(1000 + alloc), alloc, ty.kind());
}

// A register the assembler has not numbered yet.
inline RegisterOperand Unnumbered(std::uint64_t id = 1) {
  return RegisterOperand(RegisterId(id), std::nullopt, TypeKind::U64);
}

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
// other operands in debug form.
inline std::vector<std::string> shapes(const std::vector<CodegenInstruction>& instructions) {
  std::vector<std::string> out;
  for (const CodegenInstruction& instruction : instructions) {
    std::string text(instruction.info().name);
    for (const Operand& operand : instruction.operands()) {
      const auto* reg = std::get_if<RegisterOperand>(&operand);
      text += " " + (reg ? "r" + std::to_string(reg->id().value()) : diagnostics::debug::debug_text(operand));
    }
    out.push_back(text);
  }
  return out;
}

}  // namespace codegen::testing
