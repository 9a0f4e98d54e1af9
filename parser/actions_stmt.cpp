// Actions that build statements and blocks.
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "parser/actions.h"
#include "parser/actions_util.h"
#include "support/invariant.h"

namespace parser {
using diagnostics::Location;
using diagnostics::ParseErrorKind;
using diagnostics::ParseResult;

namespace {

ParseErrorKind invalid_expression_list() { return ParseErrorKind(ParseErrorKind::Kind::InvalidExpressionList); }

}  // namespace

// With `values` the statement is an assignment and `targets` is its left side, of any length.
// Without them it is an expression statement, which must consist of exactly one expression: `a, b`
// alone gives InvalidExpressionList.
ParseResult<LocatedStmt> build_expr_stmt(std::vector<LocatedExpr> targets,
                                         std::optional<std::vector<LocatedExpr>> values, Span span) {
  if (values) return located_stmt(stmt::Assign{std::move(targets), std::move(*values)}, span);
  // This also refuses an empty list, so front() below has an element to take.
  if (targets.size() != 1) return std::unexpected(invalid_expression_list());
  return stmt_of<stmt::Expr>(span, std::move(targets.front()));
}

// `more` says that further values followed the first. The check reports them with the same error
// kind as build_expr_stmt.
ParseResult<void> check_single_value(bool more) {
  if (more) return std::unexpected(invalid_expression_list());
  return {};
}

// Folds the else-if clauses into nested If statements, each the only statement in the else block
// of the one before. For `if a`, `else if b`, `else if c`, `else d`, the tail starts as d, becomes
// If c with else d, then If b with that as its else, and finally the else block of If a.
LocatedStmt build_if_stmt(Location if_start, LocatedExpr&& test, Block body, std::vector<ElseIfClause> clauses,
                          std::optional<Block> orelse) {
  // A block is never empty; its last statement ends it.
  auto end_of = [](const Block& block) {
    return block.empty() ? std::nullopt : block.back().end_location;
  };
  // The whole chain ends with its last block: the else part, else the last
  // clause, else the if body.
  const Block& last_block = orelse ? *orelse : clauses.empty() ? body : clauses.back().body;
  // Taken as a value before the moves below, because last_block refers to a block that is about to
  // be moved from.
  const std::optional<Location> chain_end = end_of(last_block);

  // Without an else part the innermost If gets an empty else block.
  Block tail = orelse ? std::move(*orelse) : Block{};
  // Walked from the last clause to the first, since each If needs its finished else block when it
  // is made.
  for (auto it = clauses.rbegin(); it != clauses.rend(); ++it) {
    // A nested If runs from its "else" to the end of its own clause.
    const std::optional<Location> end = end_of(it->body);
    LocatedStmt nested{it->else_start, end, stmt::If{std::move(it->test), std::move(it->body), std::move(tail)}};
    // The old tail was moved into `nested`, so a fresh block makes sure the new tail holds that
    // one statement and nothing else.
    tail = Block{};
    tail.push_back(std::move(nested));
  }
  return LocatedStmt{if_start, chain_end, stmt::If{std::move(test), std::move(body), std::move(tail)}};
}

LocatedStmt build_for_stmt(std::vector<std::string> targets, LocatedExpr&& iter, Block body, Span span) {
  return located_stmt(stmt::For{std::move(targets), std::move(iter), std::move(body)}, span);
}

// A missing finally part is stored as an empty block.
LocatedStmt build_try_stmt(Block body, std::vector<Located<CatchHandlerData>> catches, std::optional<Block> finally,
                           Span span) {
  return located_stmt(stmt::Try{std::move(body), std::move(catches), finally ? std::move(*finally) : Block{}}, span);
}

LocatedStmt build_method_def(NameExpr name, std::vector<Located<ArgData>> args,
                             std::optional<std::vector<Located<ArgData>>> returns, Block body, Span span) {
  auto* id = std::get_if<expr::Name>(&name.name.node);
  // The name must already be an identifier when it arrives here, so another kind breaks an
  // invariant and is not reported as a parse error.
  support::Check(id != nullptr, "AtomIdentifier is not ExprKind::Name");
  return located_stmt(stmt::Method{std::move(id->id), std::move(args), name.attr,
                                   returns ? std::move(*returns) : std::vector<Located<ArgData>>{}, Block{},
                                   std::move(body)},
                      span);
}

// A minus sign is accepted only before a number literal: `-5` is stored as one Number with the
// text "-5", not as a UnaryOp. A negated value of another kind gives InvalidToken with its
// expr_name. The constant's name keeps its own span inside that of the statement.
ParseResult<LocatedStmt> build_constant_def(std::string name, Span name_span, TypeExpr var_type, bool negated,
                                            LocatedExpr&& value, Span span) {
  if (negated) {
    auto* number = std::get_if<expr::Constant>(&value.node);
    auto* digits = number ? std::get_if<constant::Number>(&number->value) : nullptr;
    if (!digits) return std::unexpected(ParseErrorKind(ParseErrorKind::Kind::InvalidToken, expr_name(value.node)));
    // The sign joins the text; the node keeps the literal's place.
    digits->text.insert(0, "-");
  }
  return located_stmt(stmt::ConstantDef{located(expr::Name{std::move(name)}, name_span), std::move(var_type),
                                        std::move(value)},
                      span);
}

}  // namespace parser
