/*
 * Loads a constant in two steps: the module's tables are updated first, then the value and pointer
 * registers are handed to the emitter together with the constant's index.
 */
#include "codegen/load_constant.h"

#include "codegen/dependencies.h"
#include "codegen/emit.h"
#include "codegen/lookup.h"

namespace codegen {

RegisterId load_constant(CodegenModule& module, FunctionId function, const CodegenConstant& constant,
                         std::optional<RegisterId> target) {
  const std::uint64_t index = constant_index(module.constants, constant);
  const RegisterId value = target ? *target : create_register(module, constant_datatype(constant), std::nullopt);
  // Set for a caller's target as well, replacing what that register was marked with before.
  module_register_by_id(module, value).constant = index;
  const RegisterId pointer = create_register(module, CodegenType(TypeKind::Address), std::nullopt);
  add_constant_dependency(function_by_id(module, function), index);
  emit_const(function_builder(module, function), value, pointer, index);
  return value;
}

}  // namespace codegen
