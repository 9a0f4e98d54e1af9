#include "codegen/compiler/literal_place.h"

#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "codegen/compiler/expr_parts.h"
#include "codegen/compiler/names.h"
#include "codegen/lookup.h"
#include "support/error.h"
#include "support/log.h"

namespace codegen::compiler {
namespace {

namespace e = parser::expr;

bool is_number_type(const CodegenType& type) {
  return type.is(TypeKind::U64) || type.is(TypeKind::I64) || type.is(TypeKind::U256) || type.is(TypeKind::I256);
}

// No log record while it lives: the records of code that is thrown away
// would tell of work that never happened.
class QuietLogs {
 public:
  QuietLogs() : before_(support::logging::MaxLevel()) { support::logging::SetMaxLevel(support::logging::Level::Off); }
  ~QuietLogs() { support::logging::SetMaxLevel(before_); }
  QuietLogs(const QuietLogs&) = delete;
  QuietLogs& operator=(const QuietLogs&) = delete;

 private:
  support::logging::Level before_;
};

// A scratch copy of the module. An expression's compile only appends to a
// function's code, so the copy goes without the code written so far.
CodegenModule scratch_copy(CodegenModule& module) {
  std::vector<std::vector<CodegenInstruction>> code;
  code.reserve(module.functions.size());
  for (ModuleFunction& f : module.functions) code.push_back(std::exchange(f.instructions, {}));
  CodegenModule copy = module;
  for (std::size_t i = 0; i < code.size(); ++i) module.functions[i].instructions = std::move(code[i]);
  copy.scratch = true;
  return copy;
}

// The type the expression's value gets here, learnt by compiling it into a
// scratch copy of the module, so that none of its code runs before what is
// written left of it. None when it does not compile: compiled in place, it
// then reports its errors in source order.
std::optional<CodegenType> type_of(const parser::LocatedExpr& expression, const FunctionContext& ctx,
                                   std::span<const CodegenType> expected_types) {
  const QuietLogs quiet;
  CodegenModule scratch = scratch_copy(ctx.module);
  const FunctionContext in_scratch{scratch, ctx.function, ctx.class_path, ctx.cls};
  const auto r = compile_single(expression, in_scratch, std::nullopt, expected_types, expression.location);
  if (!r) return std::nullopt;
  return register_by_id(scratch.registers, *r).ty;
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
  const bool right_literal = is_number_literal(right);
  // A number place gives a literal on the left its type at once.
  const bool number_place = !expected_types.empty() && is_number_type(expected_types.front());
  if (left_literal && !right_literal && !number_place) {
    if (ctx.module.scratch) {
      // Only the types count here: the other side once, then the literal.
      const auto b = TRY_EXPECTED(compile_single(right, ctx, std::nullopt, expected_types, right.location));
      const CodegenType other[] = {register_by_id(ctx.module.registers, b).ty};
      const auto a = TRY_EXPECTED(compile_single(left, ctx, std::nullopt, other, left.location));
      return std::pair{a, b};
    }
    // The left side still runs first: the other side's type is learnt
    // without writing its code.
    if (const auto type = type_of(right, ctx, expected_types)) {
      const CodegenType other[] = {*type};
      const auto a = TRY_EXPECTED(compile_single(left, ctx, std::nullopt, other, left.location));
      const auto b = TRY_EXPECTED(compile_single(right, ctx, std::nullopt, expected_types, right.location));
      return std::pair{a, b};
    }
  }
  const auto a = TRY_EXPECTED(compile_single(left, ctx, std::nullopt, expected_types, left.location));
  if (right_literal && !left_literal) {
    const CodegenType other[] = {register_by_id(ctx.module.registers, a).ty};
    const auto b = TRY_EXPECTED(compile_single(right, ctx, std::nullopt, other, right.location));
    return std::pair{a, b};
  }
  const auto b = TRY_EXPECTED(compile_single(right, ctx, std::nullopt, expected_types, right.location));
  return std::pair{a, b};
}

}  // namespace codegen::compiler
