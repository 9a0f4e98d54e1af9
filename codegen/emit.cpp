#include "codegen/emit.h"

#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <fmt/format.h>

#include "codegen/log_targets.h"
#include "codegen/lookup.h"

namespace codegen {

using diagnostics::CompileResult;
using K = InstructionKind;

namespace detail {

CompileResult<void> append_instruction(FunctionBuilder& builder, InstructionKind kind,
                                       std::initializer_list<EmitOperand> operands) {
  std::vector<Operand> filled;
  filled.reserve(operands.size());
  for (const EmitOperand& operand : operands) {
    if (const auto* id = std::get_if<RegisterId>(&operand)) {
      auto reg = register_by_id(builder.registers(), *id);
      if (!reg) return std::unexpected(reg.error());
      filled.emplace_back(**reg);
      continue;
    }
    std::visit(
        [&](const auto& value) {
          if constexpr (!std::is_same_v<std::decay_t<decltype(value)>, RegisterId>) filled.emplace_back(value);
        },
        operand);
  }
  builder.function().instructions.emplace_back(kind, std::move(filled));
  return {};
}

}  // namespace detail

namespace {

using detail::append_instruction;

CompileResult<void> load_pointer(FunctionBuilder& builder, RegisterId pointer, const Symbol& symbol) {
  return append_instruction(builder, K::LoadPtr, {pointer, symbol});
}

// A sequence: the pointer load, then the instruction that uses the pointer.
// A failing second lookup leaves the load appended.
CompileResult<void> load_and_append(FunctionBuilder& builder, RegisterId pointer, const Symbol& symbol,
                                    InstructionKind kind, std::initializer_list<detail::EmitOperand> operands) {
  if (auto loaded = load_pointer(builder, pointer, symbol); !loaded) return loaded;
  return append_instruction(builder, kind, operands);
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
CompileResult<void> emit_make(FunctionBuilder& builder, RegisterId target, RegisterId pointer, Made made,
                              const Symbol& symbol) {
  trace_make(made, "MAKE", target, pointer);
  return load_and_append(builder, pointer, symbol, K::Make, {target, pointer});
}

}  // namespace

CompileResult<void> emit_loadptr(FunctionBuilder& builder, RegisterId reg, std::uint64_t constant) {
  return load_pointer(builder, reg, Symbol::constant(constant));
}

CompileResult<void> emit_const(FunctionBuilder& builder, RegisterId target, RegisterId pointer,
                               std::uint64_t constant) {
  return load_and_append(builder, pointer, Symbol::constant(constant), K::Const, {target, pointer});
}

CompileResult<void> emit_make_typedef(FunctionBuilder& builder, RegisterId target, RegisterId pointer,
                                      TypedefId typedef_id) {
  return emit_make(builder, target, pointer, typedef_id, Symbol::type_def(typedef_id));
}

CompileResult<void> emit_vmake_typedef(FunctionBuilder& builder, RegisterId target, RegisterId pointer,
                                       RegisterId size, TypedefId typedef_id) {
  trace_make(typedef_id, "VMAKE", target, pointer);
  return load_and_append(builder, pointer, Symbol::type_def(typedef_id), K::Vmake, {target, pointer, size});
}

CompileResult<void> emit_make_class(FunctionBuilder& builder, RegisterId target, RegisterId pointer,
                                    ClassId class_id) {
  return emit_make(builder, target, pointer, class_id, Symbol::class_of(class_id));
}

CompileResult<void> emit_callr(FunctionBuilder& builder, RegisterId outputs, RegisterId pointer,
                               FunctionId routine, RegisterId inputs) {
  return load_and_append(builder, pointer, Symbol::routine(routine), K::CallR, {outputs, pointer, inputs});
}

CompileResult<void> emit_jump(FunctionBuilder& builder, RegisterId pointer, LabelId label) {
  return load_and_append(builder, pointer, Symbol::label(label), K::Jump, {pointer});
}

CompileResult<void> emit_jumpi(FunctionBuilder& builder, RegisterId condition, RegisterId pointer,
                               LabelId label) {
  return load_and_append(builder, pointer, Symbol::label(label), K::Jumpi, {pointer, condition});
}

CompileResult<void> emit_jump_if_not(FunctionBuilder& builder, RegisterId negated, RegisterId condition,
                                     RegisterId pointer, LabelId label) {
  if (auto first = emit_not(builder, negated, condition); !first) return first;
  return emit_jumpi(builder, negated, pointer, label);
}

}  // namespace codegen
