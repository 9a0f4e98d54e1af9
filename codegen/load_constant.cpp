#include "codegen/load_constant.h"

#include "codegen/dependencies.h"
#include "codegen/emit.h"
#include "codegen/lookup.h"

namespace codegen {
namespace {

std::unexpected<diagnostics::LocatedErrors> unplaced(CompileError error) {
  return std::unexpected(diagnostics::errors_from_compile_error(std::move(error)));
}

}  // namespace

diagnostics::LocatedResult<RegisterId> load_constant(CodegenModule& module, FunctionId function,
                                                     const CodegenConstant& constant,
                                                     std::optional<RegisterId> target) {
  const std::uint64_t index = constant_index(module.constants, constant);
  const RegisterId value = target ? *target : create_register(module, constant_datatype(constant), std::nullopt);
  auto reg = module_register_by_id(module, value);
  if (!reg) return unplaced(reg.error());
  (*reg)->constant = index;
  const RegisterId pointer = create_register(module, CodegenType(TypeKind::Address), std::nullopt);

  auto f = function_by_id(module, function);
  if (!f) return unplaced(f.error());
  add_constant_dependency(**f, index);
  FunctionBuilder builder = function_builder(module, function);
  emit_const(builder, value, pointer, index);
  return value;
}

}  // namespace codegen
