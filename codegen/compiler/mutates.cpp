/*
 * Decides by a recursive walk over the syntax tree whether code changes state, and holds such an
 * answer against the mark in a function's name. Statements lead to nested statements and
 * expressions, expressions to further expressions, and the walk stops at the first hit. A call is
 * judged by the spelling of its callee, not by the called function's body, so the result does not
 * depend on the order in which functions are compiled.
 */
#include "codegen/compiler/mutates.h"

#include <algorithm>
#include <type_traits>
#include <variant>

#include <fmt/format.h>

#include "codegen/compiler/node_kinds.h"

namespace codegen::compiler {
namespace {

namespace e = parser::expr;
namespace s = parser::stmt;

// An empty block gives false, so a missing else or finally part needs no test of its own.
bool any_statement(const parser::Block& block) { return std::ranges::any_of(block, stmt_mutates_state); }

bool any_expression(const std::vector<parser::LocatedExpr>& list) {
  return std::ranges::any_of(list, expr_mutates_state);
}

// Only the last character of a plain name counts: `mint!` and `pay$` qualify, `pay` does not. The
// empty test guards back(), which is undefined on an empty string.
bool mutating_call(const e::Call& call) {
  const auto* callee = std::get_if<e::Name>(&call.func->node);
  return callee != nullptr && !callee->id.empty() && (callee->id.back() == '!' || callee->id.back() == '$');
}

}  // namespace

bool stmt_mutates_state(const parser::LocatedStmt& statement) {
  // The branches are chosen at compile time for each node type, so each may name members that only
  // its own kinds have, such as `orelse`.
  return std::visit(
      []<class Node>(const Node& node) -> bool {
        if constexpr (is_one_of<Node, s::MutateInto, s::MutateOpen>) {
          return true;
        } else if constexpr (is_one_of<Node, s::FunctionDef, s::Method, s::Observe>) {
          // A definition inside the scanned code counts by its body, whatever its own name ends
          // in.
          return any_statement(node.body);
        } else if constexpr (is_one_of<Node, s::VarAssign, s::AugAssign, s::Emit, s::Expr, s::Yield>) {
          return expr_mutates_state(node.value);
        } else if constexpr (std::is_same_v<Node, s::Call>) {
          return expr_mutates_state(node.call_expr);
        } else if constexpr (is_one_of<Node, s::Throw, s::Revert>) {
          return expr_mutates_state(node.exception);
        } else if constexpr (std::is_same_v<Node, s::Assign>) {
          return any_expression(node.values);
        } else if constexpr (std::is_same_v<Node, s::Return>) {
          // The second half of each pair is the returned value; the target in the first half is
          // not scanned.
          return std::ranges::any_of(node.targetvalues,
                                     [](const parser::TargetValue& t) { return expr_mutates_state(t.second); });
        } else if constexpr (std::is_same_v<Node, s::If>) {
          return expr_mutates_state(node.test) || any_statement(node.body) || any_statement(node.orelse);
        } else if constexpr (std::is_same_v<Node, s::For>) {
          return any_statement(node.body);
        } else if constexpr (std::is_same_v<Node, s::Try>) {
          // The handlers and the finally part count like the body, since any of them may run.
          return any_statement(node.body) ||
                 std::ranges::any_of(node.catch_,
                                     [](const auto& handler) { return any_statement(handler.node.body); }) ||
                 any_statement(node.finally);
        } else {
          // Declarations, markers and the statements that only change locals.
          static_assert(is_one_of<Node, s::ClassDef, s::StateDef, s::Field, s::Var, s::VarDef, s::StateVarDef,
                                  s::ConstantDef, s::Incr, s::Decr, s::Break, s::Continue, s::Pass>,
                        "every statement kind has its case");
          // The assertion above lists the kinds that end here, so a statement kind added to the
          // variant stops the build until someone decides how it is scanned.
          return false;
        }
      },
      statement.node);
}

bool expr_mutates_state(const parser::LocatedExpr& expression) {
  return std::visit(
      []<class Node>(const Node& node) -> bool {
        if constexpr (std::is_same_v<Node, e::Call>) {
          return mutating_call(node);
        } else if constexpr (std::is_same_v<Node, e::BoolOp>) {
          return any_expression(node.values);
        } else if constexpr (std::is_same_v<Node, e::BinOp> || std::is_same_v<Node, e::Compare>) {
          return expr_mutates_state(*node.left) || expr_mutates_state(*node.right);
        } else if constexpr (std::is_same_v<Node, e::UnaryOp>) {
          return expr_mutates_state(*node.operand);
        } else if constexpr (std::is_same_v<Node, e::Attribute>) {
          // The part after the dot is an expression of its own, so a Call node held there is
          // scanned too.
          return expr_mutates_state(*node.value) || expr_mutates_state(*node.attr);
        } else if constexpr (std::is_same_v<Node, e::Subscript>) {
          return any_expression(node.index);
        } else if constexpr (std::is_same_v<Node, e::Array>) {
          return any_expression(node.elts);
        } else if constexpr (std::is_same_v<Node, e::Map>) {
          // The keys are not looked at.
          return std::ranges::any_of(node.elts,
                                     [](const parser::MapEntry& entry) { return expr_mutates_state(entry.second); });
        } else if constexpr (std::is_same_v<Node, e::Slice>) {
          // Either bound may be left out, and a missing one counts as not mutating. The first star
          // opens the optional, the second reaches the expression.
          return (node.lower && expr_mutates_state(**node.lower)) || (node.upper && expr_mutates_state(**node.upper));
        } else if constexpr (is_one_of<Node, e::Make, e::Build>) {
          return any_expression(node.arguments);
        } else if constexpr (std::is_same_v<Node, e::Dezunarize>) {
          return expr_mutates_state(*node.argument);
        } else {
          // Leaves such as names and constants end here. There is no list to check against, so a
          // new expression kind counts as not mutating until it gets a branch.
          return false;
        }
      },
      expression.node);
}

// The name serves the message alone; both flags are the caller's findings. ("pay!", true, false)
// asks to remove the mark, ("pay", false, true) asks to add it, and equal flags pass.
diagnostics::CompileResult<void> check_mutating_name(std::string_view name, bool mutating, bool mutates) {
  using Kind = diagnostics::CompileError::Kind;
  if (mutating && !mutates) {
    return std::unexpected(diagnostics::CompileError(
        Kind::InvalidFunction,
        fmt::format("function '{}' is declared as mutating, but it has no 'mutate' statements: remove trailing ! "
                    "from the name",
                    name)));
  }
  if (!mutating && mutates) {
    return std::unexpected(diagnostics::CompileError(
        Kind::InvalidFunction,
        fmt::format("function '{}' is not declared as mutating, but it mutates state: add trailing ! to the name",
                    name)));
  }
  return {};
}

}  // namespace codegen::compiler
