#include "codegen/compiler/codegen_expr.h"

#include <fmt/format.h>

#include "codegen/compiler/call_expr.h"
#include "codegen/compiler/located.h"
#include "codegen/compiler/operators.h"
#include "codegen/log_targets.h"
#include "parser/debug_text.h"

namespace codegen::compiler {
namespace {

using Kind = CompileError::Kind;

// A kind whose compiler is not part of the code generator yet.
ExprResult not_yet(const parser::LocatedExpr& expression, std::string_view kind) {
  return placed(CompileError(Kind::NotImplemented, fmt::format("expression {} can't be compiled yet", kind)),
                expression.location);
}

}  // namespace

ExprResult codegen_expr(const parser::LocatedExpr& expression, CodegenModule& module, FunctionId function,
                        std::string_view class_path, std::optional<RegisterId> receiver,
                        std::span<const CodegenType> expected_types) {
  compiler_log().Trace([&] { return fmt::format("codegen_expr({})", parser::debug::debug_text(expression)); });
  namespace e = parser::expr;
  return std::visit(
      [&]<class Node>(const Node& node) -> ExprResult {
        if constexpr (std::is_same_v<Node, e::BoolOp>) {
          return codegen_bool_op(expression, node, module, function, class_path, receiver, expected_types);
        } else if constexpr (std::is_same_v<Node, e::BinOp>) {
          return codegen_bin_op(node, module, function, class_path, expected_types);
        } else if constexpr (std::is_same_v<Node, e::UnaryOp>) {
          return codegen_unary_op(expression, node, module, function, class_path, expected_types);
        } else if constexpr (std::is_same_v<Node, e::Compare>) {
          return codegen_compare(node, module, function, class_path);
        } else if constexpr (std::is_same_v<Node, e::Call>) {
          return codegen_call_expr(expression, node, module, function, class_path, receiver, expected_types);
        } else if constexpr (std::is_same_v<Node, e::Name>) {
          return codegen_name(expression, module, function, class_path, expected_types);
        } else if constexpr (std::is_same_v<Node, e::Constant>) {
          return codegen_constant(expression, module, function, class_path, expected_types);
        } else if constexpr (std::is_same_v<Node, e::SelfObj>) {
          return codegen_self(expression, module, function, class_path, expected_types);
        } else {
          return not_yet(expression, Node::kName);
        }
      },
      expression.node);
}

parser::LocatedResult<RegisterId> check_single_output(const std::vector<RegisterId>& outputs,
                                                      parser::Location location) {
  if (outputs.size() == 1) return outputs.front();
  return placed(CompileError(Kind::InvalidFunction, "only expressions that return 1 output are allowed"), location);
}

}  // namespace codegen::compiler
