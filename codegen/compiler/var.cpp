/*
 * Declares the variables of a function body and emits the code that gives them their first value.
 * Names are checked against the function's variables and the module's constants before anything is
 * declared. A name that passes becomes a module variable, is bound to the current block and gets a
 * register, in that order. The register then takes either a zero value or a value compiled from an
 * expression. The typed declarations gather refused names in one RefusedNames, carry on with the
 * others and return the refusals first in the error list.
 */
#include "codegen/compiler/var.h"

#include <optional>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "codegen/binding.h"
#include "codegen/compiler/codegen_expr.h"
#include "codegen/compiler/located.h"
#include "codegen/emit.h"
#include "codegen/log_targets.h"
#include "codegen/lookup.h"
#include "codegen/module_variables.h"
#include "codegen/typedefs.h"
#include "codegen/variable_registers.h"
#include "diagnostics/debug_text.h"
#include "support/error.h"
#include "support/invariant.h"

namespace codegen::compiler {
namespace {

using Kind = CompileError::Kind;

// How a refusal of an already declared variable is worded: `var x` says
// "already", the declarations with a type "aslready".
enum class Wording : std::uint8_t { Already, Aslready };

// A new name may not hide a variable the function sees nor a module
// constant.
CompileResult<void> check_new_name(const CodegenModule& module, FunctionId function, std::string_view name,
                                   Wording wording) {
  // The variable check comes first, so a name that is both a variable and a constant is reported
  // as a variable. Nothing is changed here, which lets the callers test a whole list of names
  // before declaring one.
  if (is_variable_name(module, function, name)) {
    return std::unexpected(CompileError(
        Kind::VariableMismatch,
        fmt::format("variable '{}' is {} declared", name, wording == Wording::Already ? "already" : "aslready")));
  }
  if (find_constant(module.constants, name)) {
    return std::unexpected(CompileError(Kind::VariableMismatch, fmt::format("constant '{}' is already defined", name)));
  }
  return {};
}

// The zero value of the register's type, emitted into it.
CompileResult<void> emit_zero_value(const FunctionContext& ctx, RegisterId reg, const CodegenType& type) {
  // Maps, arrays and classes are made through a pointer to their type or class, so those cases
  // need an id and an extra Ptr register. That register belongs to no variable.
  switch (type.kind()) {
    case TypeKind::Map: {
      const TypedefId map = typedef_index(ctx.module, type, ctx.function);
      const RegisterId pointer = create_register(ctx.module, CodegenType(TypeKind::Ptr), std::nullopt);
      emit_make_typedef(ctx.builder(), reg, pointer, map);
      return {};
    }
    case TypeKind::Array: {
      var_log().Trace([&] { return fmt::format("Add array typedef: {}", type.text()); });
      const TypedefId array = typedef_index(ctx.module, type, ctx.function);
      const RegisterId pointer = create_register(ctx.module, CodegenType(TypeKind::Ptr), std::nullopt);
      // A fixed length is part of the type itself, so the typedef is enough and no length register
      // is needed.
      if (type.array_length()) {
        emit_make_typedef(ctx.builder(), reg, pointer, array);
        return {};
      }
      // Without a length the array is made empty, of a zero U64 length.
      const CodegenType u64(TypeKind::U64);
      // The length is itself a made value: it needs its own typedef and its own pointer, separate
      // from those of the array.
      const TypedefId length_type = typedef_index(ctx.module, u64, ctx.function);
      const RegisterId length = create_register(ctx.module, u64, std::nullopt);
      const RegisterId length_pointer = create_register(ctx.module, CodegenType(TypeKind::Ptr), std::nullopt);
      const FunctionBuilder builder = ctx.builder();
      // The length has to be made first, because the instruction for the array reads that
      // register.
      emit_make_typedef(builder, length, length_pointer, length_type);
      emit_vmake_typedef(builder, reg, pointer, length, array);
      return {};
    }
    case TypeKind::Class: {
      // An unknown class name returns here, before a register is created or code is emitted.
      const auto cls = TRY_EXPECTED(class_by_name(ctx.module, type.class_name()));
      const ClassId id = cls->id;
      const RegisterId pointer = create_register(ctx.module, CodegenType(TypeKind::Ptr), std::nullopt);
      emit_make_class(ctx.builder(), reg, pointer, id);
      return {};
    }
    // The remaining kinds need no typedef and no pointer: one instruction on the register itself
    // gives the zero.
    default: emit<InstructionKind::Pmake>(ctx.builder(), reg); return {};
  }
}

// Integer types by width: a constant may be taken by a type at least as
// wide.
int integer_rank(const CodegenType& type) {
  // Only the order of the ranks matters, and 0 marks a type that is no integer. Within one width
  // the signed type ranks above the unsigned one, so a U64 constant is taken where I64 is
  // declared, but an I64 constant is not taken where U64 is.
  switch (type.kind()) {
    case TypeKind::U64:
      return 1;
    case TypeKind::I64:
      return 2;
    case TypeKind::U256:
      return 3;
    case TypeKind::I256:
      return 4;
    default:
      return 0;
  }
}

// The type a declared variable gets from its value, or the refusal.
CompileResult<CodegenType> accepted_type(const CodegenModule& module, RegisterId value, const CodegenType& declared) {
  const Register& reg = register_by_id(module.registers, value);
  const CodegenType& passed = reg.ty;
  if (passed == declared) return passed;
  // Null says nothing about the type of the variable, so the declared type is used in place of the
  // register's own.
  if (passed.is(TypeKind::Null)) return declared;
  const int from = integer_rank(passed);
  const int to = integer_rank(declared);
  // Both ranks must be nonzero, or two non-integer types would pass as equal. For example, a
  // constant U64 declared as U256 has ranks 1 and 3 and is accepted, and the variable is a U64. A
  // constant U256 declared as I64 has ranks 3 and 2 and is refused, as is a U64 that is no
  // constant.
  if (from != 0 && to != 0 && reg.constant && to >= from) return passed;
  return std::unexpected(CompileError(Kind::TypeMismatch,
                                      fmt::format("expected type {}, passed {}", declared.text(), passed.text())));
}

// The declared type of a `var ... T = value` from declared_variable_type's
// attempt at T: the type it gave, else a class of that plain name (whose
// lookup error has no place).
diagnostics::LocatedResult<CodegenType> declared_type(const CodegenModule& module,
                                                      const CompileResult<CodegenType>& attempt,
                                                      const parser::TypeExpr& type, diagnostics::Location value_at) {
  if (attempt) return *attempt;
  // Only a plain name can be a class. Any other form of type, such as a map, reports the error of
  // the attempt, placed at the value.
  if (const auto* atomic = std::get_if<parser::type::Atomic>(&type)) {
    auto cls = class_by_name(module, atomic->name);
    if (!cls) return unplaced(cls.error());
    return CodegenType::class_named(atomic->name);
  }
  return placed(attempt.error(), value_at);
}

// A call that names no outputs gets the declared names as its outputs.
parser::LocatedExpr value_with_outputs(const parser::LocatedExpr& value, const std::vector<std::string>& names) {
  // The parsed expression is const, so the outputs are added to a copy. The value must hold a
  // Call, or std::get throws; is_call_without_outputs is asked first for that reason.
  parser::LocatedExpr out = value;
  auto& call = std::get<parser::expr::Call>(out.node);
  for (const std::string& name : names) {
    // Refused names are added too, so that the call has as many outputs as the statement has
    // names. Each output carries the location of the whole value.
    call.outputs.push_back(parser::LocatedExpr{value.location, std::nullopt, parser::expr::Name{name}});
  }
  return out;
}

bool is_call_without_outputs(const parser::LocatedExpr& value) {
  const auto* call = std::get_if<parser::expr::Call>(&value.node);
  return call != nullptr && call->outputs.empty();
}

// The names that may not be declared, each refused where it starts (at
// `otherwise` when that is not known), and which names they are.
struct RefusedNames {
  // `refused` has one flag for each name, in the order of the names, while `errors` has entries
  // for the refused ones only.
  diagnostics::LocatedErrors errors;
  std::vector<bool> refused;

  bool any() const { return !errors.errors.empty(); }
  // These refusals, then the error that ends the statement.
  std::unexpected<diagnostics::LocatedErrors> with(diagnostics::LocatedErrors last) {
    // This moves `errors` out and leaves the object spent, so the result has to be returned at
    // once.
    for (diagnostics::LocatedError& e : last.errors) errors.errors.push_back(std::move(e));
    return std::unexpected(std::move(errors));
  }
};

RefusedNames refused_names(const FunctionContext& ctx, const std::vector<std::string>& names,
                           std::span<const diagnostics::Location> starts,
                           std::optional<diagnostics::Location> otherwise) {
  RefusedNames out{{}, std::vector<bool>(names.size(), false)};
  for (std::size_t i = 0; i < names.size(); ++i) {
    auto fresh = check_new_name(ctx.module, ctx.function, names[i], Wording::Aslready);
    if (fresh) continue;
    out.refused[i] = true;
    // With two names and one known start, the first is placed at its start and the second at
    // `otherwise`. If that is empty as well, the error has no place.
    const std::optional<diagnostics::Location> at = i < starts.size() ? std::optional(starts[i]) : otherwise;
    out.errors.errors.push_back(at ? diagnostics::make_located_error(fresh.error(), *at)
                                   : diagnostics::LocatedError{std::nullopt, fresh.error(), ""});
  }
  return out;
}

}  // namespace

CompileResult<void> codegen_var(const FunctionContext& ctx, std::string_view name, std::optional<RegisterId> reg) {
  TRY_EXPECTED(check_new_name(ctx.module, ctx.function, name, Wording::Already));
  const VariableId id = add_variable(ctx.module, std::string(name), std::nullopt);
  // The given register is tied to the variable before variable_register is called below, so that
  // call finds it and makes no second one.
  if (reg) set_register_variable(ctx.module, *reg, id);
  bind_to_current_block(ctx.module, ctx.function, name, id);
  variable_register(ctx.module, ctx.function, id);
  return {};
}

diagnostics::LocatedResult<void> codegen_var_def(const FunctionContext& ctx, const std::vector<std::string>& names,
                                                 std::span<const diagnostics::Location> name_starts,
                                                 const parser::TypeExpr& type) {
  var_log().Trace([&] {
    return fmt::format("VarDef {}, type {}", diagnostics::debug::debug_text(names), parser::format_type_expr(type));
  });
  RefusedNames refused = refused_names(ctx, names, name_starts, std::nullopt);
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (refused.refused[i]) continue;
    auto variable = create_variable(ctx.module, names[i], type);
    // A type that fails ends the statement before this name is inserted or bound. The refusals
    // found so far are returned ahead of this error.
    if (!variable) return refused.with(diagnostics::errors_from_compile_error(std::move(variable.error())));
    const VariableId id = insert_variable(ctx.module, std::move(*variable));
    bind_to_current_block(ctx.module, ctx.function, names[i], id);
    const RegisterId reg = variable_register(ctx.module, ctx.function, id);
    // The type is copied rather than referenced, because emit_zero_value can add registers to the
    // same module while it still uses the type.
    const CodegenType reg_type = register_by_id(ctx.module.registers, reg).ty;
    emit_zero_value(ctx, reg, reg_type);
  }
  // Refusals are reported only now, after the other names were declared, and the statement fails
  // even if those all succeeded.
  if (refused.any()) return std::unexpected(std::move(refused.errors));
  return {};
}

diagnostics::LocatedResult<void> codegen_var_assign(const FunctionContext& ctx, const std::vector<std::string>& names,
                                                    std::span<const diagnostics::Location> name_starts,
                                                    const std::optional<parser::TypeExpr>& type,
                                                    const parser::LocatedExpr& value) {
  // The names are checked before the value is compiled, so their refusals come before the value's
  // own errors.
  RefusedNames refused = refused_names(ctx, names, name_starts, value.location);
  // A variable's type does not follow from its name: one attempt serves
  // every name.
  std::optional<CompileResult<CodegenType>> typed;
  std::vector<CodegenType> expected;
  if (type) {
    typed = declared_variable_type(ctx.module, *type);
    // If the attempt fails, the value is compiled without an expected type. The failure is kept in
    // `typed` and settled in declared_type, which may still find a class of that name.
    if (*typed) expected.push_back(**typed);
  }
  auto results = is_call_without_outputs(value)
                     ? codegen_expr(value_with_outputs(value, names), ctx, std::nullopt, expected)
                     : codegen_expr(value, ctx, std::nullopt, expected);
  if (!results) return refused.with(std::move(results.error()));
  // Two names accept one result or two; none or three are refused. The loop below relies on this
  // when it indexes the results by name.
  if (results->size() != 1 && results->size() != names.size()) {
    return refused.with(placed(CompileError(Kind::InvalidFunction,
                                            "only an expression that returns a single value "
                                            "can be used in var assign statement"),
                               value.location)
                            .error());
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (refused.refused[i]) continue;
    // A single result serves every name. Otherwise results and names pair by position, so a
    // refused name skips its own result and shifts no other.
    const RegisterId source = results->size() == 1 ? results->front() : (*results)[i];
    // This is a copy, since the steps below add to the module that owns the register. With a
    // declared type it is replaced by the accepted one.
    CodegenType variable_type = register_by_id(ctx.module.registers, source).ty;
    if (type) {
      auto declared = declared_type(ctx.module, *typed, *type, value.location);
      if (!declared) return refused.with(std::move(declared.error()));
      auto accepted = accepted_type(ctx.module, source, *declared);
      if (!accepted) return refused.with(placed(accepted.error(), value.location).error());
      variable_type = std::move(*accepted);
    }
    const VariableId id = add_variable(ctx.module, names[i], std::nullopt);
    // The type is set before variable_register runs, so it is known when the variable gets its
    // register.
    variable_by_id(ctx.module, id).value.emplace(variable_type);
    bind_to_current_block(ctx.module, ctx.function, names[i], id);
    variable_register(ctx.module, ctx.function, id);
    // The variable has a register of its own and receives the value from `source`, so names that
    // share one result do not share a register.
    if (auto stored = bind_register_to_variable(ctx.module, ctx.function, id, source); !stored) {
      return refused.with(diagnostics::errors_from_compile_error(std::move(stored.error())));
    }
  }
  if (refused.any()) return std::unexpected(std::move(refused.errors));
  return {};
}

}  // namespace codegen::compiler
