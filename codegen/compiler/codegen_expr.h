#pragma once
// The expression compiler: one located expression in, the registers that
// hold its results out (most kinds give one, a call one per output), with
// the code that computes them appended to the function being compiled.
//
//   // a U64 argument `a`, `a + 1`:
//   codegen_expr(<a + 1>, {m, f, "/", std::nullopt}, std::nullopt, {});
//   // Obtain a Address(0); Pmake one; Incr one; Add r a one   -> [r]
//
// The frame every case receives: the function context (for a method call
// on an object, in the object's class), the object whose method is being
// called (only inside such a call) and the types the caller expects the
// results to have, which literals take theirs from (may be empty). Registers are made without a
// variable and never freed; nothing is undone after a failure.
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "codegen/compiler/function_context.h"
#include "codegen/compiler/names.h"
#include "codegen/module.h"
#include "diagnostics/location.h"
#include "parser/ast_expr.h"

namespace codegen::compiler {

ExprResult codegen_expr(const parser::LocatedExpr& expression, const FunctionContext& ctx,
                        std::optional<RegisterId> receiver, std::span<const CodegenType> expected_types);

// The one register of a result, else InvalidFunction "only expressions that
// return 1 output are allowed" at the location.
diagnostics::LocatedResult<RegisterId> check_single_output(const ExprRegisters& outputs,
                                                           diagnostics::Location location);

}  // namespace codegen::compiler
