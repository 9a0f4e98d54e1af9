#pragma once
// Module-level functions: declared before any body is compiled, then
// compiled one top-level statement at a time, together with the members of
// the classes and the fields of the state blocks.
//
//   func f!(x U64):                 // declare_function: //f! with argument x,
//       mutate x -> M.State.total   //   mutating, depends on the persistent state
//   codegen_function(<func f!...>, m);   // the body, then the yields of
//                                        // composite return values
#include <optional>
#include <string>
#include <vector>

#include "codegen/module.h"
#include "diagnostics/errors.h"
#include "parser/ast_kinds.h"
#include "parser/ast_stmt.h"

namespace codegen::compiler {

// Enters a function with its argument and return variables; a mutating
// one (it has an attribute) and a deployer depend on the persistent state.
// The errors of the variables' types and of create_function.
CompileResult<FunctionId> declare_function(CodegenModule& module, const std::string& name, parser::FunctionKind kind,
                                           const std::vector<parser::Located<parser::ArgData>>& args,
                                           std::optional<parser::FunctionAttr> attr,
                                           const std::vector<parser::Located<parser::ArgData>>& returns);

// One top-level statement: a class's members, a state block's fields (each
// stops at its first error), a function's body (every statement compiled,
// all errors reported in order), nothing for a constant. Before any code of
// a body, a name must end in "!" exactly when the body mutates state (a
// deployer always). Any other statement is InvalidFunction "statement
// <statement> can't be used at the top level of the module".
diagnostics::LocatedResult<void> codegen_function(const parser::LocatedStmt& statement, CodegenModule& module);

// A state block's fields, declared in order up to the first that fails.
struct DeclaredStateFields {
  std::vector<VariableId> fields;
  diagnostics::LocatedResult<void> outcome;  // that failure
};
// codegen_function of a state block, in two steps: the compile driver
// declares every block's fields before any body, so that a routine of any
// file reaches them, and enters each block where it stands, so that the
// typedef table and the errors keep the order of the module's text.
DeclaredStateFields declare_state_fields(const parser::stmt::StateDef& def, CodegenModule& module);
// The fields' container types into the typedef table, then the failure.
diagnostics::LocatedResult<void> enter_state_fields(const DeclaredStateFields& declared, CodegenModule& module);

}  // namespace codegen::compiler
