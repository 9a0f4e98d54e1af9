#pragma once
// Six call names compiled into fixed instruction sequences, no call:
//
//   fuel()            // Fuel r                                   -> r: U256
//   merge(a, b)       // Merge r, a, b                            -> r typed like a
//   range(n)          // an array of 0 .. n-1 filled by a loop over a copy of n
//   typeof(x)         // Typeof r, x                              -> r: String
//   append(xs, v)     // Copy r, xs; Append r, v                  -> r: xs's type, xs untouched
//   zunarize(x)       // Serial r, x                              -> r: Bytes
//
// Arguments get the caller's class path, receiver and expected types unless
// an intrinsic says otherwise; each must give one register. Errors of the
// call itself are placed at the call, type errors of an argument mostly at
// that argument.
#include <optional>
#include <span>
#include <string_view>

#include "codegen/compiler/function_context.h"
#include "codegen/compiler/names.h"
#include "codegen/module.h"
#include "parser/ast_expr.h"

namespace codegen::compiler {

// Exactly one of the six names.
bool is_intrinsic(std::string_view name);

// `expression` holds `node`, whose function is a Name that is_intrinsic.
// With `held_value`, the value `append` adds is compiled as a value handed
// on (codegen_shared_value): the new array is itself handed on.
ExprResult codegen_intrinsic(const parser::LocatedExpr& expression, const parser::expr::Call& node,
                             const FunctionContext& ctx, std::optional<RegisterId> receiver,
                             std::span<const CodegenType> expected_types, bool held_value = false);

}  // namespace codegen::compiler
