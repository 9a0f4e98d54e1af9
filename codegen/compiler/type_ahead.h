#pragma once
// The type an operand's value gets, found before its code is written, so
// that a literal left of it takes that type while the operands still run in
// the order written:
//
//   (0 - 1) < (r)<- twice(a: x)    // twice returns an I64: 0 - 1 is I64,
//                                  // computed before the call
//
// The type of a variable, a field or an element reached from a variable or
// `self`, a call of a module function, an operator or a comparison is read
// from the module; any other form is compiled into a scratch copy of the
// module (marked `scratch`), whose code is thrown away and whose log
// records are never written.
#include <optional>
#include <span>

#include "codegen/compiler/function_context.h"
#include "codegen/module.h"
#include "codegen/types.h"
#include "parser/ast_expr.h"

namespace codegen::compiler {

// The type the expression's value gets here; none when it does not compile
// (compiled in place, it then reports its errors in source order). The
// caller checks it against the type the compile gives.
std::optional<CodegenType> type_ahead(const parser::LocatedExpr& expression, const FunctionContext& ctx,
                                      std::span<const CodegenType> expected_types);

}  // namespace codegen::compiler
