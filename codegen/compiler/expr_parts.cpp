/*
 * Narrows an expression's result list to the single register a caller needs, and hands out unbound
 * pointer registers.
 */
#include "codegen/compiler/expr_parts.h"

#include <utility>

#include "codegen/compiler/codegen_expr.h"
#include "support/error.h"

namespace codegen::compiler {

// The expression's own errors come first; the count is checked only after codegen_expr has run, so
// code it wrote stays in the function even when the count is refused.
diagnostics::LocatedResult<RegisterId> compile_single(const parser::LocatedExpr& expression, const FunctionContext& ctx,
                                                      std::optional<RegisterId> receiver,
                                                      std::span<const CodegenType> expected_types,
                                                      diagnostics::Location single_at) {
  const auto outputs = TRY_EXPECTED(codegen_expr(expression, ctx, receiver, expected_types));
  return check_single_output(outputs, single_at);
}

RegisterId pointer_register(CodegenModule& module) {
  return create_register(module, CodegenType(TypeKind::Ptr), std::nullopt);
}

}  // namespace codegen::compiler
