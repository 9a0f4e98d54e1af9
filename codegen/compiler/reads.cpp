#include "codegen/compiler/reads.h"

#include <algorithm>
#include <type_traits>
#include <variant>
#include <vector>

#include "codegen/compiler/node_kinds.h"

namespace codegen::compiler {
namespace {

namespace e = parser::expr;

bool any_reads(const std::vector<parser::LocatedExpr>& list, std::string_view name) {
  return std::ranges::any_of(list, [&](const parser::LocatedExpr& x) { return expr_reads_name(x, name); });
}

bool args_read(const std::vector<parser::CallArg>& args, std::string_view name) {
  return std::ranges::any_of(args, [&](const parser::CallArg& arg) { return expr_reads_name(arg.second, name); });
}

bool any_calls(const std::vector<parser::LocatedExpr>& list) { return std::ranges::any_of(list, expr_calls); }

}  // namespace

bool expr_reads_name(const parser::LocatedExpr& expression, std::string_view name) {
  return std::visit(
      [&]<class Node>(const Node& node) -> bool {
        if constexpr (std::is_same_v<Node, e::Name>) {
          return node.id == name;
        } else if constexpr (std::is_same_v<Node, e::Subscript>) {
          return node.map == name || any_reads(node.index, name);
        } else if constexpr (std::is_same_v<Node, e::Attribute>) {
          // A field's name is no variable; a method call's arguments are read.
          const auto* call = std::get_if<e::Call>(&node.attr->node);
          return expr_reads_name(*node.value, name) || (call != nullptr && args_read(call->args, name));
        } else if constexpr (std::is_same_v<Node, e::Call>) {
          // The callee and the output names name no variable to read.
          return args_read(node.args, name);
        } else if constexpr (is_one_of<Node, e::BoolOp>) {
          return any_reads(node.values, name);
        } else if constexpr (is_one_of<Node, e::BinOp, e::Compare>) {
          return expr_reads_name(*node.left, name) || expr_reads_name(*node.right, name);
        } else if constexpr (std::is_same_v<Node, e::UnaryOp>) {
          return expr_reads_name(*node.operand, name);
        } else if constexpr (std::is_same_v<Node, e::Array>) {
          return any_reads(node.elts, name);
        } else if constexpr (std::is_same_v<Node, e::Map>) {
          return std::ranges::any_of(node.elts, [&](const parser::MapEntry& entry) {
            return expr_reads_name(entry.first, name) || expr_reads_name(entry.second, name);
          });
        } else if constexpr (std::is_same_v<Node, e::Slice>) {
          return (node.lower && expr_reads_name(**node.lower, name)) ||
                 (node.upper && expr_reads_name(**node.upper, name));
        } else if constexpr (is_one_of<Node, e::Make, e::Build>) {
          return any_reads(node.arguments, name);
        } else if constexpr (std::is_same_v<Node, e::Dezunarize>) {
          return expr_reads_name(*node.argument, name);
        } else if constexpr (std::is_same_v<Node, e::Struct>) {
          return std::ranges::any_of(
              node.fields, [&](const parser::NamedValue& field) { return expr_reads_name(field.value, name); });
        } else if constexpr (std::is_same_v<Node, e::Haskey>) {
          return expr_reads_name(*node.value, name);
        } else if constexpr (std::is_same_v<Node, e::Fstr>) {
          return any_reads(node.chunks, name);
        } else {
          static_assert(is_one_of<Node, e::Constant, e::SelfObj>, "every expression kind has its case");
          return false;
        }
      },
      expression.node);
}

}  // namespace codegen::compiler

namespace codegen::compiler {

bool expr_calls(const parser::LocatedExpr& expression) {
  return std::visit(
      [&]<class Node>(const Node& node) -> bool {
        if constexpr (std::is_same_v<Node, e::Call>) {
          return true;
        } else if constexpr (std::is_same_v<Node, e::Attribute>) {
          return std::holds_alternative<e::Call>(node.attr->node) || expr_calls(*node.value);
        } else if constexpr (std::is_same_v<Node, e::Subscript>) {
          return any_calls(node.index);
        } else if constexpr (std::is_same_v<Node, e::BoolOp>) {
          return any_calls(node.values);
        } else if constexpr (is_one_of<Node, e::BinOp, e::Compare>) {
          return expr_calls(*node.left) || expr_calls(*node.right);
        } else if constexpr (std::is_same_v<Node, e::UnaryOp>) {
          return expr_calls(*node.operand);
        } else if constexpr (std::is_same_v<Node, e::Array>) {
          return any_calls(node.elts);
        } else if constexpr (std::is_same_v<Node, e::Map>) {
          return std::ranges::any_of(node.elts, [](const parser::MapEntry& entry) {
            return expr_calls(entry.first) || expr_calls(entry.second);
          });
        } else if constexpr (std::is_same_v<Node, e::Slice>) {
          return (node.lower && expr_calls(**node.lower)) || (node.upper && expr_calls(**node.upper));
        } else if constexpr (is_one_of<Node, e::Make, e::Build>) {
          return any_calls(node.arguments);
        } else if constexpr (std::is_same_v<Node, e::Dezunarize>) {
          return expr_calls(*node.argument);
        } else if constexpr (std::is_same_v<Node, e::Struct>) {
          return std::ranges::any_of(node.fields,
                                     [](const parser::NamedValue& field) { return expr_calls(field.value); });
        } else if constexpr (std::is_same_v<Node, e::Haskey>) {
          return expr_calls(*node.value);
        } else if constexpr (std::is_same_v<Node, e::Fstr>) {
          return any_calls(node.chunks);
        } else {
          static_assert(is_one_of<Node, e::Name, e::Constant, e::SelfObj>, "every expression kind has its case");
          return false;
        }
      },
      expression.node);
}

}  // namespace codegen::compiler
