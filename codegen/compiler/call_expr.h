#pragma once
// The call case of the expression compiler: what the called name stands
// for, in this order, and who compiles it:
//
//   a builtin (`len`, `join`; with a receiver a special name `__len__`)
//   a library function (`sha256`, `keccak`, `blake2b`, `sigverify`)
//   a type conversion (`U64`, `I64`, `U256`, `I256`, `Bytes`)
//   an intrinsic (`fuel`, `merge`, `range`, `typeof`, `append`, `zunarize`)
//   else a function or method of the module
//
//   (y)<- twice(x: 1)   // Cargs A; Pmake c; Incr c; Setfld A,0,c;
//                       // LoadPtr Q,Routine(twice); CallR O,Q,A; Getfld y,O,0  -> [y]
#include <optional>
#include <span>
#include <string_view>

#include "codegen/compiler/function_context.h"
#include "codegen/compiler/names.h"
#include "codegen/module.h"
#include "parser/ast_expr.h"

namespace codegen::compiler {

// `expression` holds `node`. A module function must be local; its outputs,
// if listed, are the callee's return names in order; the result is one
// register per return value, typed as declared. A library function's
// arguments are named like its parameters (a bare variable of that name
// will do); its results are its returns.
ExprResult codegen_call_expr(const parser::LocatedExpr& expression, const parser::expr::Call& node,
                             const FunctionContext& ctx, std::optional<RegisterId> receiver,
                             std::span<const CodegenType> expected_types);

}  // namespace codegen::compiler
