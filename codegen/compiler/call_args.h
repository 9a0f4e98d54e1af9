#pragma once
// Small steps shared by the call compilers: one instruction appended
// through a builder that lives only for it (so registers can be made and
// retyped between emissions), and the growing type of an argument or
// result list.
#include <utility>

#include "codegen/lookup.h"
#include "codegen/module.h"

namespace codegen::compiler {

// emit_one(m, f, emit_getfld, r, outputs, 0) appends Getfld r, outputs, 0.
template <class Emitter, class... Operands>
CompileResult<void> emit_one(CodegenModule& module, FunctionId function, const Emitter& emitter,
                             Operands&&... operands) {
  FunctionBuilder builder = function_builder(module, function);
  return emitter(builder, std::forward<Operands>(operands)...);
}

// Appends a slot to the type of a CallArgs register; RegisterNotFound.
inline CompileResult<void> push_register_slot(CodegenModule& module, RegisterId list, const CodegenType& slot) {
  auto reg = module_register_by_id(module, list);
  if (!reg) return std::unexpected(reg.error());
  push_callargs_type((*reg)->ty, slot);
  return {};
}

// RegisterNotFound.
inline CompileResult<CodegenType> register_type(const CodegenModule& module, RegisterId id) {
  auto reg = register_by_id(module.registers, id);
  if (!reg) return std::unexpected(reg.error());
  return (*reg)->ty;
}

}  // namespace codegen::compiler
