#pragma once
// Small steps shared by the call compilers: the growing type of an
// argument or result list.

#include "codegen/lookup.h"
#include "codegen/module.h"

namespace codegen::compiler {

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
