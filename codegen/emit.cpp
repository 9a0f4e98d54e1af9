/*
 * Appends the short instruction sequences that need a pointer: each loads a symbol into a pointer
 * register, then emits the instruction that reads that register. The public functions turn an id
 * into a Symbol and pass it through one shared load. Instructions land in the list in call order,
 * so the load has to be emitted before its user.
 */
#include "codegen/emit.h"

#include <string>
#include <string_view>

#include <fmt/format.h>

#include "codegen/log_targets.h"

namespace codegen {

using K = InstructionKind;

namespace {

// The symbol stays symbolic here. The encoder aborts on any pointer that is not an address by
// then, so it must be resolved in between.
void load_pointer(const FunctionBuilder& builder, RegisterId pointer, const Symbol& symbol) {
  emit<K::LoadPtr>(builder, pointer, symbol);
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
  // Traced first, so the line is out even if a register lookup below aborts.
  trace_make(made, "MAKE", target, pointer);
  load_pointer(builder, pointer, symbol);
  emit<K::Make>(builder, target, pointer);
}

}  // namespace

void emit_loadptr(const FunctionBuilder& builder, RegisterId reg, std::uint64_t constant) {
  return load_pointer(builder, reg, Symbol::constant(constant));
}

void emit_const(const FunctionBuilder& builder, RegisterId target, RegisterId pointer, std::uint64_t constant) {
  load_pointer(builder, pointer, Symbol::constant(constant));
  emit<K::Const>(builder, target, pointer);
}

void emit_make_typedef(const FunctionBuilder& builder, RegisterId target, RegisterId pointer, TypedefId typedef_id) {
  return emit_make(builder, target, pointer, typedef_id, Symbol::type_def(typedef_id));
}

void emit_vmake_typedef(const FunctionBuilder& builder, RegisterId target, RegisterId pointer, RegisterId size,
                        TypedefId typedef_id) {
  trace_make(typedef_id, "VMAKE", target, pointer);
  load_pointer(builder, pointer, Symbol::type_def(typedef_id));
  // The load has already overwritten `pointer`, so `size` must be another register.
  emit<K::Vmake>(builder, target, pointer, size);
}

void emit_make_class(const FunctionBuilder& builder, RegisterId target, RegisterId pointer, ClassId class_id) {
  // Only the symbol tells this from a typedef's MAKE: with 4 constants and 3 typedefs, typedef 2
  // sits at pointer 6 and class 2 at 9.
  return emit_make(builder, target, pointer, class_id, Symbol::class_of(class_id));
}

void emit_callr(const FunctionBuilder& builder, RegisterId outputs, RegisterId pointer, FunctionId routine,
                RegisterId inputs) {
  load_pointer(builder, pointer, Symbol::routine(routine));
  emit<K::CallR>(builder, outputs, pointer, inputs);
}

void emit_jump(const FunctionBuilder& builder, RegisterId pointer, LabelId label) {
  // Only the label's id is recorded, so its position is not needed yet.
  load_pointer(builder, pointer, Symbol::label(label));
  emit<K::Jump>(builder, pointer);
}

void emit_jumpi(const FunctionBuilder& builder, RegisterId condition, RegisterId pointer, LabelId label) {
  load_pointer(builder, pointer, Symbol::label(label));
  // Jumpi takes the pointer first, the reverse of this function's parameters. Both are RegisterId,
  // so a swap would still compile.
  emit<K::Jumpi>(builder, pointer, condition);
}

void emit_jump_if_not(const FunctionBuilder& builder, RegisterId negated, RegisterId condition, RegisterId pointer,
                      LabelId label) {
  // `negated` must differ from `pointer`, or the load that follows would destroy the result before
  // Jumpi reads it.
  emit<InstructionKind::Not>(builder, negated, condition);
  emit_jumpi(builder, negated, pointer, label);
}

}  // namespace codegen
