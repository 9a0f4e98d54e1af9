#pragma once
// The emitters: how code generation appends instructions to a function. An
// emitter takes the builder, then the instruction's operands in declared
// order (registers by RegisterId), looks every register up in the builder's
// table, and makes the instruction in its place at the end of the list. An
// emitter cannot fail: every register id comes from the module, so one the
// table never made is a bug of the compiler and aborts.
//
//   FunctionBuilder b = function_builder(module, f);
//   using K = InstructionKind;
//   emit<K::Add>(b, sum, x, y);                  // Add sum, x, y
//   emit<K::Getfld>(b, value, object, 2);        // Getfld value, object, Slot(2)
//   emit_jump_if_not(b, negated, cond, p, end);  // Not; LoadPtr p Label(end); Jumpi p, negated
//
// The single-instruction emitters are made from the instruction table: an
// emitter's parameters follow its kind's operand roles; the sequence
// emitters append a pointer load, then its user.
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>

#include "codegen/function.h"
#include "codegen/ids.h"
#include "codegen/instruction.h"

namespace codegen {

namespace detail {

// The parameter type of an operand role.
template <OperandRole Role>
struct EmitParam;
template <>
struct EmitParam<OperandRole::Target> {
  using type = RegisterId;
};
template <>
struct EmitParam<OperandRole::Read> {
  using type = RegisterId;
};
template <>
struct EmitParam<OperandRole::Pointer> {
  using type = const Symbol&;
};
template <>
struct EmitParam<OperandRole::Position> {
  using type = const Symbol&;
};
template <>
struct EmitParam<OperandRole::Method> {
  using type = std::uint8_t;
};
template <>
struct EmitParam<OperandRole::Field> {
  using type = std::uint8_t;
};
template <>
struct EmitParam<OperandRole::Storage> {
  using type = const StorageSlot&;
};
template <>
struct EmitParam<OperandRole::Label> {
  using type = LabelId;
};

// The operand an emitter parameter stands for: a register by its record.
inline RegisterOperand emit_operand(const RegisterTable& registers, RegisterId id) {
  return RegisterOperand::of(registers.get(id));
}
inline const Symbol& emit_operand(const RegisterTable&, const Symbol& symbol) { return symbol; }
inline Slot emit_operand(const RegisterTable&, std::uint8_t slot) { return Slot{slot}; }
inline const StorageSlot& emit_operand(const RegisterTable&, const StorageSlot& slot) { return slot; }
inline LabelOperand emit_operand(const RegisterTable&, LabelId label) { return LabelOperand(label); }

// The Operand alternative of each role, as CodegenInstruction checks it.
template <OperandRole Role>
using OperandOf = std::conditional_t<
    Role == OperandRole::Target || Role == OperandRole::Read, RegisterOperand,
    std::conditional_t<Role == OperandRole::Pointer || Role == OperandRole::Position, Symbol,
                       std::conditional_t<Role == OperandRole::Storage, StorageSlot,
                                          std::conditional_t<Role == OperandRole::Label, LabelOperand, Slot>>>>;

template <OperandRole Role>
using EmittedOperand = std::decay_t<decltype(emit_operand(std::declval<const RegisterTable&>(),
                                                           std::declval<typename EmitParam<Role>::type>()))>;

template <InstructionKind Kind, class = std::make_index_sequence<instruction_info(Kind).operand_count>>
struct Emitter;

// The emitter of one kind: a callable taking the builder and the kind's
// operands, in declared order, as the roles say.
template <InstructionKind Kind, std::size_t... I>
struct Emitter<Kind, std::index_sequence<I...>> {
  void operator()(const FunctionBuilder& builder,
                  typename EmitParam<instruction_info(Kind).roles[I]>::type... operands) const {
    [[maybe_unused]] const RegisterTable& registers = builder.registers();
    // Braces look the registers up in operand order, so the first missing
    // one is the one named.
    const std::tuple looked_up{emit_operand(registers, operands)...};
    // Every operand is of its role's type here, so the instruction need not
    // check them again.
    static_assert((std::is_same_v<EmittedOperand<instruction_info(Kind).roles[I]>,
                                  OperandOf<instruction_info(Kind).roles[I]>> && ...));
    std::apply(
        [&](const auto&... made) {
          builder.function().instructions.emplace_back(CodegenInstruction::RolesChecked{}, Kind, made...);
        },
        looked_up);
  }
};

}  // namespace detail

// The emitter of every kind: appends one instruction of that kind, its
// parameters following the kind's operand roles.
template <InstructionKind Kind>
inline constexpr detail::Emitter<Kind> emit{};

// LoadPtr reg, Constant(constant): the pointer of a module constant, or a
// library number (the constant base is 0).
void emit_loadptr(const FunctionBuilder& builder, RegisterId reg, std::uint64_t constant);

// Sequences. Each loads `pointer` first.

// LoadPtr pointer, Constant(constant); Const target, pointer.
void emit_const(const FunctionBuilder& builder, RegisterId target, RegisterId pointer, std::uint64_t constant);
// LoadPtr pointer, TypeDef(typedef_id); Make target, pointer. Traced.
void emit_make_typedef(const FunctionBuilder& builder, RegisterId target, RegisterId pointer, TypedefId typedef_id);
// LoadPtr pointer, TypeDef(typedef_id); Vmake target, pointer, size. Traced.
void emit_vmake_typedef(const FunctionBuilder& builder, RegisterId target, RegisterId pointer, RegisterId size,
                        TypedefId typedef_id);
// LoadPtr pointer, Class(class_id); Make target, pointer. Traced.
void emit_make_class(const FunctionBuilder& builder, RegisterId target, RegisterId pointer, ClassId class_id);
// LoadPtr pointer, Routine(routine); CallR outputs, pointer, inputs.
void emit_callr(const FunctionBuilder& builder, RegisterId outputs, RegisterId pointer, FunctionId routine,
                RegisterId inputs);
// LoadPtr pointer, Label(label); Jump pointer.
void emit_jump(const FunctionBuilder& builder, RegisterId pointer, LabelId label);
// LoadPtr pointer, Label(label); Jumpi pointer, condition: jumps when the
// condition holds.
void emit_jumpi(const FunctionBuilder& builder, RegisterId condition, RegisterId pointer, LabelId label);
// Not negated, condition; LoadPtr pointer, Label(label); Jumpi pointer,
// negated: jumps when the condition does not hold.
void emit_jump_if_not(const FunctionBuilder& builder, RegisterId negated, RegisterId condition, RegisterId pointer,
                      LabelId label);

}  // namespace codegen
