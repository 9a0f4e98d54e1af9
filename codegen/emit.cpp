#include "codegen/emit.h"

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <fmt/format.h>

#include "codegen/log_targets.h"
#include "codegen/lookup.h"
#include "support/invariant.h"

namespace codegen {

using K = InstructionKind;

namespace detail {

void append_instruction(const FunctionBuilder& builder, InstructionKind kind,
                        std::initializer_list<EmitOperand> operands) {
  support::Check(operands.size() <= kMaxOperands, "an emitter given too many operands");
  std::array<Operand, kMaxOperands> filled;
  std::size_t count = 0;
  for (const EmitOperand& operand : operands) {
    if (const auto* id = std::get_if<RegisterId>(&operand)) {
      filled[count++] = RegisterOperand::of(builder.registers().get(*id));
      continue;
    }
    std::visit(
        [&](const auto& value) {
          if constexpr (!std::is_same_v<std::decay_t<decltype(value)>, RegisterId>) filled[count++] = value;
        },
        operand);
  }
  builder.function().instructions.emplace_back(kind, std::span<const Operand>(filled.data(), count));
}

}  // namespace detail

namespace {

using detail::append_instruction;

void load_pointer(const FunctionBuilder& builder, RegisterId pointer, const Symbol& symbol) {
  return append_instruction(builder, K::LoadPtr, {pointer, symbol});
}

// A sequence: the pointer load, then the instruction that uses the pointer.
void load_and_append(const FunctionBuilder& builder, RegisterId pointer, const Symbol& symbol, InstructionKind kind,
                     std::initializer_list<detail::EmitOperand> operands) {
  load_pointer(builder, pointer, symbol);
  append_instruction(builder, kind, operands);
}

// What MAKE or VMAKE makes: "Typedef TypedefId(3)", "Class 2".
std::string made_text(TypedefId id) { return "Typedef " + debug_id_text(id); }
std::string made_text(ClassId id) { return fmt::format("Class {}", id.value()); }

// Written before any lookup; "reg type" names the pointer register.
template <class Made>
void trace_make(Made made, std::string_view opcode, RegisterId target, RegisterId pointer) {
  builder_log().Trace([&] {
    return fmt::format("{} {} to {}, reg type {}", made_text(made), opcode, debug_id_text(target),
                       debug_id_text(pointer));
  });
}

// MAKE of a typedef or a class.
template <class Made>
void emit_make(const FunctionBuilder& builder, RegisterId target, RegisterId pointer, Made made, const Symbol& symbol) {
  trace_make(made, "MAKE", target, pointer);
  return load_and_append(builder, pointer, symbol, K::Make, {target, pointer});
}

}  // namespace

void emit_loadptr(const FunctionBuilder& builder, RegisterId reg, std::uint64_t constant) {
  return load_pointer(builder, reg, Symbol::constant(constant));
}

void emit_const(const FunctionBuilder& builder, RegisterId target, RegisterId pointer, std::uint64_t constant) {
  return load_and_append(builder, pointer, Symbol::constant(constant), K::Const, {target, pointer});
}

void emit_make_typedef(const FunctionBuilder& builder, RegisterId target, RegisterId pointer, TypedefId typedef_id) {
  return emit_make(builder, target, pointer, typedef_id, Symbol::type_def(typedef_id));
}

void emit_vmake_typedef(const FunctionBuilder& builder, RegisterId target, RegisterId pointer, RegisterId size,
                        TypedefId typedef_id) {
  trace_make(typedef_id, "VMAKE", target, pointer);
  return load_and_append(builder, pointer, Symbol::type_def(typedef_id), K::Vmake, {target, pointer, size});
}

void emit_make_class(const FunctionBuilder& builder, RegisterId target, RegisterId pointer, ClassId class_id) {
  return emit_make(builder, target, pointer, class_id, Symbol::class_of(class_id));
}

void emit_callr(const FunctionBuilder& builder, RegisterId outputs, RegisterId pointer, FunctionId routine,
                RegisterId inputs) {
  return load_and_append(builder, pointer, Symbol::routine(routine), K::CallR, {outputs, pointer, inputs});
}

void emit_jump(const FunctionBuilder& builder, RegisterId pointer, LabelId label) {
  return load_and_append(builder, pointer, Symbol::label(label), K::Jump, {pointer});
}

void emit_jumpi(const FunctionBuilder& builder, RegisterId condition, RegisterId pointer, LabelId label) {
  return load_and_append(builder, pointer, Symbol::label(label), K::Jumpi, {pointer, condition});
}

void emit_jump_if_not(const FunctionBuilder& builder, RegisterId negated, RegisterId condition, RegisterId pointer,
                      LabelId label) {
  emit<InstructionKind::Not>(builder, negated, condition);
  emit_jumpi(builder, negated, pointer, label);
}

}  // namespace codegen
