#pragma once
// The statements that move values between the logic's state fields and the
// code: `mutate v -> M.State.f` stores values into fields; `observe` and
// `mutate ... <- ...` read fields into variables, and a mutate body writes
// them back when it is left.
//
//   mutate t, h <- Store.State.total, Store.State.hits:
//       t += v
//   // Load t {0, u64}; Load h {1, u64}; <body>; Store t {0, u64}; Store h {1, u64}
//
// Only fields of the module's own `State` are reachable. Errors without a
// place get the statement's from the dispatcher.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codegen/compiler/function_context.h"
#include "codegen/module.h"
#include "parser/ast_expr.h"
#include "parser/ast_stmt.h"

namespace codegen::compiler {

// Stores one value per target, in order. A source giving several values
// feeds the targets after it before the next source is compiled; sources
// left over are not compiled. Each value must have its field's type (a
// literal takes it): TypeMismatch "expected type <field's>, passed <value's>"
// at the source. InvalidTarget "Too few values for <n> state targets" when
// they run out, "no value for state target <field>" at a source that gives
// none.
diagnostics::LocatedResult<void> codegen_mutate_into(const FunctionContext& ctx,
                                                     const std::vector<parser::Located<parser::StateField>>& targets,
                                                     const std::vector<parser::LocatedExpr>& sources);

// Reads each source field into its target. With a body, the targets are new
// variables of the body's block, the body follows (its first failing
// statement ends the scope), and with `write_back` the variables are stored
// back into their fields. Without a body they are existing variables:
// stored back with `write_back`, else bound (a return value is yielded).
diagnostics::LocatedResult<void> codegen_state_scope(const FunctionContext& ctx,
                                                     const std::vector<parser::Located<parser::StateField>>& sources,
                                                     const std::vector<std::string>& targets, const parser::Block& body,
                                                     bool write_back);

// Stores back the variables of the mutate bodies open in the function, from
// its current block outwards, stopping before `outer` (all of them when
// absent): a return, break or continue leaving them must not lose their
// changes. A failed store is placed at its field reference.
diagnostics::LocatedResult<void> write_back_open_scopes(const FunctionContext& ctx, std::optional<BlockId> outer);

}  // namespace codegen::compiler
