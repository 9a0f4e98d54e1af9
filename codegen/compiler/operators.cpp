#include "codegen/compiler/operators.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <tuple>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "codegen/compiler/call_args.h"
#include "codegen/compiler/expr_parts.h"
#include "codegen/compiler/literal_place.h"
#include "codegen/compiler/located.h"
#include "codegen/compiler/names.h"
#include "codegen/compiler/standard_conversions.h"
#include "codegen/constants.h"
#include "codegen/emit.h"
#include "codegen/load_constant.h"
#include "codegen/lookup.h"
#include "codegen/module_functions.h"
#include "support/error.h"
#include "support/invariant.h"

namespace codegen::compiler {
namespace {

using Kind = CompileError::Kind;
using parser::LocatedExpr;

CompileError mismatch(const CodegenType& left, const CodegenType& right) {
  return CompileError(Kind::TypeMismatch, fmt::format("expected type {}, passed {}", left.text(), right.text()));
}

// Runs the emitters of one step with a builder of their own; the result is
// the given register.
template <class Emit>
ExprResult emitted(const FunctionContext& ctx, RegisterId result, Emit&& emit) {
  emit(ctx.builder());
  return ExprRegisters{result};
}

void emit_comparison(const FunctionBuilder& b, parser::CmpOperator op, RegisterId r, RegisterId x, RegisterId y) {
  using enum parser::CmpOperator;
  switch (op) {
    case Eq: return emit<InstructionKind::Eq>(b, r, x, y);
    case NotEq: return emit<InstructionKind::Neq>(b, r, x, y);
    case Lt: return emit<InstructionKind::Lt>(b, r, x, y);
    case LtE: return emit<InstructionKind::Lte>(b, r, x, y);
    case Gt: return emit<InstructionKind::Gt>(b, r, x, y);
    case GtE: return emit<InstructionKind::Gte>(b, r, x, y);
  }
  support::Abort("comparison operator out of range");
}

const parser::ConstantValue* literal_of(const LocatedExpr& expression) {
  const auto* constant = std::get_if<parser::expr::Constant>(&expression.node);
  return constant == nullptr ? nullptr : &constant->value;
}

// Bool r = !source.
ExprResult negated_bool(const FunctionContext& ctx, RegisterId source) {
  const RegisterId r = create_register(ctx.module, CodegenType(TypeKind::Bool), std::nullopt);
  return emitted(ctx, r, [&](const FunctionBuilder& b) { return emit<InstructionKind::Not>(b, r, source); });
}

// -1 and -0 of a literal: made in place, signed.
ExprResult negated_unit(const FunctionContext& ctx, bool one, std::span<const CodegenType> expected_types) {
  CodegenType type(TypeKind::I64);
  if (!expected_types.empty() &&
      (expected_types.front().is(TypeKind::I64) || expected_types.front().is(TypeKind::I256))) {
    type = expected_types.front();
  }
  const RegisterId r = create_register(ctx.module, type, std::nullopt);
  return emitted(ctx, r, [&](const FunctionBuilder& b) {
    emit<InstructionKind::Pmake>(b, r);
    if (one) emit<InstructionKind::Decr>(b, r);
  });
}

// `-9223372036854775808` (or `-0x8000000000000000`): the least I64, as a
// constant definition gives it. Its magnitude alone does not fit an I64,
// so the literal is not negated as others are, by converting it first.
// Only a literal that would compile to that U64 qualifies: one that takes
// a 256-bit type from the caller negates as it is.
std::optional<RegisterId> least_i64(const LocatedExpr& operand, const FunctionContext& ctx,
                                    std::span<const CodegenType> expected_types) {
  const parser::ConstantValue* literal = literal_of(operand);
  if (literal == nullptr || !std::holds_alternative<parser::constant::Number>(*literal)) return std::nullopt;
  auto c = parse_constant(*literal);
  if (!c) return std::nullopt;
  // A magnitude that does not fit its place is this literal's own case.
  if (auto in_place = literal_in_place(*c, expected_types)) c = std::move(*in_place);
  constexpr std::uint64_t magnitude = std::uint64_t{1} << 63;
  if (c->kind() != ConstantKind::U64 || c->as_u64() != magnitude) return std::nullopt;
  return load_constant(ctx.module, ctx.function, CodegenConstant::i64(std::numeric_limits<std::int64_t>::min()),
                       std::nullopt);
}

}  // namespace

void emit_binary(const FunctionBuilder& b, parser::BinOperator op, RegisterId r, RegisterId x, RegisterId y) {
  using enum parser::BinOperator;
  switch (op) {
    case Add: return emit<InstructionKind::Add>(b, r, x, y);
    case Sub: return emit<InstructionKind::Sub>(b, r, x, y);
    case Mult: return emit<InstructionKind::Mul>(b, r, x, y);
    case Div: return emit<InstructionKind::Div>(b, r, x, y);
    case Mod: return emit<InstructionKind::Mod>(b, r, x, y);
    case Bor: return emit<InstructionKind::Bor>(b, r, x, y);
    case Band: return emit<InstructionKind::Band>(b, r, x, y);
    case Bxor: return emit<InstructionKind::Bxor>(b, r, x, y);
  }
  support::Abort("binary operator out of range");
}

ExprResult codegen_bool_op(const LocatedExpr& expression, const parser::expr::BoolOp& node, const FunctionContext& ctx,
                           std::optional<RegisterId> receiver, std::span<const CodegenType> expected_types) {
  const bool is_and = node.op == parser::BoolOperator::And;
  const RegisterId r = create_register(ctx.module, CodegenType(TypeKind::Bool), std::nullopt);
  {
    FunctionBuilder b = ctx.builder();
    emit<InstructionKind::Pmake>(b, r);
    // An And starts true and turns false; an Or the other way round.
    if (is_and) {
      emit<InstructionKind::Not>(b, r, r);
    }
  }
  const RegisterId p = create_register(ctx.module, CodegenType(TypeKind::Address), std::nullopt);
  const LabelId end = create_label(ctx.module);
  const RegisterId t = create_register(ctx.module, CodegenType(TypeKind::Bool), std::nullopt);

  for (std::size_t i = 0; i < node.values.size(); ++i) {
    // The operands after the first may be skipped: a variable register they
    // make must not stay bound past the end, where it may hold nothing.
    if (i == 1) open_block(ctx.module, ctx.function);
    const RegisterId x =
        TRY_EXPECTED(compile_single(node.values[i], ctx, receiver, expected_types, expression.location));
    const FunctionBuilder b = ctx.builder();
    if (is_and) {
      emit<InstructionKind::And>(b, r, r, x);
      if (i + 1 < node.values.size()) emit_jump_if_not(b, t, r, p, end);
    } else {
      emit<InstructionKind::Or>(b, r, r, x);
      emit_jumpi(b, r, p, end);
    }
  }
  if (node.values.size() > 1) close_block(ctx.module, ctx.function);
  return emitted(ctx, r, [&](const FunctionBuilder& b) { return emit<InstructionKind::Dest>(b, end); });
}

ExprResult codegen_bin_op(const parser::expr::BinOp& node, const FunctionContext& ctx,
                          std::span<const CodegenType> expected_types) {
  const LocatedExpr& left = *node.left;
  const auto [a, b] = TRY_EXPECTED(compile_operands(left, *node.right, ctx, expected_types));
  auto ta = register_type(ctx.module, a);
  auto tb = register_type(ctx.module, b);
  if (ta != tb) return placed(mismatch(ta, tb), left.location);

  const RegisterId r = create_register(ctx.module, ta, std::nullopt);
  return emitted(ctx, r, [&](const FunctionBuilder& bld) { return emit_binary(bld, node.op, r, a, b); });
}

ExprResult codegen_unary_op(const LocatedExpr& expression, const parser::expr::UnaryOp& node,
                            const FunctionContext& ctx, std::span<const CodegenType> expected_types) {
  using enum parser::UnaryOperator;
  const LocatedExpr& inner = *node.operand;
  if (node.op == USub) {
    if (auto c = constant_from_expression(inner.node); c && (is_one(*c) || is_zero(*c))) {
      return negated_unit(ctx, is_one(*c), expected_types);
    }
    if (const auto least = least_i64(inner, ctx, expected_types)) return ExprRegisters{*least};
  }

  auto v = compile_single(inner, ctx, std::nullopt, expected_types, expression.location);
  if (!v) return std::unexpected(std::move(v.error()));
  switch (node.op) {
    case UAdd: return ExprRegisters{*v};
    case Not: return negated_bool(ctx, *v);
    case BitNot: {
      // The VM's BNOT keeps its operand's type.
      const CodegenType type = register_type(ctx.module, *v);
      const RegisterId r = create_register(ctx.module, type, std::nullopt);
      return emitted(ctx, r, [&](const FunctionBuilder& b) { return emit<InstructionKind::Bnot>(b, r, *v); });
    }
    case USub: break;
  }

  auto type = register_type(ctx.module, *v);
  // An unsigned number literal becomes signed before it is negated.
  if (const parser::ConstantValue* literal = literal_of(inner);
      literal != nullptr && std::holds_alternative<parser::constant::Number>(*literal) &&
      (type.is(TypeKind::U64) || type.is(TypeKind::U256))) {
    const auto converted = TRY_EXPECTED(codegen_conversion(ctx, type.is(TypeKind::U64) ? "I64" : "I256", *v));
    v = converted;
    type = register_type(ctx.module, *v);
  }
  // n = v * (zero of v's run-time type, minus one): v itself stays as it is.
  const RegisterId n = create_register(ctx.module, type, std::nullopt);
  return emitted(ctx, n, [&](const FunctionBuilder& b) {
    emit<InstructionKind::Copy>(b, n, *v);
    emit<InstructionKind::Zero>(b, n);
    emit<InstructionKind::Decr>(b, n);
    return emit<InstructionKind::Mul>(b, n, *v, n);
  });
}

ExprResult codegen_compare(const parser::expr::Compare& node, const FunctionContext& ctx) {
  const LocatedExpr& left = *node.left;
  const LocatedExpr& right = *node.right;
  const bool right_literal = literal_of(right) != nullptr;
  const bool left_literal = literal_of(left) != nullptr;
  RegisterId a;
  RegisterId b;
  if (right_literal || left_literal) {
    // The other side first: the literal takes its type. Loading a lone
    // literal cannot fail, so nothing of the order shows but in fuel.
    const LocatedExpr& first = right_literal ? left : right;
    const LocatedExpr& literal = right_literal ? right : left;
    // Two sides made only of literals take the pair's type, as they do
    // where neither is a lone literal.
    std::optional<CodegenType> pair;
    if (is_number_literal(left) && is_number_literal(right)) pair = literal_pair_type(left, right);
    const std::span<const CodegenType> first_types =
        pair ? std::span<const CodegenType>(&*pair, 1) : std::span<const CodegenType>();
    auto x = compile_single(first, ctx, std::nullopt, first_types, first.location);
    if (!x) return std::unexpected(std::move(x.error()));
    auto tx = register_type(ctx.module, *x);

    const auto* flag = std::get_if<parser::constant::Bool>(literal_of(literal));
    const bool equality = node.ops == parser::CmpOperator::Eq || node.ops == parser::CmpOperator::NotEq;
    if (tx.is(TypeKind::Bool) && flag != nullptr && equality) {
      // x == true and x != false are x; the other two its negation.
      if ((node.ops == parser::CmpOperator::Eq) == flag->value) return ExprRegisters{*x};
      return negated_bool(ctx, *x);
    }
    const CodegenType expected[] = {tx};
    auto y = compile_single(literal, ctx, std::nullopt, expected, literal.location);
    if (!y) return std::unexpected(std::move(y.error()));
    a = right_literal ? *x : *y;
    b = right_literal ? *y : *x;
  } else {
    std::tie(a, b) = TRY_EXPECTED(compile_operands(left, right, ctx, {}));
  }

  auto ta = register_type(ctx.module, a);
  auto tb = register_type(ctx.module, b);
  if (ta != tb) return placed(mismatch(ta, tb), left.location);
  const RegisterId r = create_register(ctx.module, CodegenType(TypeKind::Bool), std::nullopt);
  return emitted(ctx, r, [&](const FunctionBuilder& bld) { return emit_comparison(bld, node.ops, r, a, b); });
}

}  // namespace codegen::compiler
