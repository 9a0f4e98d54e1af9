#include "codegen/compiler/literal_place.h"

#include <variant>

#include <fmt/format.h>

#include "codegen/compiler/expr_parts.h"
#include "codegen/compiler/names.h"
#include "codegen/lookup.h"
#include "support/error.h"

namespace codegen::compiler {
namespace {

namespace e = parser::expr;

bool is_number_type(const CodegenType& type) {
  return type.is(TypeKind::U64) || type.is(TypeKind::I64) || type.is(TypeKind::U256) || type.is(TypeKind::I256);
}

}  // namespace

bool is_number_literal(const parser::LocatedExpr& expression) {
  if (const auto* c = std::get_if<e::Constant>(&expression.node)) {
    return std::holds_alternative<parser::constant::Number>(c->value);
  }
  if (const auto* u = std::get_if<e::UnaryOp>(&expression.node)) {
    return u->op != parser::UnaryOperator::Not && is_number_literal(*u->operand);
  }
  if (const auto* b = std::get_if<e::BinOp>(&expression.node)) {
    return is_number_literal(*b->left) && is_number_literal(*b->right);
  }
  return false;
}

CompileResult<CodegenConstant> literal_in_place(CodegenConstant literal, std::span<const CodegenType> expected_types) {
  if (expected_types.empty()) return literal;
  const CodegenType& place = expected_types.front();
  const CodegenType own = constant_datatype(literal);
  if (is_number_type(place) && is_number_type(own)) {
    if (auto converted = constant_as(literal, place)) return std::move(*converted);
    return std::unexpected(CompileError(CompileError::Kind::TypeMismatch,
                                        fmt::format("expected type {}, passed {}", place.text(), own.text())));
  }
  if (expects_constant_type(expected_types, literal.kind())) return literal;
  if (auto converted = constant_as(literal, place)) return std::move(*converted);
  return literal;
}

diagnostics::LocatedResult<std::pair<RegisterId, RegisterId>> compile_operands(
    const parser::LocatedExpr& left, const parser::LocatedExpr& right, const FunctionContext& ctx,
    std::span<const CodegenType> expected_types) {
  const bool left_literal = is_number_literal(left);
  // A number place gives a literal on the left its type at once: the
  // operands then come in source order, as they always did there.
  const bool number_place = !expected_types.empty() && is_number_type(expected_types.front());
  if (left_literal == is_number_literal(right) || (left_literal && number_place)) {
    const auto a = TRY_EXPECTED(compile_single(left, ctx, std::nullopt, expected_types, left.location));
    const auto b = TRY_EXPECTED(compile_single(right, ctx, std::nullopt, expected_types, right.location));
    return std::pair{a, b};
  }
  const parser::LocatedExpr& typed = left_literal ? right : left;
  const parser::LocatedExpr& literal = left_literal ? left : right;
  const auto x = TRY_EXPECTED(compile_single(typed, ctx, std::nullopt, expected_types, typed.location));
  const CodegenType other[] = {register_by_id(ctx.module.registers, x).ty};
  const auto y = TRY_EXPECTED(compile_single(literal, ctx, std::nullopt, other, literal.location));
  return left_literal ? std::pair{y, x} : std::pair{x, y};
}

}  // namespace codegen::compiler
