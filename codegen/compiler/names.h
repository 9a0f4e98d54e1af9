#pragma once
// The leaf expressions: a name (the logic itself, a module constant or a
// variable), a literal or context keyword, and `self`. Each puts one value
// into one register of the function and answers the list holding it.
//
//   module Calc; const ONE U64 = 1
//   codegen_name(<Calc>, ...);   // Logic r
//   codegen_name(<ONE>, ...);    // Pmake r; Incr r
//   codegen_constant(<7>, ..., expected [I256]);   // an I256 constant, loaded
//
// Every case takes the expression frame: the node, the function context and
// the types the caller expects (literals take theirs from it; may be
// empty). Errors of the case itself are placed at the node; those of the
// emitters and of the constant parser and loader come back without place.
#include <span>
#include <string_view>
#include <vector>

#include "codegen/compiler/expr_registers.h"
#include "codegen/compiler/function_context.h"
#include "codegen/constants.h"
#include "codegen/module.h"
#include "parser/ast_expr.h"

namespace codegen::compiler {

using ExprResult = diagnostics::LocatedResult<ExprRegisters>;

// Whether an expected type is the one a constant of the kind has by itself.
bool expects_constant_type(std::span<const CodegenType> expected_types, ConstantKind kind);

// VariableMismatch "reading return variable '<name>' is not allowed": a
// return value is written, never read.
CompileError reading_return_variable(std::string_view name);

// The node must hold a Name, a Constant, respectively a SelfObj.
ExprResult codegen_name(const parser::LocatedExpr& expression, const FunctionContext& ctx,
                        std::span<const CodegenType> expected_types);
ExprResult codegen_constant(const parser::LocatedExpr& expression, const FunctionContext& ctx,
                            std::span<const CodegenType> expected_types);
ExprResult codegen_self(const parser::LocatedExpr& expression, const FunctionContext& ctx,
                        std::span<const CodegenType> expected_types);

}  // namespace codegen::compiler
