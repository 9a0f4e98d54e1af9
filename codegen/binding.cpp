/*
 * Emits the code that gives a variable its value, either from a register or from one output of a
 * call. A variable in a return position is yielded there, except that a container bound from a
 * register goes to the variable's own register instead; other variables must already have a
 * register, which takes on the type of what is written to it. Lists of marks in the module record
 * which registers hold a value nobody else shares, and these decide whether a value can be yielded
 * directly and whether a copy is marked to be kept.
 */
#include "codegen/binding.h"

#include <vector>

#include <fmt/format.h>

#include "codegen/emit.h"
#include "codegen/log_targets.h"
#include "codegen/lookup.h"
#include "codegen/typedefs.h"
#include "codegen/variable_registers.h"

namespace codegen {
namespace {

CompileError no_register(VariableId variable) {
  return CompileError(CompileError::Kind::RegisterNotFound,
                      fmt::format("variable {} has no register assigned", variable));
}

void set_register_type(CodegenModule& module, RegisterId id, const CodegenType& type) {
  module_register_by_id(module, id).ty = type;
}

}  // namespace

// The kinds for which sharing matters: a change made through one register could show in another
// that holds the same value.
bool changes_in_place(const CodegenType& type) {
  return type.is(TypeKind::Class) || type.is(TypeKind::Array) || type.is(TypeKind::Map);
}

void mark_unshared(CodegenModule& module, RegisterId reg) {
  std::vector<bool>& marks = module.unshared_registers;
  // Grows the marks on demand: with 3 marks, id 7 makes 8, and the new ones in between start
  // false.
  if (reg.value() >= marks.size()) marks.resize(reg.value() + 1);
  marks[reg.value()] = true;
}

bool holds_unshared_value(const CodegenModule& module, RegisterId reg) {
  // A type that does not change in place counts as unshared whatever its mark says.
  if (!changes_in_place(register_by_id(module.registers, reg).ty)) return true;
  const std::vector<bool>& marks = module.unshared_registers;
  // An id past the end was never marked, so it counts as shared.
  return reg.value() < marks.size() && marks[reg.value()];
}

void emit_own_copy(CodegenModule& module, FunctionId function, RegisterId target, RegisterId source) {
  const FunctionBuilder builder = function_builder(module, function);
  emit<InstructionKind::Copy>(builder, target, source);
  // The keep goes to the last instruction, so it must follow the emit directly. The test looks at
  // the source, not at the target.
  if (!holds_unshared_value(module, source)) builder.function().instructions.back().keep();
}

// Gives back the source itself when its value is unshared; otherwise emits a copy into a new
// register that belongs to no variable, and the caller yields that.
RegisterId yielded_register(CodegenModule& module, FunctionId function, RegisterId source) {
  if (holds_unshared_value(module, source)) return source;
  const CodegenType type = register_by_id(module.registers, source).ty;
  const RegisterId copy = new_register(module, type, std::nullopt);
  emit_own_copy(module, function, copy, source);
  return copy;
}

CompileResult<void> bind_register_to_variable(CodegenModule& module, FunctionId function, VariableId variable,
                                              RegisterId source) {
  // The table keeps its entries in place while registers are added, and
  // only the target's type changes below.
  const CodegenType& source_type = register_by_id(module.registers, source).ty;
  const Variable& target = variable_by_id(module, variable);
  const CodegenType target_type = variable_datatype(target);
  // Checked before anything is emitted or retyped, so a mismatch leaves the module as it was.
  if (auto checked = check_passed_type(target_type, source_type); !checked) return std::unexpected(checked.error());

  if (auto position = return_variable_position(module, function, variable)) {
    // Only a non-container ends here with a Yield. A container in a return position goes on to the
    // copy below.
    if (!is_container_type(target_type)) {
      const RegisterId yielded = yielded_register(module, function, source);
      emit<InstructionKind::Yield>(function_builder(module, function), yielded, *position);
      return {};
    }
    module_log().Debug([&] {
      return fmt::format("Function {}: Creating non-return target {}, type {}", function, target.name,
                         target_type.text());
    });
    // A second binding finds the register made by the first, so the empty container is built once.
    // The new register is created for the variable, which lets the lookup below find it.
    if (!bound_register(module, variable)) {
      const RegisterId pointer = new_register(module, CodegenType(TypeKind::Ptr), std::nullopt);
      const RegisterId reg = new_register(module, target_type, variable);
      make_empty_container(module, function, reg, pointer, target_type);
    }
  }

  const auto reg = bound_register(module, variable);
  if (!reg) return std::unexpected(no_register(variable));
  // Binding a register to itself needs no code.
  if (*reg == source) return {};
  module_log().Trace([&] {
    return fmt::format("Target register {} type {} becomes register {} type {}", *reg,
                       register_by_id(module.registers, *reg).ty.text(), source, source_type.text());
  });
  // The register takes the source's type, which may differ from the declared one as far as the
  // check above accepts.
  set_register_type(module, *reg, source_type);
  emit_own_copy(module, function, *reg, source);
  return {};
}

CompileResult<void> assign_call_output(CodegenModule& module, FunctionId function, VariableId variable,
                                       RegisterId outputs, std::uint8_t index) {
  // The type comes from the outputs register's own type at this index, not from the variable's
  // declaration.
  const CodegenType output_type = callargs_type_at(register_by_id(module.registers, outputs).ty, index);

  if (auto position = return_variable_position(module, function, variable)) {
    // The field is read into a register of its own, since Yield takes a register and the return
    // variable's own is not looked up here.
    const RegisterId fresh = new_register(module, output_type, std::nullopt);
    FunctionBuilder builder = function_builder(module, function);
    emit<InstructionKind::Getfld>(builder, fresh, outputs, index);
    emit<InstructionKind::Yield>(builder, fresh, *position);
    return {};
  }
  const auto reg = bound_register(module, variable);
  if (!reg) return std::unexpected(no_register(variable));
  set_register_type(module, *reg, output_type);
  emit<InstructionKind::Getfld>(function_builder(module, function), *reg, outputs, index);
  return {};
}

}  // namespace codegen
