#pragma once
// The operator cases of the expression compiler. Each takes its node (with
// its place where an operand's result count is checked there) and the
// expression frame.
//
//   a && b && c   // Pmake r; Not r r; And r r a; Not t r; LoadPtr p Label(L); Jumpi p t;
//                 // And r r b; Not t r; LoadPtr p Label(L); Jumpi p t; And r r c; Dest L
//   a * b         // Mul r a b, r typed like a; a and b must have one type
//   -a            // Copy n a; Zero n; Decr n; Mul n a n
//   x < 5         // x first, then 5 as a constant of x's type; Lt r x five
//   (0 - 1) < f() // 0 - 1 first, typed like f's output, then the call
#include <optional>
#include <span>
#include <string_view>

#include "codegen/compiler/function_context.h"
#include "codegen/compiler/names.h"
#include "codegen/module.h"
#include "parser/ast_expr.h"

namespace codegen::compiler {

// r <- x op y with the operator's emitter.
void emit_binary(const FunctionBuilder& b, parser::BinOperator op, RegisterId r, RegisterId x, RegisterId y);

// Short-circuit evaluation into one Bool register; no type rule.
ExprResult codegen_bool_op(const parser::LocatedExpr& expression, const parser::expr::BoolOp& node,
                           const FunctionContext& ctx, std::optional<RegisterId> receiver,
                           std::span<const CodegenType> expected_types);
// Operands of one type; the result has it.
ExprResult codegen_bin_op(const parser::expr::BinOp& node, const FunctionContext& ctx,
                          std::span<const CodegenType> expected_types);
// `!x` Bool, `~x` typed like x, `+x` x itself, `-x` x times minus one.
ExprResult codegen_unary_op(const parser::LocatedExpr& expression, const parser::expr::UnaryOp& node,
                            const FunctionContext& ctx, std::span<const CodegenType> expected_types);
// A literal side takes the other side's type; the operands run left first,
// but a lone literal is loaded after the other side. A Bool compared with a
// Bool literal is that Bool or its negation.
ExprResult codegen_compare(const parser::expr::Compare& node, const FunctionContext& ctx);

}  // namespace codegen::compiler
