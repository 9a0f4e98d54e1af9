#pragma once
// Builders for grammar-action tests: nodes on one row, placed by column.
#include <cstdint>
#include <string>
#include <utility>

#include "parser/actions.h"
#include "parser/ast.h"

namespace parser::testing {

// Columns [from, to) of row `row`.
inline Span cols(std::uint32_t from, std::uint32_t to, std::uint32_t row = 0) { return {{row, from}, {row, to}}; }

inline LocatedExpr expr_over(ExprKind kind, Span span) { return LocatedExpr{span.start, span.end, std::move(kind)}; }
inline LocatedStmt stmt_over(StmtKind kind, Span span) { return LocatedStmt{span.start, span.end, std::move(kind)}; }
inline LocatedExpr name_over(std::string id, Span span) { return expr_over(expr::Name{std::move(id)}, span); }
inline LocatedExpr number_over(std::string text, Span span) {
  return expr_over(expr::Constant{constant::Number{std::move(text)}}, span);
}
inline LocatedExpr string_over(std::string text, Span span) {
  return expr_over(expr::Constant{string_constant(std::move(text))}, span);
}
inline LocatedExpr bool_over(bool flag, Span span) { return expr_over(expr::Constant{bool_constant(flag)}, span); }

// The message a failed action carries, or "ok" when it did not fail.
template <class T>
std::string failure(const diagnostics::ParseResult<T>& result) {
  return result ? std::string("ok") : parse_error_text(result.error());
}

}  // namespace parser::testing

namespace parser::testing {

// Compared through the debug text, which shows every field and place, so a
// mismatch reads as two trees.
template <class T>
std::string tree(const T& value) {
  return diagnostics::debug::debug_text(value);
}

}  // namespace parser::testing
