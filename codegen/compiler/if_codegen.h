#pragma once
// The if statement: a conditional jump over labelled code, each branch in a
// block of its own.
//
//   if x > 1:          // Gt c x one; Not n c; LoadPtr p Label(else); Jumpi p n
//       a = 1          // <body>; LoadPtr p Label(end); Jump p
//   else:              // Dest else
//       a = 2          // <orelse>; Dest end
//                      // Copy r r for every register of a visible variable
#include <optional>
#include <string_view>

#include "codegen/compiler/function_context.h"
#include "codegen/module.h"
#include "parser/ast_expr.h"
#include "parser/ast_stmt.h"

namespace codegen::compiler {

// InvalidType "If condition is not boolean: <type>" at the condition. Every
// statement of a failing branch reports its errors; a failing body stops
// before the else branch.
diagnostics::LocatedResult<void> codegen_if(const FunctionContext& ctx, const parser::LocatedExpr& test,
                                            const parser::Block& body, const parser::Block& orelse);

}  // namespace codegen::compiler
