/*
 * Walks a function body recursively, gathers the names that statements inside its blocks rebind,
 * and makes registers for the arguments among them. The two scan functions call each other and
 * fill one shared set; `nested` is false for the body's own statements and true for those in a
 * deeper block. The loading has to run before the body is compiled, while no block is open that
 * could drop the new bindings.
 */
#include "codegen/compiler/block_arguments.h"

#include <type_traits>
#include <variant>

#include "codegen/compiler/node_kinds.h"
#include "codegen/lookup.h"
#include "codegen/variable_registers.h"

namespace codegen::compiler {
namespace {

namespace e = parser::expr;
namespace s = parser::stmt;

// Counts a bare name only; a target such as `p.f` or `a[i]` is another kind of node and adds
// nothing.
void add_whole_target(const parser::LocatedExpr& target, std::set<std::string>& out) {
  if (const auto* name = std::get_if<e::Name>(&target.node)) out.insert(name->id);
}

// `x.Set(...)` and `x.make(...)` as statements store into x.
void add_stored_object(const parser::LocatedExpr& value, std::set<std::string>& out) {
  const auto* attribute = std::get_if<e::Attribute>(&value.node);
  if (attribute == nullptr) return;
  const auto* call = std::get_if<e::Call>(&attribute->attr->node);
  const auto* method = call != nullptr ? std::get_if<e::Name>(&call->func->node) : nullptr;
  const bool stored =
      (method != nullptr && method->id == "Set") || std::holds_alternative<e::Make>(attribute->attr->node);
  if (stored) add_whole_target(*attribute->value, out);
}

void scan(const parser::Block& block, bool nested, std::set<std::string>& out);

void scan_statement(const parser::LocatedStmt& statement, bool nested, std::set<std::string>& out) {
  std::visit(
      [&]<class Node>(const Node& node) {
        if constexpr (std::is_same_v<Node, s::If>) {
          scan(node.body, true, out);
          scan(node.orelse, true, out);
        } else if constexpr (std::is_same_v<Node, s::For>) {
          scan(node.body, true, out);
        } else if constexpr (is_one_of<Node, s::MutateOpen, s::Observe>) {
          // With a body, the targets are left out and only the statements inside are scanned.
          if (nested && node.body.empty()) out.insert(node.targets.begin(), node.targets.end());
          scan(node.body, true, out);
        } else if constexpr (std::is_same_v<Node, s::Try>) {
          scan(node.body, true, out);
          for (const auto& handler : node.catch_) scan(handler.node.body, true, out);
          scan(node.finally, true, out);
        } else if constexpr (is_one_of<Node, s::Assign, s::Call>) {
          // `n = 1` directly in the body adds nothing, as no block closes around it; the same
          // statement inside an `if` adds n.
          if (nested) {
            for (const parser::LocatedExpr& target : node.targets) add_whole_target(target, out);
          }
        } else if constexpr (is_one_of<Node, s::AugAssign, s::Incr, s::Decr>) {
          if (nested) add_whole_target(node.target, out);
        } else if constexpr (std::is_same_v<Node, s::Expr>) {
          if (nested) add_stored_object(node.value, out);
        }
      },
      statement.node);
}

void scan(const parser::Block& block, bool nested, std::set<std::string>& out) {
  for (const parser::LocatedStmt& statement : block) scan_statement(statement, nested, out);
}

}  // namespace

std::set<std::string> names_set_in_blocks(const parser::Block& body) {
  std::set<std::string> out;
  scan(body, false, out);
  return out;
}

void load_arguments_set_in_blocks(const FunctionContext& ctx, const parser::Block& body) {
  const std::set<std::string> names = names_set_in_blocks(body);
  if (names.empty()) return;
  const std::vector<VariableId> args = function_by_id(ctx.module, ctx.function).args;
  for (VariableId arg : args) {
    // Called for the register it makes, so the result is dropped. Names in the set that belong to
    // other variables match no argument and are passed over.
    if (names.contains(variable_by_id(ctx.module, arg).name)) variable_register(ctx.module, ctx.function, arg);
  }
}

}  // namespace codegen::compiler
