#pragma once
// Small steps shared by the call compilers: the growing type of an
// argument or result list.

#include "codegen/lookup.h"
#include "codegen/module.h"

namespace codegen::compiler {

// Appends a slot to the type of a CallArgs register.
inline void push_register_slot(CodegenModule& module, RegisterId list, const CodegenType& slot) {
  push_callargs_type(module_register_by_id(module, list).ty, slot);
}

inline const CodegenType& register_type(const CodegenModule& module, RegisterId id) {
  return register_by_id(module.registers, id).ty;
}

}  // namespace codegen::compiler
