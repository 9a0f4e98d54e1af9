#include "codegen/compiler/assign_target.h"

#include <span>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "codegen/binding.h"
#include "codegen/compiler/access.h"
#include "codegen/compiler/class.h"
#include "codegen/compiler/codegen_expr.h"
#include "codegen/compiler/located.h"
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

const CodegenType& register_type(const CodegenModule& module, RegisterId reg) {
  return register_by_id(module.registers, reg).ty;
}

bool is_collection(const CodegenType& type) { return type.is(TypeKind::Map) || type.is(TypeKind::Array); }

// What one subscript of a collection reaches.
const CodegenType& element_of(const CodegenType& collection) {
  return collection.is(TypeKind::Map) ? collection.value_type() : collection.element_type();
}

std::unexpected<diagnostics::LocatedErrors> not_subscriptable(const CodegenType& type, const LocatedExpr& subscript) {
  return placed(CompileError(Kind::InvalidType, fmt::format("only maps and arrays can have subscripts, not: {}",
                                                            type.text())),
                subscript.location);
}

LocatedResult<RegisterId> compile_one(const FunctionContext& ctx, const LocatedExpr& expression,
                                      std::span<const CodegenType> expected) {
  const auto out = TRY_EXPECTED(codegen_expr(expression, ctx, std::nullopt, expected));
  return check_single_output(out, expression.location);
}

// Each level a store went through, written into the one that holds it,
// the innermost first: a level never set was read as a fresh value.
void write_back(const FunctionContext& ctx, const std::vector<ReadLevel>& levels, RegisterId part) {
  FunctionBuilder builder = ctx.builder();
  for (auto level = levels.rbegin(); level != levels.rend(); ++level) {
    if (level->key) {
      emit<InstructionKind::Setidx>(builder, level->holder, *level->key, part);
    } else {
      emit<InstructionKind::Setfld>(builder, level->holder, level->slot, part);
    }
    part = level->holder;
  }
}

// The object of a field store, and the levels it was read through when it
// is a field or an element (at any depth) of another value. A result of
// other than one register is refused at `single_at`.
struct StoredObject {
  RegisterId reg;
  std::vector<ReadLevel> levels;
};
LocatedResult<StoredObject> compile_object(const FunctionContext& ctx, const LocatedExpr& object,
                                           std::span<const CodegenType> expected, diagnostics::Location single_at) {
  const auto* attribute = std::get_if<e::Attribute>(&object.node);
  if (attribute != nullptr && std::holds_alternative<e::Name>(attribute->attr->node)) {
    auto holder = TRY_EXPECTED(compile_object(ctx, *attribute->value, expected, object.location));
    const auto field =
        TRY_EXPECTED(codegen_attribute_of(object, *attribute, ctx, holder.reg, expected, &holder.levels));
    return StoredObject{TRY_EXPECTED(check_single_output(field, single_at)), std::move(holder.levels)};
  }
  if (const auto* subscript = std::get_if<e::Subscript>(&object.node)) {
    StoredObject out;
    const auto element = TRY_EXPECTED(codegen_subscript(object, *subscript, ctx, std::nullopt, &out.levels));
    out.reg = TRY_EXPECTED(check_single_output(element, single_at));
    return out;
  }
  const auto outputs = TRY_EXPECTED(codegen_expr(object, ctx, std::nullopt, expected));
  return StoredObject{TRY_EXPECTED(check_single_output(outputs, single_at)), {}};
}

// A plain store into a variable's own register.
CompileResult<void> store_variable(const FunctionContext& ctx, VariableId variable, const SlotOrRegister& source) {
  if (source.is_slot()) return assign_call_output(ctx.module, ctx.function, variable, source.reg, *source.position);
  return bind_register_to_variable(ctx.module, ctx.function, variable, source.reg);
}

// The stored value in a register: the source register, or a call output
// moved into a register of its own.
CompileResult<RegisterId> value_register(const FunctionContext& ctx, const SlotOrRegister& source) {
  if (!source.is_slot()) return source.reg;
  auto outputs = register_type(ctx.module, source.reg);
  const VariableId temporary = add_temporary_variable(ctx.module, std::nullopt);
  const RegisterId value = create_register(ctx.module, callargs_type_at(outputs, *source.position), temporary);
  if (auto moved = assign_call_output(ctx.module, ctx.function, temporary, source.reg, *source.position); !moved) {
    return std::unexpected(moved.error());
  }
  return value;
}

// Element `key` of `collection`, read into a temporary of the element type.
CompileResult<RegisterId> read_level(const FunctionContext& ctx, RegisterId collection, RegisterId key,
                                     const CodegenType& element) {
  const VariableId temporary = add_temporary_variable(ctx.module, default_value(element));
  const RegisterId level = create_register(ctx.module, element, temporary);
  FunctionBuilder builder = ctx.builder();
  emit<InstructionKind::Getidx>(builder, level, collection, key);
  return level;
}

// A key that reads an inner level of a map must have the map's index type.
LocatedResult<void> check_level_key(const CodegenType& collection, const CodegenType& key, std::size_t level,
                                    const LocatedExpr& subscript) {
  if (!collection.is(TypeKind::Map) || key == collection.index_type()) return {};
  return placed(CompileError(Kind::InvalidType,
                             fmt::format("can't use index of type '{}' in a map with index type '{}' as level {}",
                                         key.text(), collection.index_type().text(), level)),
                subscript.location);
}

// The whole map or array variable replaced: the types must be equal.
LocatedResult<void> store_whole(const FunctionContext& ctx, const LocatedExpr& target, VariableId variable,
                                const CodegenType& declared, const SlotOrRegister& source) {
  auto passed = register_type(ctx.module, source.reg);
  const CodegenType value_type = source.is_slot() ? callargs_type_at(passed, *source.position) : passed;
  if (declared != value_type) {
    return placed(CompileError(Kind::TypeMismatch,
                               fmt::format("expected type {}, passed {}", declared.text(), value_type.text())),
                  target.location);
  }
  if (auto stored = store_variable(ctx, variable, source); !stored) return unplaced(stored.error());
  return {};
}

// a[i]...[j] = v: each level but the last is read, the last one written,
// then the levels read are written back; the value must have the element
// type of the last array level.
LocatedResult<void> store_array_element(const FunctionContext& ctx, const LocatedExpr& target,
                                        const e::Subscript& subscript, VariableId variable, const CodegenType& base,
                                        const SlotOrRegister& source) {
  if (subscript.index.empty()) return placed(CompileError(Kind::MissingIndex, "assign_array"), target.location);
  CodegenType element = base.element_type();
  CodegenType level_type = base;
  std::optional<RegisterId> collection;
  RegisterId key{};
  std::vector<ReadLevel> levels;
  for (std::size_t i = 0; i < subscript.index.size(); ++i) {
    const LocatedExpr& at = subscript.index[i];
    if (!is_collection(level_type)) return not_subscriptable(level_type, at);
    auto index = compile_one(ctx, at, {});
    if (!index) return std::unexpected(std::move(index.error()));
    key = *index;
    if (!collection) {
      auto own = variable_register(ctx.module, ctx.function, variable);
      collection = own;
    }
    auto key_type = register_type(ctx.module, key);
    if (!key_type.is(TypeKind::U64)) {
      return placed(CompileError(Kind::InvalidType,
                                 fmt::format("Only U64 type is allowed for array index: '{}'", key_type.text())),
                    at.location);
    }
    const bool last = i + 1 == subscript.index.size();
    if (!last) {
      TRY_EXPECTED(check_level_key(level_type, key_type, i, at));
      auto inner = read_level(ctx, *collection, key, element_of(level_type));
      if (!inner) return unplaced(inner.error());
      levels.push_back({*collection, key});
      collection = *inner;
    }
    if (level_type.is(TypeKind::Array)) element = level_type.element_type();
    level_type = element_of(level_type);
  }
  auto value = value_register(ctx, source);
  if (!value) return unplaced(value.error());
  auto value_type = register_type(ctx.module, *value);
  if (value_type != element) {
    return placed(CompileError(Kind::InvalidType, fmt::format("can't assign value of type '{}' to an array of type '{}'",
                                                              value_type.text(), element.text())),
                  target.location);
  }
  {
    FunctionBuilder builder = ctx.builder();
    emit<InstructionKind::Setidx>(builder, *collection, key, *value);
  }
  write_back(ctx, levels, *collection);
  return {};
}

// m[k]...[j] = v: each level is read, then every level is written back
// into the one that holds it, the innermost first.
LocatedResult<void> store_map_element(const FunctionContext& ctx, const LocatedExpr& target,
                                      const e::Subscript& subscript, VariableId variable, const CodegenType& base,
                                      const SlotOrRegister& source) {
  if (subscript.index.empty()) return placed(CompileError(Kind::MissingIndex, "assign_map"), target.location);
  auto own = variable_register(ctx.module, ctx.function, variable);
  struct Level {
    RegisterId collection;
    RegisterId key;
  };
  std::vector<Level> levels;
  RegisterId collection = own;
  CodegenType level_type = base;
  for (std::size_t i = 0; i < subscript.index.size(); ++i) {
    const LocatedExpr& at = subscript.index[i];
    if (!is_collection(level_type)) return not_subscriptable(level_type, at);
    const auto key = TRY_EXPECTED(compile_one(ctx, at, {}));
    levels.push_back({collection, key});
    if (i + 1 == subscript.index.size()) break;
    auto key_type = register_type(ctx.module, key);
    TRY_EXPECTED(check_level_key(level_type, key_type, i, at));
    const CodegenType element = element_of(level_type);
    auto inner = read_level(ctx, collection, key, element);
    if (!inner) return unplaced(inner.error());
    collection = *inner;
    level_type = element;
  }
  auto value = value_register(ctx, source);
  if (!value) return unplaced(value.error());
  RegisterId written = *value;
  for (auto level = levels.rbegin(); level != levels.rend(); ++level) {
    auto holder = register_type(ctx.module, level->collection);
    auto written_type = register_type(ctx.module, written);
    if (holder.is(TypeKind::Map) && holder.value_type() != written_type) {
      return placed(CompileError(Kind::InvalidType, fmt::format("can't assign value of type '{}' to a map of type '{}'",
                                                                written_type.text(), holder.value_type().text())),
                    target.location);
    }
    FunctionBuilder builder = ctx.builder();
    emit<InstructionKind::Setidx>(builder, level->collection, level->key, written);
    written = level->collection;
  }
  if (auto bound = bind_register_to_variable(ctx.module, ctx.function, variable, own); !bound) {
    return unplaced(bound.error());
  }
  return {};
}

LocatedResult<void> store_variable_target(const FunctionContext& ctx, const LocatedExpr& target, VariableId variable,
                                          const SlotOrRegister& source) {
  auto& found = variable_by_id(ctx.module, variable);
  const CodegenType base = variable_datatype(found);
  const auto* subscript = std::get_if<e::Subscript>(&target.node);
  const bool name = std::holds_alternative<e::Name>(target.node);
  if (base.is(TypeKind::Array) || base.is(TypeKind::Map)) {
    const bool array = base.is(TypeKind::Array);
    if (subscript != nullptr) {
      return array ? store_array_element(ctx, target, *subscript, variable, base, source)
                   : store_map_element(ctx, target, *subscript, variable, base, source);
    }
    if (name) return store_whole(ctx, target, variable, base, source);
    return placed(CompileError(Kind::NotImplemented,
                               fmt::format("Target of type {} needs to be a Subscript {}, not {}",
                                           array ? "Array" : "Map", array ? "array[index]" : "map[key]",
                                           parser::expr_name(target.node))),
                  target.location);
  }
  // Neither a map nor an array: a subscript has nothing to reach.
  if (subscript != nullptr && !subscript->index.empty()) return not_subscriptable(base, subscript->index.front());
  if (auto stored = store_variable(ctx, variable, source); !stored) return unplaced(stored.error());
  return {};
}

// obj.f = v: the value goes through a temporary into the field; its type is
// not compared with the field's. The temporary is bound like a variable, so
// the field takes a copy of a value that something else may hold. An object
// read out of another value is written back into it.
LocatedResult<void> store_field(const FunctionContext& ctx, const LocatedExpr& target, const SlotOrRegister& source,
                                const CodegenType& value_type) {
  const auto invalid_variable = [&](diagnostics::Location at) {
    return placed(CompileError(Kind::InvalidType,
                               "target is an invalid variable: " + diagnostics::debug::debug_text(target.node)),
                  at);
  };
  const auto* attribute = std::get_if<e::Attribute>(&target.node);
  if (attribute == nullptr) return invalid_variable(target.location);
  const LocatedExpr& object_expr = *attribute->value;
  const auto stored_in = TRY_EXPECTED(
      compile_object(ctx, object_expr, std::span<const CodegenType>(&value_type, 1), object_expr.location));
  const RegisterId object = stored_in.reg;
  auto object_type = register_type(ctx.module, object);
  if (!object_type.is(TypeKind::Class)) return invalid_variable(object_expr.location);
  const auto* field = std::get_if<e::Name>(&attribute->attr->node);
  if (field == nullptr) {
    return placed(CompileError(Kind::InvalidType,
                               "target has an invalid field name: " + diagnostics::debug::debug_text(*attribute->attr)),
                  object_expr.location);
  }
  auto class_id = class_id_by_name(ctx.module, object_type.class_name());
  if (!class_id) return unplaced(class_id.error());
  auto& cls = class_by_id(ctx.module, *class_id);
  auto slot = field_slot(cls, field->id);
  if (!slot) return unplaced(slot.error());

  const VariableId temporary = add_temporary_variable(ctx.module, std::nullopt);
  const RegisterId value = create_register(ctx.module, object_type, temporary);
  if (auto stored = store_variable(ctx, temporary, source); !stored) {
    return unplaced(stored.error());
  }
  {
    FunctionBuilder builder = ctx.builder();
    emit<InstructionKind::Setfld>(builder, object, *slot, value);
  }
  write_back(ctx, stored_in.levels, object);
  return {};
}

}  // namespace

void debug_fmt(diagnostics::debug::Writer& w, const SlotOrRegister& source) {
  if (source.is_slot()) {
    w.tuple("Slot").item(source.reg).item(*source.position);
  } else {
    w.tuple("Register").item(source.reg);
  }
}

LocatedResult<void> codegen_assign_target(const FunctionContext& ctx, const LocatedExpr& target,
                                          std::optional<VariableId> variable, const SlotOrRegister& source,
                                          const CodegenType& value_type) {
  compiler_log().Trace([&] {
    return fmt::format("Function {}: Generating assign {} = {}", ctx.function.value(),
                       diagnostics::debug::debug_text(target), diagnostics::debug::debug_text(source));
  });
  if (variable) return store_variable_target(ctx, target, *variable, source);
  return store_field(ctx, target, source, value_type);
}

}  // namespace codegen::compiler
