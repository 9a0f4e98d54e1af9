#pragma once
// Steps that the expression cases share: a sub-expression compiled to its
// one register, a pointer register, and a run of emitters sharing one
// builder.
//
//   auto k = compile_single(key, m, f, "/", std::nullopt, expected, key.location);
//   with_builder(m, f, [&](const FunctionBuilder& b) { emit<InstructionKind::Getidx>(b, r, map, *k); });
#include <optional>
#include <span>
#include <string_view>

#include "codegen/compiler/located.h"
#include "codegen/module.h"
#include "parser/ast_expr.h"

namespace codegen::compiler {

// The one register of the expression's result; a result of another size is
// the single-output error at `single_at`.
diagnostics::LocatedResult<RegisterId> compile_single(const parser::LocatedExpr& expression, CodegenModule& module,
                                                      FunctionId function, std::string_view class_path,
                                                      std::optional<RegisterId> receiver,
                                                      std::span<const CodegenType> expected_types,
                                                      diagnostics::Location single_at);

// A fresh Ptr register, bound to nothing: the descriptor pointer of a Make.
RegisterId pointer_register(CodegenModule& module);

// Runs `emit` with one builder of the function.
template <class Emit>
void with_builder(CodegenModule& module, FunctionId function, Emit&& emit) {
  emit(function_builder(module, function));
}

}  // namespace codegen::compiler
