#pragma once
// The one rule for the type of a number literal: it takes the type of its
// place (the first expected type: a declared variable, a target, a field,
// an element, a key, a parameter, an output), or, as an operand, the type
// of the operator's other side; only where nothing gives a type is it a
// U64. A literal that does not fit the type it takes is refused.
//
//   var y = a + 2          // a I64: 2 is an I64
//   z, y = 6, 5            // z I64, y U64: 6 an I64, 5 a U64
//   var z I64 = 18446744073709551615   // type mismatc: expected type i64, passed u64
#include <span>
#include <utility>

#include "codegen/compiler/function_context.h"
#include "codegen/compiler/located.h"
#include "codegen/constants.h"
#include "codegen/module.h"
#include "parser/ast_expr.h"

namespace codegen::compiler {

// U64, I64, U256 or I256.
bool is_number_type(const CodegenType& type);

// A number literal, or an expression made of number literals and
// operators alone (`-8`, `(1 + 2)`): nothing in it gives a type.
bool is_number_literal(const parser::LocatedExpr& expression);

// The constant as a value of its place. A number place turns a number
// literal into its type, or refuses it with the type mismatch when the
// value does not fit; another place takes it only when it converts and
// the literal's own type is not among the expected ones.
CompileResult<CodegenConstant> literal_in_place(CodegenConstant literal, std::span<const CodegenType> expected_types);

// The type two operands made only of literals take where no place gives
// one: I64 when either holds a negative literal, else U64.
//
//   -1 < (2 - 3)      // both I64: false
//   (2 + 3) > 4       // both U64
CodegenType literal_pair_type(const parser::LocatedExpr& left, const parser::LocatedExpr& right);

// The two operands of a binary operator or a comparison, compiled and run
// left first. A literal side takes the other side's type (a literal on the
// left without a number place learns it from the right side's compile,
// which is written apart and placed after it); two literal sides take
// literal_pair_type; a number place gives both its type.
diagnostics::LocatedResult<std::pair<RegisterId, RegisterId>> compile_operands(
    const parser::LocatedExpr& left, const parser::LocatedExpr& right, const FunctionContext& ctx,
    std::span<const CodegenType> expected_types);

}  // namespace codegen::compiler
