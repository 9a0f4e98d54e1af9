#pragma once
// Loading a module constant at run time: the constant enters the module's
// constant table once, becomes a constant element of the manifest, and is
// read through its element pointer (its index in the table).
//
//   load_constant(m, f, CodegenConstant::string("abc"), std::nullopt);
//   // LoadPtr p Constant(k); Const r p   -> r, a String register holding constant k
#include <optional>

#include "codegen/constants.h"
#include "codegen/module.h"

namespace codegen {

// Loads the constant into the target register, or into a new register of
// the constant's type, marked as holding it; the function records the
// constant among its dependencies.
RegisterId load_constant(CodegenModule& module, FunctionId function, const CodegenConstant& constant,
                         std::optional<RegisterId> target);

}  // namespace codegen
