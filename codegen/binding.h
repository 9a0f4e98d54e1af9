#pragma once
// Making a computed value the value of a variable: every assignment-like
// statement ends here. A return value of a primitive or class type takes
// the value straight into its output slot (Yield); any other variable gets
// it copied into its register, which takes the value's type.
//
//   bind_register_to_variable(m, f, total, sum);    // Yield sum Address(0), or Copy total_reg sum
//   assign_call_output(m, f, x, outputs, 1);        // Getfld x_reg outputs Slot(1)
//
// Classes, arrays and maps change in place, and the VM shares them between
// the registers, elements and fields that hold them. The Copy that binds
// such a value to a variable is what makes the variable's value its own,
// so it is kept (CodegenInstruction::kept) unless the value is unshared:
// one that the expression compilers mark as held by its register alone.
//
//   var y = xs[0]           Getidx t xs i; Copy y t (kept)
//   var p = Point{x: 1}     Make t ...; Copy p t (coalesced into Make p)
//
// A Yield hands the VM the register's value itself, which the output holds
// until the routine ends: a value that may be shared is yielded as a kept
// copy, so the output is the value as it was at the yield and a caller gets
// a value nothing else holds.
//
//   yield it xs[0]          Getidx t xs i; Copy c t (kept); Yield c Address(0)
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

// Whether a value of the type changes in place, and so may be changed
// through another holder: a class, an array, a map.
bool changes_in_place(const CodegenType& type);
// Notes that nothing but the register holds its value, nor any part of it
// that changes in place: a value just made from unshared parts, a call's
// output.
void mark_unshared(CodegenModule& module, RegisterId reg);
// Whether no other holder can change the register's value: a value that
// does not change in place, or one marked unshared.
bool holds_unshared_value(const CodegenModule& module, RegisterId reg);
// A Copy of source into target that gives target a value of its own: kept
// (never folded away by the optimizer) unless source holds an unshared
// value.
void emit_own_copy(CodegenModule& module, FunctionId function, RegisterId target, RegisterId source);
// The register whose value a Yield hands out: `source` when it holds an
// unshared value, else a new register with a kept copy of it.
RegisterId yielded_register(CodegenModule& module, FunctionId function, RegisterId source);

// Moves output `index` of a call (a CallArgs register) into a variable: a
// return value through a fresh register and Yield, any other variable into
// its register, retyped to the output's type without a check against the
// declared one. An index past the outputs, or a register of another type,
// is a bug of the caller and aborts.
CompileResult<void> assign_call_output(CodegenModule& module, FunctionId function, VariableId variable,
                                       RegisterId outputs, std::uint8_t index);

}  // namespace codegen
