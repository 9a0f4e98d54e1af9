#pragma once
// An expression written as a statement of its own: a call whose results
// are dropped, or a method called on a value. Anything else is refused.
//
//   f(1)             the call; its results unused
//   x.make(5)        Pmake x; <5> v; Copy x v       (x made afresh, then v)
//   s.Set(idx: 0, char: "X")   the call, its result stored back into s
//
// Errors without place are given the statement's by the dispatcher.
#include <string_view>

#include "codegen/compiler/function_context.h"
#include "codegen/module.h"
#include "parser/ast_expr.h"

namespace codegen::compiler {

diagnostics::LocatedResult<void> codegen_expr_stmt(const FunctionContext& ctx, const parser::LocatedExpr& expression);

}  // namespace codegen::compiler
