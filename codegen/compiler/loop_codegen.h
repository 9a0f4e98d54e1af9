#pragma once
// The one loop, `for` over an array, and the jumps out of it.
//
//   for i, x in xs:      // <xs> into X; Copy C X; Pmake I; Sizeof L C
//       ...              // Dest start; Lt K I L; Not K K; LoadPtr P Label(end); Jumpi P K
//                        // Getidx E C I; <body>
//                        // Dest continue; Incr I; LoadPtr P Label(start); Jump P
//                        // Dest end; Copy L L; Copy C C; Copy E E; Copy I I; Copy X X; ...
//
// The loop walks a copy of the array, whose size is taken once. The index
// and element variables belong to the loop's block, which records where
// `break` (end) and `continue` (the increment) jump.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codegen/compiler/function_context.h"
#include "codegen/module.h"
#include "parser/ast_expr.h"
#include "parser/ast_stmt.h"

namespace codegen::compiler {

// `for i in xs` names the index alone, `for i, x in xs` the element too.
// InvalidType "For loop is only allowed over arrays, not over <type>" and
// InvalidTarget "For loop needs 2 targets: index and element, not <n>" at
// the array; InvalidTarget for a loop variable whose name is already seen.
// Every failing body statement reports its errors, and no tail follows.
diagnostics::LocatedResult<void> codegen_for(const FunctionContext& ctx, const std::vector<std::string>& targets,
                                             const parser::LocatedExpr& iter, const parser::Block& body);

// Jumps to the end (`is_break`), else to the increment, of the innermost
// loop, after storing back the state of the mutate bodies it leaves.
// NotInBlock "break" or "continue" outside any loop.
diagnostics::LocatedResult<void> codegen_break_continue(const FunctionContext& ctx, bool is_break);

}  // namespace codegen::compiler
