/*
 * Picks, by the kind of syntax node, the function that compiles an expression, and hands its
 * result back unchanged. The cases live with their subjects: operators, calls, accesses, composite
 * values and decoding have headers of their own. Nothing is stored here; registers and
 * instructions go through the function context. A second helper narrows a result to one register
 * for callers that can take no more.
 */
#include "codegen/compiler/codegen_expr.h"

#include <fmt/format.h>

#include "codegen/compiler/access.h"
#include "codegen/compiler/call_expr.h"
#include "codegen/compiler/construct.h"
#include "codegen/compiler/decode_format.h"
#include "codegen/compiler/located.h"
#include "codegen/compiler/operators.h"
#include "codegen/log_targets.h"
#include "diagnostics/debug_text.h"

namespace codegen::compiler {
namespace {

using Kind = CompileError::Kind;

}  // namespace

// The chosen case receives just the parts of the frame it uses. Comparisons and class literals get
// neither the receiver nor the expected types, and binary and unary operators get no receiver, so
// a case that comes to need either must have it passed on here.
ExprResult codegen_expr(const parser::LocatedExpr& expression, const FunctionContext& ctx,
                        std::optional<RegisterId> receiver, std::span<const CodegenType> expected_types) {
  compiler_log().Trace([&] { return fmt::format("codegen_expr({})", diagnostics::debug::debug_text(expression)); });
  namespace e = parser::expr;
  return std::visit(
      [&]<class Node>(const Node& node) -> ExprResult {
        if constexpr (std::is_same_v<Node, e::BoolOp>) {
          return codegen_bool_op(expression, node, ctx, receiver, expected_types);
        } else if constexpr (std::is_same_v<Node, e::BinOp>) {
          return codegen_bin_op(node, ctx, expected_types);
        } else if constexpr (std::is_same_v<Node, e::UnaryOp>) {
          return codegen_unary_op(expression, node, ctx, expected_types);
        } else if constexpr (std::is_same_v<Node, e::Compare>) {
          return codegen_compare(node, ctx);
        } else if constexpr (std::is_same_v<Node, e::Call>) {
          return codegen_call_expr(expression, node, ctx, receiver, expected_types);
        } else if constexpr (std::is_same_v<Node, e::Name>) {
          return codegen_name(expression, ctx, expected_types);
        } else if constexpr (std::is_same_v<Node, e::Constant>) {
          return codegen_constant(expression, ctx, expected_types);
        } else if constexpr (std::is_same_v<Node, e::SelfObj>) {
          return codegen_self(expression, ctx, expected_types);
        } else if constexpr (std::is_same_v<Node, e::Attribute>) {
          return codegen_attribute(expression, node, ctx, receiver, expected_types);
        } else if constexpr (std::is_same_v<Node, e::Subscript>) {
          return codegen_subscript(expression, node, ctx, receiver);
        } else if constexpr (std::is_same_v<Node, e::Slice>) {
          return codegen_slice(expression);
        } else if constexpr (std::is_same_v<Node, e::Haskey>) {
          return codegen_haskey(expression, node, ctx, receiver);
        } else if constexpr (std::is_same_v<Node, e::Array>) {
          return codegen_array(expression, node, ctx, receiver, expected_types);
        } else if constexpr (std::is_same_v<Node, e::Map>) {
          return codegen_map(node, ctx, receiver);
        } else if constexpr (std::is_same_v<Node, e::Make>) {
          return codegen_make(expression, node, ctx, receiver, expected_types);
        } else if constexpr (std::is_same_v<Node, e::Build>) {
          // Gets the module alone: build makes a register and emits no instruction, so it needs no
          // function to append to.
          return codegen_build(expression, node, ctx.module);
        } else if constexpr (std::is_same_v<Node, e::Struct>) {
          return codegen_struct(expression, node, ctx);
        } else if constexpr (std::is_same_v<Node, e::Dezunarize>) {
          return codegen_dezunarize(expression, node, ctx, receiver, expected_types);
        } else {
          // The condition depends on Node, so an expression kind added to the variant without a
          // branch above stops the build here instead of being compiled as a formatted string.
          static_assert(std::is_same_v<Node, e::Fstr>, "every expression kind has its case");
          return codegen_fstr(expression, node, ctx, receiver, expected_types);
        }
      },
      expression.node);
}

diagnostics::LocatedResult<RegisterId> check_single_output(const ExprRegisters& outputs,
                                                           diagnostics::Location location) {
  // An empty result fails like one with several registers: a call with 0 or 2 outputs gives the
  // error, one with 1 output gives its register.
  if (outputs.size() == 1) return outputs.front();
  return placed(CompileError(Kind::InvalidFunction, "only expressions that return 1 output are allowed"), location);
}

}  // namespace codegen::compiler
