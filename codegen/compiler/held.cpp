/*
 * Compiles an expression whose value something else will keep, so that the keeper and the place it
 * was read from share one value. A path read goes through codegen_held_value and, when its type
 * changes in place, hold_levels. A literal or an `append` is compiled with its parts flagged as
 * held, which carries the same treatment to values nested inside it; the rest compiles as an
 * ordinary single value. The predicates look at syntax alone and emit nothing, so a caller can ask
 * them before compiling.
 */
#include "codegen/compiler/held.h"

#include <algorithm>
#include <variant>
#include <vector>

#include "codegen/binding.h"
#include "codegen/compiler/access.h"
#include "codegen/compiler/call_args.h"
#include "codegen/compiler/codegen_expr.h"
#include "codegen/compiler/construct.h"
#include "codegen/compiler/expr_parts.h"
#include "codegen/compiler/intrinsics.h"
#include "codegen/compiler/located.h"
#include "support/error.h"

namespace codegen::compiler {
namespace {

using diagnostics::LocatedResult;
using parser::LocatedExpr;
namespace e = parser::expr;

// Goes by the name of a call whose function is a plain Name. The arguments are not looked at here:
// a wrong count still passes and is refused by the intrinsic itself.
bool is_append(const LocatedExpr& expression) {
  const auto* call = std::get_if<e::Call>(&expression.node);
  const auto* name = call == nullptr ? nullptr : std::get_if<e::Name>(&call->func->node);
  return name != nullptr && name->id == "append";
}

// A literal or an `append` whose parts go on with it; none for any other
// expression.
std::optional<ExprResult> new_value(const LocatedExpr& expression, const FunctionContext& ctx,
                                    std::optional<RegisterId> receiver, std::span<const CodegenType> expected_types) {
  // The outer optional tells only whether the expression is one of these forms. The ExprResult
  // inside it can still carry errors, so a filled optional does not mean success.
  if (const auto* array = std::get_if<e::Array>(&expression.node)) {
    return codegen_array(expression, *array, ctx, receiver, expected_types, Parts::Held);
  }
  if (const auto* map = std::get_if<e::Map>(&expression.node)) return codegen_map(*map, ctx, receiver, Parts::Held);
  if (const auto* object = std::get_if<e::Struct>(&expression.node)) {
    return codegen_struct(expression, *object, ctx, Parts::Held);
  }
  // Under a receiver an `append` gives nullopt here, and codegen_shared_value then compiles it
  // through compile_single, without the held flag that the closing `true` sets.
  if (is_append(expression) && !receiver) {
    return codegen_intrinsic(expression, std::get<e::Call>(expression.node), ctx, receiver, expected_types, true);
  }
  return std::nullopt;
}

}  // namespace

bool is_held_form(const LocatedExpr& expression) {
  return is_level_read(expression) || is_append(expression) || std::holds_alternative<e::Array>(expression.node) ||
         std::holds_alternative<e::Map>(expression.node) || std::holds_alternative<e::Struct>(expression.node);
}

// Answers before types are known, so it leans towards true: `[1, a.n]` gives true through its
// second element even when n is a number, whose levels codegen_shared_value would not hold. The
// arguments of a call other than `append` are not searched.
bool may_set_levels(const LocatedExpr& expression) {
  if (is_level_read(expression)) return true;
  const auto any = [](const std::vector<LocatedExpr>& parts) { return std::ranges::any_of(parts, may_set_levels); };
  if (const auto* array = std::get_if<e::Array>(&expression.node)) return any(array->elts);
  if (const auto* map = std::get_if<e::Map>(&expression.node)) {
    return std::ranges::any_of(map->elts, [](const parser::MapEntry& entry) {
      return may_set_levels(entry.first) || may_set_levels(entry.second);
    });
  }
  if (const auto* object = std::get_if<e::Struct>(&expression.node)) {
    return std::ranges::any_of(object->fields,
                               [](const parser::NamedValue& field) { return may_set_levels(field.value); });
  }
  if (is_append(expression)) {
    const auto& args = std::get<e::Call>(expression.node).args;
    return std::ranges::any_of(args, [](const parser::CallArg& arg) { return may_set_levels(arg.second); });
  }
  return false;
}

LocatedResult<RegisterId> codegen_shared_value(const LocatedExpr& expression, const FunctionContext& ctx,
                                               std::optional<RegisterId> receiver,
                                               std::span<const CodegenType> expected_types,
                                               diagnostics::Location single_at) {
  if (is_level_read(expression)) {
    const auto held = TRY_EXPECTED(codegen_held_value(expression, ctx, receiver, expected_types, single_at));
    // The register's type is known only once the read is compiled, so the decision to hold comes
    // after it. hold_levels takes the whole `held` result, not just its register.
    if (changes_in_place(register_type(ctx.module, held.reg))) hold_levels(ctx, held);
    return held.reg;
  }
  if (auto made = new_value(expression, ctx, receiver, expected_types)) {
    const auto outputs = TRY_EXPECTED(std::move(*made));
    return check_single_output(outputs, single_at);
  }
  return compile_single(expression, ctx, receiver, expected_types, single_at);
}

}  // namespace codegen::compiler
