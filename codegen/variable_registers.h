#pragma once
// A function's variables as its code reaches them: found by name, placed
// among the arguments and returns, and held in a register made at first
// use.
//
//   auto x = find_variable(m, f, "amount");          // an argument
//   variable_register(m, f, variable_id(**x));       // r, after `Obtain r Address(1)`
//   variable_register(m, f, variable_id(**x));       // r again, nothing appended
#include <optional>
#include <string_view>

#include "codegen/instruction.h"
#include "codegen/module.h"

namespace codegen {

// The variable a name denotes inside a function (find_variable_in_blocks).
CompileResult<const Variable*> find_variable(const CodegenModule& module, FunctionId function, std::string_view name);
// Whether the name denotes a variable there: find_variable without its error,
// for the checks that a new name is free.
bool is_variable_name(const CodegenModule& module, FunctionId function, std::string_view name);

// Address(position) of the variable among the function's arguments
// (respectively returns); nothing when it is not there.
std::optional<Symbol> argument_variable_position(const CodegenModule& module, FunctionId function, VariableId variable);
std::optional<Symbol> return_variable_position(const CodegenModule& module, FunctionId function, VariableId variable);

// The register that holds a variable, made at its first use (or first use
// after the block that bound it closed): an argument's register gets
// `Obtain r Address(position)`, a map or array return value's register an
// empty container. A variable without type gets a Null register.
RegisterId variable_register(CodegenModule& module, FunctionId function, VariableId variable);

// The registers, each with its empty container, of the function's map and
// array return values that have none yet. Made before a branch or a loop:
// one made first inside it would be yielded unmade on a path that skips
// it, and emptied again on every round of a loop.
void make_return_containers(CodegenModule& module, FunctionId function);

// Appends `LoadPtr pointer TypeDef(k)` and `Make target pointer`: an empty
// container of the type, k its typedef (recorded among the function's).
void make_empty_container(CodegenModule& module, FunctionId function, RegisterId target, RegisterId pointer,
                          const CodegenType& type);

}  // namespace codegen
