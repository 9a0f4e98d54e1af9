#pragma once
// Making a computed value the value of a variable: every assignment-like
// statement ends here. A return value of a primitive or class type takes
// the value straight into its output slot (Yield); any other variable gets
// it copied into its register, which takes the value's type.
//
//   bind_register_to_variable(m, f, total, sum);    // Yield sum Address(0), or Copy total_reg sum
//   assign_call_output(m, f, x, outputs, 1);        // Getfld x_reg outputs Slot(1)
#include <cstdint>

#include "codegen/module.h"

namespace codegen {

// Binds a value register to a variable. TypeMismatch "expected type
// <variable's>, passed <value's>" for a typed variable; RegisterNotFound
// "variable <id> has no register assigned" for a local whose register was
// never made. A map, array or context return value gets its register and
// empty container on its first value.
CompileResult<void> bind_register_to_variable(CodegenModule& module, FunctionId function, VariableId variable,
                                              RegisterId source);

// Moves output `index` of a call (a CallArgs register) into a variable: a
// return value through a fresh register and Yield, any other variable into
// its register, retyped to the output's type without a check against the
// declared one. An index past the outputs, or a register of another type,
// is a bug of the caller and aborts.
CompileResult<void> assign_call_output(CodegenModule& module, FunctionId function, VariableId variable,
                                       RegisterId outputs, std::uint8_t index);

}  // namespace codegen
