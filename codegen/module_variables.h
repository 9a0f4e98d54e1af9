#pragma once
// Variables as the code generator meets them: made from the types the
// source declares, and found by name from inside a function.
//
//   create_variable(m, "balances", <Map[Address]U256>);
//   // Variable { id: None, name: "balances",
//   //            value: Some(Map { value_type: U256, index_type: Address, map: {} }) }
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codegen/module.h"
#include "parser/ast_stmt.h"
#include "parser/ast_types.h"

namespace codegen {

// A free-standing variable of a declared type: a class of the module, one of
// the primitive names exactly so spelled, None (no value), a map whose index
// is a plain primitive name, or an array. InvalidType names what is not
// known ("Foo", or the index type's text "map[u64]u64"); `self` is
// NotImplemented "can't create a variable from 'self'".
CompileResult<Variable> create_variable(const CodegenModule& module, std::string name, const parser::TypeExpr& type);
// The type of the variable create_variable makes of a declared type (Null
// for None), or its error, without making the variable.
CompileResult<CodegenType> declared_variable_type(const CodegenModule& module, const parser::TypeExpr& type);

// What a manifest declares (a state field, a class field, an argument or a
// return value) can't be of type Ptr or Null, which the VM does not declare:
// InvalidType "<name> can't be of type Ptr: only local variables can hold
// it". Inside a map or an array neither is allowed anywhere: create_variable
// fails with InvalidType "map[u64]ptr can't hold Ptr".
CompileResult<void> check_declared_type(std::string_view name, const parser::TypeExpr& type);

// The variables of a declaration's argument (or return) list, checked with
// check_declared_type, each taken
// into the module, ids in list order; the first error ends the list (the
// variables made before it stay).
CompileResult<std::vector<VariableId>> create_argument_variable(
    CodegenModule& module, const std::vector<parser::Located<parser::ArgData>>& args);

// Enters a variable under the name into the function's current block:
// found from there and from the blocks opened inside it until the block
// closes. No check for a name already visible.
void bind_to_current_block(CodegenModule& module, FunctionId function, std::string_view name, VariableId id);
// A named variable taken into the module and entered so.
VariableId declare_block_variable(CodegenModule& module, FunctionId function, std::string name,
                                  std::optional<VariableValue> value);

// What a name can reach inside a function: its arguments, its returns, then
// the variables of each open block (each block's ids ascending) from the
// current block outwards.
std::vector<VariableId> visible_variables(const CodegenModule& module, const ModuleFunction& function);

// The variable a name denotes inside a function: an argument, else a return,
// else the innermost block that declares it; null when none does.
const Variable* visible_variable(const CodegenModule& module, const ModuleFunction& function, std::string_view name);
// The same, VariableNotFound with the name when none does. Inline: asked for
// nearly every name a body reads, it would otherwise add a call to each.
inline CompileResult<const Variable*> find_variable_in_blocks(const CodegenModule& module,
                                                              const ModuleFunction& function, std::string_view name) {
  if (const Variable* found = visible_variable(module, function, name)) return found;
  return std::unexpected(CompileError(CompileError::Kind::VariableNotFound, std::string(name)));
}

}  // namespace codegen
