#pragma once
// Helpers shared by the grammar actions' sources.
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>

#include "parser/actions.h"

namespace parser {

// `node` located over `span`; the grammar always sets the end.
template <class T, class Kind>
Located<T> located_as(Kind node, Span span) {
  return Located<T>{span.start, span.end, T(std::move(node))};
}
template <class Kind>
LocatedExpr located(Kind node, Span span) {
  return located_as<ExprKind>(std::move(node), span);
}
template <class Kind>
LocatedStmt located_stmt(Kind node, Span span) {
  return located_as<StmtKind>(std::move(node), span);
}

// The Number literal an expression is, if it is one.
const constant::Number* number_literal(const ExprKind& kind);

// A declared size as written: decimal digits only (leading zeros allowed),
// at most 2^64 - 1. Hexadecimal literals, which the lexer accepts, are no
// size.
std::optional<std::uint64_t> decimal_size(std::string_view text);

}  // namespace parser
