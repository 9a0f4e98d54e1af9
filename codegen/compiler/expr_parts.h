#pragma once
// Steps that the expression cases share: a sub-expression compiled to its
// one register, and a pointer register.
//
//   auto k = compile_single(key, ctx, std::nullopt, expected, key.location);
#include <optional>
#include <span>
#include <string_view>

#include "codegen/compiler/function_context.h"
#include "codegen/compiler/located.h"
#include "codegen/module.h"
#include "parser/ast_expr.h"

namespace codegen::compiler {

// The one register of the expression's result; a result of another size is
// the single-output error at `single_at`.
diagnostics::LocatedResult<RegisterId> compile_single(const parser::LocatedExpr& expression, const FunctionContext& ctx,
                                                      std::optional<RegisterId> receiver,
                                                      std::span<const CodegenType> expected_types,
                                                      diagnostics::Location single_at);

// A fresh Ptr register, bound to nothing: the descriptor pointer of a Make.
RegisterId pointer_register(CodegenModule& module);

}  // namespace codegen::compiler
