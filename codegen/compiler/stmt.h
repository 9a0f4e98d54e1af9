#pragma once
// The statement dispatcher: one statement of a function or method body (or
// a member of a class) handed to the compiler of its kind. An error that
// comes back without a place gets the statement's.
//
//   codegen_stmt(<throw "bad">, {m, f, "/", std::nullopt});
//   // LoadPtr p Constant(k); Const s p; Throw s
#include <optional>
#include <string_view>

#include "codegen/compiler/function_context.h"
#include "codegen/module.h"
#include "parser/ast_expr.h"
#include "parser/ast_stmt.h"

namespace codegen::compiler {

// A statement of a function or method body. In a method, anything but a
// Method or Field in a function without code is ClassError "statement
// can't be used in class", before the kind is looked at.
diagnostics::LocatedResult<void> codegen_stmt(const parser::LocatedStmt& statement, const FunctionContext& ctx);

// A member of a class's body, outside any method: a method's body is
// compiled, a field has nothing to compile; anything else is ClassError
// "invalid statement in class".
diagnostics::LocatedResult<void> codegen_class_member(const parser::LocatedStmt& member, CodegenModule& module,
                                                      ClassId cls);

// The statements of a body or branch, in order, each compiled even after
// one failed; the errors of all of them, in order.
diagnostics::LocatedResult<void> codegen_statements(const parser::Block& statements, const FunctionContext& ctx);

// `revert value`: Revert of the value's one register.
diagnostics::LocatedResult<void> codegen_revert(const FunctionContext& ctx, const parser::LocatedExpr& exception);

// One field of a state block: the next state slot. Anything but a field
// declaration is NotImplemented "Storage <statement>".
diagnostics::LocatedResult<void> codegen_storage_stmt(const parser::LocatedStmt& statement, CodegenModule& module);
// Its first step: the slot, its type not yet in the typedef table
// (enter_storage_typedef).
diagnostics::LocatedResult<VariableId> declare_storage_stmt(const parser::LocatedStmt& statement,
                                                            CodegenModule& module);

}  // namespace codegen::compiler
