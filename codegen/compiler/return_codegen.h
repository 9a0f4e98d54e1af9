#pragma once
// The statements that hand values out of a function: `yield` and `return`
// set return values, `emit` appends an event, `throw` raises an exception.
//
//   func f(x U64) -> (r U64, m Map[U64]U64):
//       yield r x           // Obtain x; Yield x Address(0)
//       return (r: 1)       // Pmake one; Incr one; Yield one Address(0);
//                           // Yield m_reg Address(1) when m holds a register; Term
//
// Each takes the function context; errors that carry no place get the statement's from the dispatcher.
#include <string_view>
#include <vector>

#include "codegen/compiler/function_context.h"
#include "codegen/module.h"
#include "parser/ast_expr.h"
#include "parser/ast_stmt.h"

namespace codegen::compiler {

// Compiles the value with the return variable's type expected and binds it
// to the variable. InvalidTarget "Yield can only set value of a return
// variable, not <name>" at the value.
diagnostics::LocatedResult<void> codegen_yield(const FunctionContext& ctx, std::string_view target,
                                               const parser::LocatedExpr& value);

// Yields each listed value (a return variable listed as its own value costs
// nothing), then every unlisted return variable of a container type that
// holds a register, then Term. The values are compiled without an expected
// type. InvalidTarget "Return can only set values of return variables, not
// <name>", without place.
diagnostics::LocatedResult<void> codegen_return(const FunctionContext& ctx,
                                                const std::vector<parser::TargetValue>& targets);

// Emit, respectively Throw, of the value's one register; no type check.
diagnostics::LocatedResult<void> codegen_emit(const FunctionContext& ctx, const parser::LocatedExpr& value);
diagnostics::LocatedResult<void> codegen_throw(const FunctionContext& ctx, const parser::LocatedExpr& value);

// The registers bound to the function's container return variables
// (Participant to Array), Yielded to their positions in list order, except
// the positions in `skip`.
void yield_composite_returns(const FunctionContext& ctx, const std::vector<std::uint64_t>& skip);

}  // namespace codegen::compiler
