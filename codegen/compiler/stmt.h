#pragma once
// The statement dispatcher: one statement of a function or method body (or
// a member of a class) handed to the compiler of its kind. An error that
// comes back without a place gets the statement's.
//
//   codegen_stmt(<throw "bad">, m, f, "/", std::nullopt);
//   // LoadPtr p Constant(k); Const s p; Throw s
#include <optional>
#include <string_view>

#include "codegen/module.h"
#include "parser/ast_expr.h"
#include "parser/ast_stmt.h"

namespace codegen::compiler {

// `function` is absent only for the members of a class, `cls` present only
// inside one; `class_path` is the class's name there, else "/". Context
// errors, before the kind is looked at: InvalidFunction "function ID has to
// be set" outside a class without function; inside one (but for Method and
// Field) ClassError "invalid statement in class" without function,
// ClassError "statement can't be used in class" for a function that is no
// method.
diagnostics::LocatedResult<void> codegen_stmt(const parser::LocatedStmt& statement, CodegenModule& module,
                                              std::optional<FunctionId> function, std::string_view class_path,
                                              std::optional<ClassId> cls);

// The statements of a body or branch, in order, each compiled even after
// one failed; the errors of all of them, in order.
diagnostics::LocatedResult<void> codegen_statements(const parser::Block& statements, CodegenModule& module,
                                                    FunctionId function, std::string_view class_path,
                                                    std::optional<ClassId> cls);

// `revert value`: Revert of the value's one register.
diagnostics::LocatedResult<void> codegen_revert(CodegenModule& module, FunctionId function, std::string_view class_path,
                                                const parser::LocatedExpr& exception);

// One field of a state block: the next state slot. Anything but a field
// declaration is NotImplemented "Storage <statement>".
diagnostics::LocatedResult<void> codegen_storage_stmt(const parser::LocatedStmt& statement, CodegenModule& module);

}  // namespace codegen::compiler
