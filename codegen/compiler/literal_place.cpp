/*
 * Settles which type a number literal gets when it carries none of its own. An expected number
 * type decides first; without one, a literal next to a typed operand takes that operand's type,
 * and two literals share a type chosen by whether a minus sign occurs. compile_operands applies
 * this to both sides of a binary operation, sometimes compiling the right side before the left,
 * and returns the registers in written order. literal_in_place does the conversion for a single
 * constant.
 */
#include "codegen/compiler/literal_place.h"

#include <utility>
#include <variant>

#include <fmt/format.h>

#include "codegen/compiler/expr_parts.h"
#include "codegen/compiler/names.h"
#include "codegen/compiler/right_first.h"
#include "codegen/lookup.h"
#include "support/error.h"
#include "support/invariant.h"

namespace codegen::compiler {
namespace {

namespace e = parser::expr;

// A literal negated anywhere in it: `-1`, `(0 - -2)`.
bool holds_negative_literal(const parser::LocatedExpr& expression) {
  // Only a unary minus counts: `1 - 2` gives false although its value is below zero, and `-(-1)`
  // gives true without its operand being examined.
  if (const auto* u = std::get_if<e::UnaryOp>(&expression.node)) {
    return u->op == parser::UnaryOperator::USub || holds_negative_literal(*u->operand);
  }
  if (const auto* b = std::get_if<e::BinOp>(&expression.node)) {
    return holds_negative_literal(*b->left) || holds_negative_literal(*b->right);
  }
  return false;
}

}  // namespace

bool is_number_type(const CodegenType& type) {
  return type.is(TypeKind::U64) || type.is(TypeKind::I64) || type.is(TypeKind::U256) || type.is(TypeKind::I256);
}

// Holds for arithmetic made of number constants alone: `-(1 + 2)` passes, while `1 + x` fails on
// its right side and a `not` fails whatever it is applied to.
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
  // A number in a number place is either converted or refused; it is never passed on in its own
  // type. Only the first expected type counts as the place.
  if (is_number_type(place) && is_number_type(own)) {
    if (auto converted = constant_as(literal, place)) return std::move(*converted);
    return std::unexpected(CompileError(CompileError::Kind::TypeMismatch,
                                        fmt::format("expected type {}, passed {}", place.text(), own.text())));
  }
  // Outside the number case nothing is refused here. A literal whose kind is already expected
  // stays as it is, and one that cannot be converted is returned unchanged, leaving the mismatch
  // to whoever uses it.
  if (expects_constant_type(expected_types, literal.kind())) return literal;
  if (auto converted = constant_as(literal, place)) return std::move(*converted);
  return literal;
}

CodegenType literal_pair_type(const parser::LocatedExpr& left, const parser::LocatedExpr& right) {
  // One negative side makes both I64, so `-1 < 2` compares two I64 values, while `1 < 2` compares
  // two U64 values.
  return CodegenType(holds_negative_literal(left) || holds_negative_literal(right) ? TypeKind::I64 : TypeKind::U64);
}

diagnostics::LocatedResult<std::pair<RegisterId, RegisterId>> compile_operands(
    const parser::LocatedExpr& left, const parser::LocatedExpr& right, const FunctionContext& ctx,
    std::span<const CodegenType> expected_types) {
  const bool left_literal = is_number_literal(left);
  const bool right_literal = is_number_literal(right);
  // A number place gives a literal on either side its type at once.
  const bool number_place = !expected_types.empty() && is_number_type(expected_types.front());
  // Neither side can lend the other a type, so both are compiled for the type worked out from the
  // pair.
  if (left_literal && right_literal && !number_place) {
    const CodegenType pair[] = {literal_pair_type(left, right)};
    const auto a = TRY_EXPECTED(compile_single(left, ctx, std::nullopt, pair, left.location));
    const auto b = TRY_EXPECTED(compile_single(right, ctx, std::nullopt, pair, right.location));
    return std::pair{a, b};
  }
  // For `1 + x` with x a u256, x is compiled first, its register type is read, and 1 is then
  // compiled as a u256. RightSideFirst has to be told when each side is done, also when the right
  // side fails.
  if (left_literal && !right_literal && !number_place) {
    // The left side takes the right side's type and still runs first.
    RightSideFirst order(ctx.module, ctx.function);
    const auto b = compile_single(right, ctx, std::nullopt, expected_types, right.location);
    order.right_compiled();
    if (!b) {
      // In the order written: the left side's error, if it has one, first.
      const auto a = compile_single(left, ctx, std::nullopt, expected_types, left.location);
      order.left_compiled();
      return std::unexpected(a ? b.error() : a.error());
    }
    // A copy of the type, taken before the left side is compiled and adds registers to the module.
    const CodegenType other[] = {register_by_id(ctx.module.registers, *b).ty};
    const auto a = compile_single(left, ctx, std::nullopt, other, left.location);
    order.left_compiled();
    if (!a) return std::unexpected(a.error());
    return std::pair{*a, *b};
  }
  const auto a = TRY_EXPECTED(compile_single(left, ctx, std::nullopt, expected_types, left.location));
  // Applies under a number place too: the literal takes the type the left register really has, not
  // the expected one. With u64 expected and x a u256, the 1 in `x + 1` is compiled as a u256.
  if (right_literal && !left_literal) {
    const CodegenType other[] = {register_by_id(ctx.module.registers, a).ty};
    const auto b = TRY_EXPECTED(compile_single(right, ctx, std::nullopt, other, right.location));
    return std::pair{a, b};
  }
  const auto b = TRY_EXPECTED(compile_single(right, ctx, std::nullopt, expected_types, right.location));
  return std::pair{a, b};
}

}  // namespace codegen::compiler
