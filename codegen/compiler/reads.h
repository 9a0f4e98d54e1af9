#pragma once
// Whether an expression reads a variable by its name: the scan that tells a
// multiple assignment which of its values a store could change before it is
// stored.
//
//   expr_reads_name(<a + xs[i]>, "i")    // true: a key counts
//   expr_reads_name(<p.x>, "x")          // false: a field is no variable
#include <string_view>

#include "parser/ast_expr.h"

namespace codegen::compiler {

bool expr_reads_name(const parser::LocatedExpr& expression, std::string_view name);

// Whether an expression calls anything (a function, a method, a builtin)
// at any depth.
bool expr_calls(const parser::LocatedExpr& expression);

}  // namespace codegen::compiler
