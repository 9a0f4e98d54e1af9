#pragma once
// Small builders for syntax-tree tests. Every node gets a one-line span
// unless a test cares about the place.
#include <string>
#include <utility>

#include "parser/ast.h"

namespace parser::testing {

inline LocatedExpr at(ExprKind kind, diagnostics::Location start = {0, 0}, diagnostics::Location end = {0, 1}) {
  return LocatedExpr{start, end, std::move(kind)};
}
inline LocatedStmt stmt_at(StmtKind kind, diagnostics::Location start = {0, 0}, diagnostics::Location end = {0, 1}) {
  return LocatedStmt{start, end, std::move(kind)};
}
inline LocatedExpr name(std::string id) { return at(expr::Name{std::move(id)}); }
inline LocatedExpr number(std::string text) { return at(expr::Constant{constant::Number{std::move(text)}}); }
inline TypeExpr atomic(std::string type_name) { return type::Atomic{std::move(type_name)}; }

}  // namespace parser::testing
