#pragma once
// Declaring the functions and methods of a module, and the blocks of their
// bodies.
//
//   auto f = create_function(m, "transfer", true, "/", {to, amount}, {}, FunctionKind::Invokable);
//   // FunctionId(0), method code 16, its root block open
//   open_block(m, *f);                // an if body ...
//   close_block(m, *f);               // ... whose new register bindings end here
#include <string>
#include <string_view>
#include <vector>

#include "codegen/module.h"
#include "parser/ast_kinds.h"

namespace codegen {

// Appends a function (class text "/") or a method (the class name), gives it
// its method code and opens its root block. Fails with DuplicateName for a
// second function of the same name and class text ("function 'f'",
// "method 'm' in class 'C'") or a repeated argument or return name, ClassError
// "too many methods" past code 255. The last error comes after the function
// was appended: it stays in the list.
CompileResult<FunctionId> create_function(CodegenModule& module, std::string name, bool mutating,
                                          std::string class_name, std::vector<VariableId> args,
                                          std::vector<VariableId> returns, parser::FunctionKind kind);

// The first function whose path is class_name + "/" + name. Not found:
// FunctionNotFound with the name for class text "/", else ClassError
// "unknown method <name> on class <class>".
CompileResult<FunctionId> find_function(const CodegenModule& module, std::string_view name,
                                        std::string_view class_name);

// Opens a block inside the function's current one (the root block when none
// is open); it saves the registers bound to the variables visible now.
BlockId open_block(CodegenModule& module, FunctionId id);
// The same with those registers given: a caller that has just taken
// visible_registers, with no binding changed since, need not take them twice.
BlockId open_block(CodegenModule& module, FunctionId id, std::vector<RegisterId> saved);

// The registers bound to the variables the function sees now
// (visible_variables), in that order.
std::vector<RegisterId> visible_registers(const CodegenModule& module, const ModuleFunction& function);

// Closes the function's current block: registers that became bound inside it
// lose their variable, except those bound to the function's returns (a
// container filled in a branch must still reach the end of the function).
// The block record stays.
void close_block(CodegenModule& module, FunctionId id);

}  // namespace codegen
