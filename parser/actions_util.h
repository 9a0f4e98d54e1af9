#pragma once
// Helpers shared by the grammar actions' sources.
#include <cstdint>
#include <optional>
#include <string>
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

// A node of kind `Kind` made in its place from its fields, not built apart
// and moved in: a node that holds expressions or types inline costs a deep
// move less.
template <class Kind, class... Fields>
LocatedExpr expr_of(Span span, Fields&&... fields) {
  return LocatedExpr{span.start, span.end, ExprKind(std::in_place_type<Kind>, std::forward<Fields>(fields)...)};
}
template <class Kind, class... Fields>
LocatedStmt stmt_of(Span span, Fields&&... fields) {
  return LocatedStmt{span.start, span.end, StmtKind(std::in_place_type<Kind>, std::forward<Fields>(fields)...)};
}

// A token's text as what initialises a string member of a node built in
// place: `std::string s = TextInit{text}` makes s itself from the text,
// where a string made apart would then be moved in.
struct TextInit {
  std::string_view text;
  operator std::string() const { return std::string(text); }  // NOLINT(google-explicit-constructor)
};

// A Name node over `span`, its text copied once, into the node.
LocatedExpr name_node(Span span, std::string_view id);

// The Number literal an expression is, if it is one.
const constant::Number* number_literal(const ExprKind& kind);

// A declared size as written: decimal digits only (leading zeros allowed),
// at most 2^64 - 1. Hexadecimal literals, which the lexer accepts, are no
// size.
std::optional<std::uint64_t> decimal_size(std::string_view text);

}  // namespace parser
