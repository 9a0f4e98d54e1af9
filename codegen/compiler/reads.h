#pragma once
// Scans of an expression, made before it is compiled: whether it reads a
// variable by its name, calls anything, or may change a value in place. They
// tell a multiple assignment which of its values a store or a later value
// could change before it is stored.
//
//   expr_reads_name(<a + xs[i]>, "i")    // true: a key counts
//   expr_reads_name(<p.x>, "x")          // false: a field is no variable
#include <string_view>

#include "codegen/module.h"
#include "parser/ast_expr.h"

namespace codegen::compiler {

bool expr_reads_name(const parser::LocatedExpr& expression, std::string_view name);

// Whether an expression calls anything (a function, a method, a builtin)
// at any depth.
bool expr_calls(const parser::LocatedExpr& expression);

// Whether an expression may run code that changes a class, array or map
// value in place, at any depth: a function with a parameter of such a
// type, a method of a class of the module (its object is shared), or a
// builtin whose special method a class of the module defines. A
// conversion, a library call or a function of numbers and texts changes
// none.
bool expr_may_change_shared(const CodegenModule& module, const parser::LocatedExpr& expression);

}  // namespace codegen::compiler
