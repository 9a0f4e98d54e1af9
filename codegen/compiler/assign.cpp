#include "codegen/compiler/assign.h"

#include <algorithm>
#include <span>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "codegen/binding.h"
#include "codegen/compiler/access.h"
#include "codegen/compiler/assign_target.h"
#include "codegen/compiler/class.h"
#include "codegen/compiler/codegen_expr.h"
#include "codegen/compiler/held.h"
#include "codegen/compiler/located.h"
#include "codegen/compiler/names.h"
#include "codegen/compiler/operators.h"
#include "codegen/compiler/reads.h"
#include "codegen/compiler/var.h"
#include "codegen/constants.h"
#include "codegen/emit.h"
#include "codegen/lookup.h"
#include "codegen/variable_registers.h"
#include "support/error.h"

namespace codegen::compiler {
namespace {

using Kind = CompileError::Kind;
using diagnostics::LocatedResult;
using parser::BinOperator;
using parser::LocatedExpr;
namespace e = parser::expr;

bool is_literal_one(const LocatedExpr& expression) {
  auto constant = constant_from_expression(expression.node);
  return constant && is_one(*constant);
}

bool is_name(const LocatedExpr& expression, std::string_view name) {
  const auto* n = std::get_if<e::Name>(&expression.node);
  return n != nullptr && n->id == name;
}

bool is_return(const CodegenModule& module, FunctionId function, std::optional<VariableId> variable) {
  return variable && return_variable_position(module, function, *variable).has_value();
}

// Whether `reg op= 1` has a form made in place: the product and the
// bitwise operators take the general way.
bool changes_by_one_in_place(BinOperator op) {
  return op != BinOperator::Mult && op != BinOperator::Bor && op != BinOperator::Band && op != BinOperator::Bxor;
}

// `reg op= 1` made in place on an integer: Incr, Decr, Zero, or nothing
// for /. Each fails where its operator would, or neither can: a quotient
// or a remainder by one is always in range. A product by one is computed,
// since it fails at the edges of I256. False for * and the bitwise
// operators (changes_by_one_in_place), and for a value of another type,
// which fails or is refused as its plain form is.
bool change_by_one(const FunctionContext& ctx, BinOperator op, RegisterId reg) {
  const CodegenType& type = register_by_id(ctx.module.registers, reg).ty;
  if (!type.is(TypeKind::U64) && !type.is(TypeKind::I64) && !type.is(TypeKind::U256) && !type.is(TypeKind::I256)) {
    return false;
  }
  const FunctionBuilder builder = ctx.builder();
  switch (op) {
    case BinOperator::Add: emit<InstructionKind::Incr>(builder, reg); break;
    case BinOperator::Sub: emit<InstructionKind::Decr>(builder, reg); break;
    case BinOperator::Div: break;
    case BinOperator::Mod: emit<InstructionKind::Zero>(builder, reg); break;
    case BinOperator::Mult:
    case BinOperator::Bor:
    case BinOperator::Band:
    case BinOperator::Bxor: return false;
  }
  return true;
}

// Pass 1: one target, before any value is compiled.
LocatedResult<AssignTarget> resolve_target(const FunctionContext& ctx, const LocatedExpr& target) {
  AssignTarget out;
  out.target = &target;
  if (auto name = target_variable_name(target.node)) {
    out.name = *name;
    auto found = find_variable(ctx.module, ctx.function, *name);
    if (found) {
      const Variable& variable = **found;
      out.variable = variable_id(variable);
      out.ty = variable_datatype(variable);
      if (out.ty.is(TypeKind::Map) || out.ty.is(TypeKind::Array)) {
        auto levels = target_index_count(target.node);
        if (!levels) return unplaced(levels.error());
        out.ty = datatype_at_level(variable, *levels);
      }
      auto reg = variable_register(ctx.module, ctx.function, *out.variable);
      out.reg = reg;
      return out;
    }
    if (found.error().kind() != Kind::VariableNotFound) return unplaced(found.error());
    // Declared here; only a value that makes it may follow (pass 2).
    const RegisterId reg = create_register(ctx.module, CodegenType(), std::nullopt);
    out.reg = reg;
    if (auto declared = codegen_var(ctx, *name, reg); !declared) return unplaced(declared.error());
    auto again = find_variable(ctx.module, ctx.function, *name);
    if (!again) return unplaced(again.error());
    out.variable = variable_id(**again);
    out.declared_here = true;
    return out;
  }

  // A field's path is compiled at its store, after the values.
  if (auto type = field_target_type(ctx, target)) {
    out.ty = *type;
    return out;
  }
  const auto outputs = TRY_EXPECTED(codegen_expr(target, ctx, std::nullopt, {}));
  const auto reg = TRY_EXPECTED(check_single_output(outputs, target.location));
  out.reg = reg;
  auto& record = register_by_id(ctx.module.registers, reg);
  out.variable = record.var;
  out.ty = record.ty;
  if (out.variable && out.ty.is(TypeKind::Map)) {
    auto& variable = variable_by_id(ctx.module, *out.variable);
    out.ty = element_type(variable);
  }
  return out;
}

// `x = x op 1` and `x = 1 + x`, where x is the plain name of the target
// the value goes to: the value is made in that target's register. True
// when it applied.
bool assign_in_place(const FunctionContext& ctx, const AssignTarget& receiving, const LocatedExpr& value) {
  const auto* bin = std::get_if<e::BinOp>(&value.node);
  if (bin == nullptr || !std::holds_alternative<e::Name>(receiving.target->node)) return false;
  // The cheap tests first: a literal is read only when all else fits.
  if (!changes_by_one_in_place(bin->op) || is_return(ctx.module, ctx.function, receiving.variable)) return false;
  const RegisterId reg = *receiving.reg;
  if (std::holds_alternative<e::Constant>(bin->right->node)) {
    if (!is_name(*bin->left, receiving.name) || !is_literal_one(*bin->right)) return false;
    return change_by_one(ctx, bin->op, reg);
  }
  if (bin->op != BinOperator::Add || !is_name(*bin->right, receiving.name) || !is_literal_one(*bin->left)) {
    return false;
  }
  return change_by_one(ctx, bin->op, reg);
}

// A call that names no outputs takes the targets' names, each where its
// target is written.
LocatedExpr with_target_outputs(const LocatedExpr& value, const std::vector<AssignTarget>& targets) {
  LocatedExpr out = value;
  auto& call = std::get<e::Call>(out.node);
  for (const AssignTarget& t : targets) {
    call.outputs.push_back(LocatedExpr{t.target->location, t.target->end_location, e::Name{t.name}});
  }
  return out;
}

bool is_call_without_outputs(const LocatedExpr& value) {
  const auto* call = std::get_if<e::Call>(&value.node);
  return call != nullptr && call->outputs.empty();
}

// In a statement of several targets a value made in place must not be one
// that another value or target reads: that one would see it changed.
bool read_elsewhere(const std::vector<LocatedExpr>& targets, const std::vector<LocatedExpr>& values, std::size_t value,
                    std::size_t target, std::string_view name) {
  for (std::size_t k = 0; k < values.size(); ++k) {
    if (k != value && expr_reads_name(values[k], name)) return true;
  }
  for (std::size_t k = 0; k < targets.size(); ++k) {
    if (k != target && expr_reads_name(targets[k], name)) return true;
  }
  return false;
}

// The variable through which an expression reaches its value: a name, a
// subscripted name, the root of a chain of fields, or `self`.
std::optional<std::string_view> root_name(const LocatedExpr& expression) {
  if (const auto* name = std::get_if<e::Name>(&expression.node)) return name->id;
  if (const auto* subscript = std::get_if<e::Subscript>(&expression.node)) return subscript->map;
  if (const auto* attribute = std::get_if<e::Attribute>(&expression.node)) {
    if (!std::holds_alternative<e::Name>(attribute->attr->node)) return std::nullopt;
    return root_name(*attribute->value);
  }
  if (std::holds_alternative<e::SelfObj>(expression.node)) return "self";
  return std::nullopt;
}

// A statement of several targets reads all its values before it stores
// any: a value that a store of the statement could change before its own
// is copied first. A store into a variable changes the variable, whole
// values read from it included; a store into an element, an entry or a
// field changes a value in place, which any class, array or map value may
// share unless it was just made; so may a call in the path of the value's
// own target, also in a statement of one field target. A number or a text
// read out of a collection stays as read, and so does a value already
// copied at its read (`own`).
void read_values_first(const FunctionContext& ctx, const std::vector<AssignTarget>& targets,
                       const std::vector<const LocatedExpr*>& producers, const std::vector<bool>& made_in_place,
                       const std::vector<bool>& own, std::vector<RegisterId>& results) {
  for (std::size_t i = 0; i < targets.size(); ++i) {
    if (made_in_place[i] || own[i]) continue;
    const LocatedExpr& value = *producers[i];
    const auto root = root_name(value);
    const CodegenType type = register_by_id(ctx.module.registers, results[i]).ty;
    const bool whole = std::holds_alternative<e::Name>(value.node) || std::holds_alternative<e::SelfObj>(value.node);
    const bool shared = changes_in_place(type) && !holds_unshared_value(ctx.module, results[i]);
    bool changed = false;
    for (std::size_t j = 0; j < i && !changed; ++j) {
      if (made_in_place[j]) continue;
      const bool in_place = !std::holds_alternative<e::Name>(targets[j].target->node);
      changed = (in_place && shared) || ((whole || shared) && root && root_name(*targets[j].target) == root);
    }
    // A call in the path of the value's own target runs before its store.
    // An element or an entry stored alone is the value itself, which that
    // call may still change; a field takes its copy of the value as read.
    const LocatedExpr& target = *targets[i].target;
    const bool shares_alone = targets.size() == 1 && std::holds_alternative<e::Subscript>(target.node);
    changed = changed || (shared && !shares_alone && !std::holds_alternative<e::Name>(target.node) &&
                          expr_may_change_shared(ctx.module, target));
    if (!changed) continue;
    // An object's copy is deep and is the whole point: the optimizer must
    // not fold it into the read it copies.
    const RegisterId copy = create_register(ctx.module, type, std::nullopt);
    emit_own_copy(ctx.module, ctx.function, copy, results[i]);
    results[i] = copy;
  }
}

// Whether a value after `values[i]` may change a class, array or map value
// in place before the stores: a call that can change what it is given
// (expr_may_change_shared), or a read through levels stored into an
// element or an entry, which sets a level never set in its holder. `next`
// is the first target left for the value after i; each value gives one
// result at least.
bool changed_by_later_values(const FunctionContext& ctx, const std::vector<AssignTarget>& targets,
                             const std::vector<LocatedExpr>& values, std::size_t i, std::size_t next) {
  for (std::size_t k = i + 1; k < values.size(); ++k) {
    if (expr_may_change_shared(ctx.module, values[k])) return true;
    if (!may_set_levels(values[k])) continue;
    for (std::size_t t = next + (k - i - 1); t < targets.size(); ++t) {
      if (std::holds_alternative<e::Subscript>(targets[t].target->node)) return true;
    }
  }
  return false;
}

bool any_shared(const FunctionContext& ctx, std::span<const RegisterId> results) {
  return std::ranges::any_of(results, [&](RegisterId r) { return !holds_unshared_value(ctx.module, r); });
}

// The results from `first` on, read as they are now: each class, array or
// map value that something else may hold becomes a copy of its own, which
// nothing later in the statement reaches.
void copy_as_read(const FunctionContext& ctx, std::size_t first, std::vector<RegisterId>& results,
                  std::vector<bool>& own) {
  for (std::size_t r = first; r < results.size(); ++r) {
    if (holds_unshared_value(ctx.module, results[r])) continue;
    const RegisterId copy =
        create_register(ctx.module, register_by_id(ctx.module.registers, results[r]).ty, std::nullopt);
    emit_own_copy(ctx.module, ctx.function, copy, results[r]);
    mark_unshared(ctx.module, copy);
    results[r] = copy;
    own[r] = true;
  }
}

// A value for the targets from `first` on. An element or an entry holds
// the value itself (a variable or a field takes a copy): one read through
// levels is the value its holder holds, and so are the parts of a new
// value. A call that names no outputs takes the targets' names.
ExprResult codegen_stored_value(const FunctionContext& ctx, const LocatedExpr& value,
                                const std::vector<AssignTarget>& targets, std::size_t first,
                                std::span<const CodegenType> expected) {
  if (first < targets.size() && std::holds_alternative<e::Subscript>(targets[first].target->node) &&
      is_held_form(value)) {
    return ExprRegisters{TRY_EXPECTED(codegen_shared_value(value, ctx, std::nullopt, expected, value.location))};
  }
  if (is_call_without_outputs(value)) {
    return codegen_expr(with_target_outputs(value, targets), ctx, std::nullopt, expected);
  }
  return codegen_expr(value, ctx, std::nullopt, expected);
}

// `x = x`: a class, array or map variable gets a copy of its own, as from
// any other variable, so an element that shared it keeps the old value. A
// number or a text stays as it is.
void copy_onto_itself(const FunctionContext& ctx, RegisterId reg) {
  if (!changes_in_place(register_by_id(ctx.module.registers, reg).ty)) return;
  const FunctionBuilder builder = ctx.builder();
  emit<InstructionKind::Copy>(builder, reg, reg);
  builder.function().instructions.back().keep();
}

LocatedResult<void> count_mismatch(std::size_t values, const std::vector<AssignTarget>& targets) {
  return placed(
      CompileError(Kind::InvalidTarget, fmt::format("can't assign {} values to {} targets", values, targets.size())),
      targets.front().target->location);
}

}  // namespace

std::optional<CodegenType> held_type(const FunctionContext& ctx, const LocatedExpr& expression) {
  if (const auto* name = std::get_if<e::Name>(&expression.node)) {
    if (name->id == ctx.module.name || find_constant(ctx.module.constants, name->id)) return std::nullopt;
    auto variable = find_variable(ctx.module, ctx.function, name->id);
    if (!variable || is_return_variable(ctx.module, ctx.function, **variable)) return std::nullopt;
    return variable_datatype(**variable);
  }
  if (std::holds_alternative<e::SelfObj>(expression.node)) {
    const std::string& own = function_by_id(ctx.module, ctx.function).class_name;
    if (ctx.class_path == kModuleClassText || own == kModuleClassText) return std::nullopt;
    return CodegenType::class_named(own);
  }
  if (const auto* subscript = std::get_if<e::Subscript>(&expression.node)) {
    auto variable = find_variable(ctx.module, ctx.function, subscript->map);
    if (!variable || subscript->index.empty()) return std::nullopt;
    CodegenType type = variable_datatype(**variable);
    for (const LocatedExpr& index : subscript->index) {
      if (std::holds_alternative<e::Slice>(index.node)) return std::nullopt;
      if (!type.is(TypeKind::Map) && !type.is(TypeKind::Array)) return std::nullopt;
      type = element_of(type);
    }
    return type;
  }
  return field_target_type(ctx, expression);
}

// The type of a field target `object.name` (held_type).
std::optional<CodegenType> field_target_type(const FunctionContext& ctx, const LocatedExpr& target) {
  const auto* attribute = std::get_if<e::Attribute>(&target.node);
  if (attribute == nullptr) return std::nullopt;
  const auto* field = std::get_if<e::Name>(&attribute->attr->node);
  const auto holder = held_type(ctx, *attribute->value);
  if (field == nullptr || !holder || !holder->is(TypeKind::Class)) return std::nullopt;
  auto cls = class_id_by_name(ctx.module, holder->class_name());
  if (!cls) return std::nullopt;
  auto slot = find_class_field(ctx.module, *cls, field->id);
  if (!slot) return std::nullopt;
  return class_field_at(ctx.module, *cls, *slot);
}


LocatedResult<void> codegen_assign(const FunctionContext& ctx, const std::vector<LocatedExpr>& targets,
                                   const std::vector<LocatedExpr>& values) {
  std::vector<AssignTarget> resolved;
  for (const LocatedExpr& target : targets) {
    auto t = TRY_EXPECTED(resolve_target(ctx, target));
    resolved.push_back(std::move(t));
  }
  if (values.size() > resolved.size()) return count_mismatch(values.size(), resolved);

  std::vector<RegisterId> results;
  // The value each result comes from.
  std::vector<const LocatedExpr*> producers;
  // Whether the value was made in its target's register: nothing is left
  // to store. A value that merely reads its target (`x = x`) is stored as
  // any other.
  std::vector<bool> made_in_place;
  // Whether the result is a copy made at its read: nothing can change it.
  std::vector<bool> own;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const AssignTarget& target = resolved[i];
    if (target.declared_here && !std::holds_alternative<e::Make>(values[i].node)) {
      return placed(CompileError(Kind::VariableNotFound, target.name), resolved.front().target->location);
    }
    // The next result goes to the target after those already given one.
    if (results.size() < resolved.size()) {
      const AssignTarget& receiving = resolved[results.size()];
      const bool alone = resolved.size() == 1 || !read_elsewhere(targets, values, i, results.size(), receiving.name);
      if (alone && assign_in_place(ctx, receiving, values[i])) {
        results.push_back(*receiving.reg);
        producers.push_back(&values[i]);
        made_in_place.push_back(true);
        own.push_back(false);
        continue;
      }
    }
    // The types of the targets this value's results go to, from the next
    // target without one on.
    std::vector<CodegenType> expected;
    for (std::size_t j = results.size(); j < resolved.size(); ++j) expected.push_back(resolved[j].ty);
    auto outputs = codegen_stored_value(ctx, values[i], resolved, results.size(), expected);
    if (!outputs) return std::unexpected(std::move(outputs.error()));
    const std::size_t first = results.size();
    results.insert(results.end(), outputs->begin(), outputs->end());
    producers.resize(results.size(), &values[i]);
    made_in_place.resize(results.size(), false);
    own.resize(results.size(), false);
    if (any_shared(ctx, std::span(results).subspan(first)) &&
        changed_by_later_values(ctx, resolved, values, i, results.size())) {
      copy_as_read(ctx, first, results, own);
    }
  }

  if (results.size() != resolved.size()) return count_mismatch(results.size(), resolved);
  read_values_first(ctx, resolved, producers, made_in_place, own, results);
  for (std::size_t i = 0; i < resolved.size(); ++i) {
    const AssignTarget& target = resolved[i];
    if (made_in_place[i]) continue;
    if (results[i] == target.reg && std::holds_alternative<e::Name>(target.target->node)) {
      copy_onto_itself(ctx, results[i]);
      continue;
    }
    if (auto stored = codegen_assign_target(ctx, *target.target, target.variable,
                                            SlotOrRegister::of_register(results[i]), target.ty);
        !stored) {
      return stored;
    }
  }
  return {};
}

LocatedResult<void> codegen_aug_assign(const FunctionContext& ctx, const LocatedExpr& target, BinOperator op,
                                       const LocatedExpr& value) {
  auto name = target_variable_name(target.node);
  std::optional<CompileResult<const Variable*>> found;
  if (name) found = find_variable(ctx.module, ctx.function, *name);
  std::optional<VariableId> named;
  if (found && *found) named = variable_id(***found);
  // The path to the target, its keys included, is compiled once: the
  // value is stored where the target was read. Reading refuses a return
  // variable.
  auto read = TRY_EXPECTED(codegen_read_target(ctx, target, named));
  const CodegenType type = register_by_id(ctx.module.registers, read.current).ty;
  if (found && !*found) return placed(found->error(), target.location);
  if (!name) read.variable = register_by_id(ctx.module.registers, read.current).var;

  if (std::holds_alternative<e::Name>(target.node) && is_literal_one(value)) {
    if (change_by_one(ctx, op, read.current)) return {};
  }
  const CodegenType expected[] = {type};
  const auto operand_outputs = TRY_EXPECTED(codegen_expr(value, ctx, std::nullopt, expected));
  const auto operand = TRY_EXPECTED(check_single_output(operand_outputs, value.location));
  // Checked as `target = target op value` is: the VM would refuse the pair
  // only when the statement runs, and without naming a type.
  if (const CodegenType& passed = register_by_id(ctx.module.registers, operand).ty; passed != type) {
    return placed(CompileError(Kind::TypeMismatch, fmt::format("expected type {}, passed {}", type.text(), passed.text())),
                  target.location);
  }

  const RegisterId result = create_register(ctx.module, type, std::nullopt);
  {
    FunctionBuilder builder = ctx.builder();
    emit_binary(builder, op, result, read.current, operand);
  }
  // A call in the value may have given a level of the target's path a new
  // value: the store goes where the path reaches now.
  return codegen_store_read_target(ctx, read, result, type, expr_calls(value));
}

LocatedResult<void> codegen_incr_decr(const FunctionContext& ctx, const LocatedExpr& target, bool increment) {
  auto name = target_variable_name(target.node);
  if (!name) return placed(name.error(), target.location);
  auto found = find_variable(ctx.module, ctx.function, *name);
  if (!found) return placed(found.error(), target.location);
  const VariableId variable = variable_id(**found);
  if (is_return(ctx.module, ctx.function, variable)) return placed(reading_return_variable(*name), target.location);
  auto reg = variable_register(ctx.module, ctx.function, variable);
  auto& record = register_by_id(ctx.module.registers, reg);
  const CodegenType& type = record.ty;
  if (!type.is(TypeKind::U64) && !type.is(TypeKind::I64) && !type.is(TypeKind::I256) && !type.is(TypeKind::U256)) {
    return placed(CompileError(Kind::InvalidType, fmt::format("{} can only be used on numeric types, not: {}",
                                                              increment ? "++" : "--", type.text())),
                  target.location);
  }
  FunctionBuilder builder = ctx.builder();
  increment ? emit<InstructionKind::Incr>(builder, reg) : emit<InstructionKind::Decr>(builder, reg);
  return {};
}

}  // namespace codegen::compiler
