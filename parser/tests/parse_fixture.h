#pragma once
// Shared by the parser tests: parse a module and look at what came out.
// `sketch` prints an expression's shape without places, in the notation the
// tests compare against: BinOp(BinOp(a Add b) Mult c), Or[a, b, c],
// Call(f out [a] args [x, k: 2]), Attribute(o, Call(m args [5])).
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "parser/ast.h"
#include "parser/parse.h"

namespace parser::testing {

// The file of a source that must parse.
inline ParsedFile parse_ok(std::string_view source) {
  auto file = parse_program(source);
  if (!file) {
    ADD_FAILURE() << "parse failed: " << parse_error_text(file.error()) << "\nsource:\n" << source;
    return ParsedFile{};
  }
  return std::move(*file);
}

// The message of a source that must fail.
inline std::string parse_fail(std::string_view source) {
  auto file = parse_program(source);
  if (file) {
    ADD_FAILURE() << "parse succeeded:\n" << source;
    return "";
  }
  EXPECT_EQ(file.error().kind(), diagnostics::ParseErrorKind::Kind::ParserError);
  return file.error().text();
}

// The statements of "mirel m\n" followed by `body`.
inline Block parse_body(std::string_view body) { return parse_ok("mirel m\n" + std::string(body)).body; }

// The only statement of `line`, a one-line module body.
inline LocatedStmt parse_stmt(std::string_view line) {
  Block body = parse_body(std::string(line) + "\n");
  if (body.size() != 1) {
    ADD_FAILURE() << "expected one statement, got " << body.size() << " for: " << line;
    return LocatedStmt{};
  }
  return std::move(body.front());
}

// A copy of the node as the kind it must be, so that it may be taken from a
// temporary tree.
template <class Kind>
Kind as(const StmtKind& stmt) {
  const Kind* kind = std::get_if<Kind>(&stmt);
  if (!kind) {
    ADD_FAILURE() << "statement is not " << Kind::kName << ": " << diagnostics::debug::debug_text(stmt);
    return Kind{};
  }
  return *kind;
}

template <class Kind>
Kind as(const ExprKind& expr) {
  const Kind* kind = std::get_if<Kind>(&expr);
  if (!kind) {
    ADD_FAILURE() << "expression is not " << Kind::kName << ": " << diagnostics::debug::debug_text(expr);
    return Kind{};
  }
  return *kind;
}

// The expression of an expression statement `line`.
inline LocatedExpr parse_expr(std::string_view line) { return as<stmt::Expr>(parse_stmt(line).node).value; }

// "[row:col]-[row:col]", 1-based as users see places.
template <class T>
std::string span(const Located<T>& node) {
  return fmt::format("{}-{}", node.location, node.end_location ? location_text(*node.end_location) : "?");
}

std::string sketch(const LocatedExpr& e);

inline std::string sketch_list(const std::vector<LocatedExpr>& list) {
  std::string out = "[";
  for (std::size_t i = 0; i < list.size(); ++i) out += (i ? ", " : "") + sketch(list[i]);
  return out + "]";
}

inline std::string sketch(const LocatedExpr& e) {
  return std::visit(
      [](const auto& n) -> std::string {
        using N = std::decay_t<decltype(n)>;
        if constexpr (std::is_same_v<N, expr::Name>) {
          return n.id;
        } else if constexpr (std::is_same_v<N, expr::Constant>) {
          if (const auto* number = std::get_if<constant::Number>(&n.value)) return number->text;
          return diagnostics::debug::debug_text(n.value);
        } else if constexpr (std::is_same_v<N, expr::BinOp>) {
          return fmt::format("BinOp({} {} {})", sketch(*n.left), operator_name(n.op), sketch(*n.right));
        } else if constexpr (std::is_same_v<N, expr::UnaryOp>) {
          return fmt::format("UnaryOp({}, {})", operator_name(n.op), sketch(*n.operand));
        } else if constexpr (std::is_same_v<N, expr::Compare>) {
          return fmt::format("Compare({} {} {})", sketch(*n.left), operator_name(n.ops), sketch(*n.right));
        } else if constexpr (std::is_same_v<N, expr::BoolOp>) {
          return std::string(operator_name(n.op)) + sketch_list(n.values);
        } else if constexpr (std::is_same_v<N, expr::Call>) {
          std::string out = "Call(" + sketch(*n.func);
          if (!n.outputs.empty()) out += " out " + sketch_list(n.outputs);
          out += " args [";
          for (std::size_t i = 0; i < n.args.size(); ++i) {
            out += i ? ", " : "";
            if (n.args[i].first) out += *n.args[i].first + ": ";
            out += sketch(n.args[i].second);
          }
          return out + "])";
        } else if constexpr (std::is_same_v<N, expr::Attribute>) {
          return fmt::format("Attribute({}, {})", sketch(*n.value), sketch(*n.attr));
        } else if constexpr (std::is_same_v<N, expr::Subscript>) {
          return fmt::format("Subscript({} {})", n.map, sketch_list(n.index));
        } else if constexpr (std::is_same_v<N, expr::Haskey>) {
          return fmt::format("Haskey({})", sketch(*n.value));
        } else if constexpr (std::is_same_v<N, expr::Slice>) {
          return fmt::format("Slice({}:{})", n.lower ? sketch(**n.lower) : "", n.upper ? sketch(**n.upper) : "");
        } else {
          return diagnostics::debug::debug_text(n);
        }
      },
      e.node);
}

}  // namespace parser::testing
