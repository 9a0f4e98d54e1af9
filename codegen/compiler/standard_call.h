#pragma once
// Calls of the builtin functions and of the standard methods of values.
// Most become a method call through two call-argument objects:
//
//   s.HasPrefix(p)   // Cargs A; <p into q>; Setfld A,0,s; Setfld A,1,q;
//                    // Cargs B; CallM B,22,A; Getfld r,B,0; Copy B,B; Copy r,r   -> [r: Bool]
//
// The builtins Bool, String, Address and len (by their plain names, or with
// a receiver by their special names) are one instruction or none:
//
//   len(s)       // Len n, s          len(xs)   // Sizeof n, xs
//   Address(0)   // Pmake a           String(t) // t itself when t is a String
//   Address(5)   // the literal, made U256 by ToU256, then Addr a, v
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "codegen/compiler/function_context.h"
#include "codegen/compiler/names.h"
#include "codegen/module.h"
#include "parser/ast_expr.h"

namespace codegen::compiler {

// The parameter names of a builtin (first) or of the receiver type's
// standard method, in order; InvalidFunction "<name> is not a builtin
// function".
CompileResult<std::vector<std::string>> method_arguments(const std::optional<CodegenType>& receiver,
                                                         std::string_view name);

// Compiles a call of a builtin or of a standard method of the receiver's
// value. Without a receiver the first argument takes the receiver's place.
// Arguments are compiled in order, each expecting its parameter's type; a
// parameter or result typed Null has the receiver's type. The results are
// the method's, one register each, in order. Errors of the call itself
// have no place unless they concern one argument.
ExprResult codegen_standard_call(const FunctionContext& ctx, std::optional<RegisterId> receiver, std::string_view name,
                                 std::span<const parser::LocatedExpr> arguments);

}  // namespace codegen::compiler
