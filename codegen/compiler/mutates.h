#pragma once
// Whether code changes state: the scan behind the rule that a function or
// method name ends in "!" exactly when its body mutates state. A `mutate`
// statement does, and so does a call of a function whose name ends in "!"
// or "$", wherever it stands in an expression the scan looks into.
//
//   stmt_mutates_state(<if c:\n  pay$()>)      // true: a branch counts
//   stmt_mutates_state(<for x in f!():\n  pass>) // false: the iterable is not scanned
#include <string_view>

#include "diagnostics/errors.h"
#include "parser/ast_expr.h"
#include "parser/ast_stmt.h"

namespace codegen::compiler {

bool stmt_mutates_state(const parser::LocatedStmt& statement);
bool expr_mutates_state(const parser::LocatedExpr& expression);

// The rule for a function or method declared `mutating` (a trailing "!" or
// "$") whose body does (`mutates`) or does not change state: InvalidFunction
// naming the function when the two disagree.
diagnostics::CompileResult<void> check_mutating_name(std::string_view name, bool mutating, bool mutates);

}  // namespace codegen::compiler
