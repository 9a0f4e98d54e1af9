#include "codegen/binding.h"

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

CompileResult<void> set_register_type(CodegenModule& module, RegisterId id, const CodegenType& type) {
  auto reg = module_register_by_id(module, id);
  if (!reg) return std::unexpected(reg.error());
  (*reg)->ty = type;
  return {};
}

}  // namespace

CompileResult<void> bind_register_to_variable(CodegenModule& module, FunctionId function, VariableId variable,
                                              RegisterId source) {
  auto src = register_by_id(module.registers, source);
  if (!src) return std::unexpected(src.error());
  const CodegenType source_type = (*src)->ty;
  auto v = variable_by_id(module, variable);
  if (!v) return std::unexpected(v.error());
  const Variable& target = **v;
  const CodegenType target_type = variable_datatype(target);
  if (auto checked = check_passed_type(target_type, source_type); !checked) return std::unexpected(checked.error());
  if (auto f = function_by_id(module, function); !f) return std::unexpected(f.error());

  if (auto position = return_variable_position(module, function, variable)) {
    if (!is_container_type(target_type)) {
      FunctionBuilder builder = function_builder(module, function);
      emit_yield(builder, source, *position);
      return {};
    }
    module_log().Debug([&] {
      return fmt::format("Function {}: Creating non-return target {}, type {}", function, target.name,
                         target_type.text());
    });
    if (!bound_register(module, variable)) {
      const RegisterId pointer = new_register(module, CodegenType(TypeKind::Ptr), std::nullopt);
      const RegisterId reg = new_register(module, target_type, variable);
      if (auto made = make_empty_container(module, function, reg, pointer, target_type); !made) return made;
    }
  }

  const auto reg = bound_register(module, variable);
  if (!reg) return std::unexpected(no_register(variable));
  if (*reg == source) return {};
  module_log().Trace([&] {
    return fmt::format("Target register {} type {} becomes register {} type {}", *reg,
                       register_by_id(module.registers, *reg).value()->ty.text(), source, source_type.text());
  });
  if (auto retyped = set_register_type(module, *reg, source_type); !retyped) return retyped;
  FunctionBuilder builder = function_builder(module, function);
  emit_copy(builder, *reg, source);
  return {};
}

CompileResult<void> assign_call_output(CodegenModule& module, FunctionId function, VariableId variable,
                                       RegisterId outputs, std::uint8_t index) {
  auto out = register_by_id(module.registers, outputs);
  if (!out) return std::unexpected(out.error());
  if (auto f = function_by_id(module, function); !f) return std::unexpected(f.error());
  const CodegenType output_type = callargs_type_at((*out)->ty, index);

  if (auto position = return_variable_position(module, function, variable)) {
    const RegisterId fresh = new_register(module, output_type, std::nullopt);
    FunctionBuilder builder = function_builder(module, function);
    emit_getfld(builder, fresh, outputs, index);
    emit_yield(builder, fresh, *position);
    return {};
  }
  const auto reg = bound_register(module, variable);
  if (!reg) return std::unexpected(no_register(variable));
  if (auto retyped = set_register_type(module, *reg, output_type); !retyped) return retyped;
  FunctionBuilder builder = function_builder(module, function);
  emit_getfld(builder, *reg, outputs, index);
  return {};
}

}  // namespace codegen
