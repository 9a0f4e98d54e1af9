#include "codegen/compiler/expr_stmt.h"

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "codegen/compiler/access.h"
#include "codegen/compiler/assign_target.h"
#include "codegen/compiler/call.h"
#include "codegen/compiler/call_args.h"
#include "codegen/compiler/class.h"
#include "codegen/compiler/codegen_expr.h"
#include "codegen/compiler/expr_parts.h"
#include "codegen/compiler/located.h"
#include "codegen/compiler/method_on_value.h"
#include "codegen/emit.h"
#include "codegen/log_targets.h"
#include "codegen/lookup.h"
#include "codegen/variable_registers.h"
#include "support/error.h"

namespace codegen::compiler {
namespace {

using Kind = CompileError::Kind;
using diagnostics::LocatedResult;
using parser::LocatedExpr;
namespace e = parser::expr;

// Refused with a logged error: the statement is none of the accepted shapes.
LocatedResult<void> not_implemented(std::string_view what, const LocatedExpr& at) {
  const std::string text = fmt::format("{}{}", what, parser::expr_name(at.node));
  expr_log().Error("{}", text);
  return placed(CompileError(Kind::InvalidFunction, text), at.location);
}

// The method that answers an updated copy of its object: as a statement
// the copy is stored back, as `x = x.Set(...)` would.
constexpr std::string_view kUpdatingMethod = "Set";

// The variable a stored-back object names; none for any other object (a
// field is found by the store itself, which refuses what is no target).
LocatedResult<std::optional<VariableId>> stored_variable(const LocatedExpr& object, CodegenModule& module,
                                                         FunctionId function) {
  auto name = target_variable_name(object.node);
  if (!name) return std::nullopt;
  auto variable = find_variable(module, function, *name);
  if (!variable) return placed(variable.error(), object.location);
  return variable_id(**variable);
}

// `object.name(args)`. An object of a class read out of another value is
// the value its holder holds; the copy that `Set` answers goes back where
// its text was read from.
LocatedResult<void> method_call(const LocatedExpr& value, const LocatedExpr& call_expr, const e::Call& call,
                                const HeldValue& held, const CodegenType& type, const FunctionContext& ctx) {
  const RegisterId object = held.reg;
  const LocatedExpr& callee = *call.func;
  const auto* name = std::get_if<e::Name>(&callee.node);
  if (name == nullptr) {
    return placed(CompileError(Kind::InvalidFunction, parser::expr_name(callee.node)), callee.location);
  }
  const std::string& method = name->id;
  if (is_value_method(type, method)) {
    auto results = call_value_method(ctx, object, type, method, call.args, callee.location);
    if (!results) return std::unexpected(std::move(results.error()));
    if (method != kUpdatingMethod || results->size() != 1) return {};
    const RegisterId updated = results->front();
    if (!held.levels.empty()) {
      write_back_levels(ctx, held.levels, updated);
      return {};
    }
    const auto variable = TRY_EXPECTED(stored_variable(value, ctx.module, ctx.function));
    auto updated_type = register_type(ctx.module, updated);
    return codegen_assign_target(ctx, value, variable, SlotOrRegister::of_register(updated), updated_type);
  }
  if (type.is(TypeKind::Class)) {
    // A method of the object's class, the object its receiver: the value
    // its holder holds, a level never set held first.
    hold_levels(ctx, held);
    auto called = codegen_call(ctx.in_class(type.class_name()), call_expr, object);
    if (called) return {};
    return placed(CompileError(Kind::ClassError, fmt::format("{} is not defined for type {}: {}", method, type.text(),
                                                             diagnostics::located_errors_text(called.error()))),
                  callee.location);
  }
  return placed(CompileError(Kind::ClassError, fmt::format("{} is not defined for type {}", method, type.text())),
                callee.location);
}

// `object.make()` or `object.make(v)`: the object's register made afresh,
// then v copied into it.
LocatedResult<void> make_method(const LocatedExpr& value, const e::Make& make, RegisterId object,
                                const CodegenType& type, const FunctionContext& ctx) {
  if (const parser::TypeExpr* var_type = make.written_type()) {
    return placed(CompileError(Kind::InvalidType, fmt::format("make method on a variable can't include the type: {}",
                                                              parser::format_type_expr(*var_type))),
                  value.location);
  }
  if (make.arguments.size() > 1) {
    return placed(CompileError(Kind::InvalidArgument, "make method on a variable can only have one value"),
                  value.location);
  }
  const RegisterId pointer = pointer_register(ctx.module);
  if (is_primitive_type(type)) {
    emit<InstructionKind::Pmake>(ctx.builder(), object);
  } else if (type.is(TypeKind::Class)) {
    auto cls = class_id_by_name(ctx.module, type.class_name());
    if (!cls) return unplaced(cls.error());
    emit_make_class(ctx.builder(), object, pointer, *cls);
  } else {
    make_empty_container(ctx.module, ctx.function, object, pointer, type);
  }
  if (make.arguments.empty()) return {};
  const LocatedExpr& argument = make.arguments.front();
  const auto v = TRY_EXPECTED(compile_single(argument, ctx, std::nullopt, {}, argument.location));
  emit<InstructionKind::Copy>(ctx.builder(), object, v);
  return {};
}

}  // namespace

LocatedResult<void> codegen_expr_stmt(const FunctionContext& ctx, const LocatedExpr& expression) {
  if (std::holds_alternative<e::Call>(expression.node)) {
    const auto results = TRY_EXPECTED(codegen_expr(expression, ctx, std::nullopt, {}));
    return {};
  }
  const auto* attribute = std::get_if<e::Attribute>(&expression.node);
  if (attribute == nullptr) return not_implemented("expression not implemented: ", expression);

  const LocatedExpr& value = *attribute->value;
  const auto object = TRY_EXPECTED(codegen_held_value(value, ctx, std::nullopt, {}, value.location));
  auto type = register_type(ctx.module, object.reg);

  const LocatedExpr& attr = *attribute->attr;
  if (const auto* call = std::get_if<e::Call>(&attr.node)) {
    return method_call(value, attr, *call, object, type, ctx);
  }
  if (const auto* make = std::get_if<e::Make>(&attr.node)) {
    return make_method(value, *make, object.reg, type, ctx);
  }
  return not_implemented("Method not implemented for variable: ", attr);
}

}  // namespace codegen::compiler
