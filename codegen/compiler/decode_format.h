#pragma once
// Values turned into values of another kind at run time: ZUNA bytes decoded
// into a value of a named type, and a formatted string built from its
// chunks.
//
//   dezunarize(U64, data)   Pmake r; Deserial r data
//   f"total: {n}"           LoadPtr p Constant(k); Const s p; Str t n; Join s s t
//
// A formatted string writes only into its accumulator, into fresh registers
// and into the result registers of its chunks: a register that holds a
// variable is copied or converted into a fresh text register first.
#include <optional>
#include <span>
#include <string_view>

#include "codegen/compiler/function_context.h"
#include "codegen/compiler/names.h"
#include "codegen/module.h"
#include "parser/ast_expr.h"

namespace codegen::compiler {

// The target is made like a fresh value of its type; the argument must be
// Bytes.
ExprResult codegen_dezunarize(const parser::LocatedExpr& expression, const parser::expr::Dezunarize& node,
                              const FunctionContext& ctx, std::optional<RegisterId> receiver,
                              std::span<const CodegenType> expected_types);

// Each chunk converted to text with Str unless it is one, appended by Join.
ExprResult codegen_fstr(const parser::LocatedExpr& expression, const parser::expr::Fstr& node,
                        const FunctionContext& ctx, std::optional<RegisterId> receiver,
                        std::span<const CodegenType> expected_types);

}  // namespace codegen::compiler
