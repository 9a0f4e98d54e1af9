// Actions that build type expressions and complete parameter lists.
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "parser/actions.h"
#include "parser/actions_util.h"
#include "support/strconv.h"

namespace parser {
using diagnostics::ParseErrorKind;
using diagnostics::ParseResult;

const constant::Number* number_literal(const ExprKind& kind) {
  const auto* c = std::get_if<expr::Constant>(&kind);
  return c ? std::get_if<constant::Number>(&c->value) : nullptr;
}

std::optional<std::uint64_t> decimal_size(std::string_view text) {
  auto value = support::ParseUint(text);
  if (!value) return std::nullopt;
  return *value;
}

ParseResult<TypeExpr> build_container_type(bool map, std::optional<LocatedExpr> key, TypeExpr inner) {
  using Kind = ParseErrorKind::Kind;
  if (map) {
    if (!key) return std::unexpected(ParseErrorKind(Kind::MissingKey));
    auto* key_name = std::get_if<expr::Name>(&key->node);
    if (!key_name) return std::unexpected(ParseErrorKind(Kind::InvalidKey, expr_name(key->node)));
    return type::Map{std::move(inner), type::Atomic{std::move(key_name->id)}};
  }
  if (!key) return type::Array{std::nullopt, std::move(inner)};
  if (const auto* number = number_literal(key->node)) {
    auto size = decimal_size(number->text);
    // Unlike an array literal, a refused size names the literal's own text.
    if (!size) return std::unexpected(ParseErrorKind(Kind::InvalidKey, number->text));
    return type::Array{size, std::move(inner)};
  }
  return std::unexpected(ParseErrorKind(Kind::InvalidKey, expr_name(key->node)));
}

ParseResult<std::vector<Located<ArgData>>> fill_parameter_types(std::vector<Located<ArgData>> params) {
  // Walked from the end: an untyped parameter shares the type written after
  // it, so the last one must carry a type.
  std::optional<TypeExpr> carried;
  for (auto it = params.rbegin(); it != params.rend(); ++it) {
    ArgData& arg = it->node;
    if (!std::holds_alternative<type::None>(arg.arg_type)) {
      carried = arg.arg_type;
    } else if (carried) {
      arg.arg_type = *carried;
    } else {
      return std::unexpected(ParseErrorKind(ParseErrorKind::Kind::MissingType, arg.name));
    }
  }
  return params;
}

}  // namespace parser
