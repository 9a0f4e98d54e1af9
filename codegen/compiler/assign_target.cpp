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

// Where a store into an element of a collection variable lands: every
// level of the path, the last one the element's own (holder and key).
struct ElementPath {
  std::vector<ReadLevel> levels;
  // Array-based paths: the element type of the last array level, which the
  // stored value must have.
  CodegenType element;
};

// The keys of an array-based path are U64 at every level, also where the
// collection of that level is a map.
LocatedResult<void> check_array_index(const CodegenType& key, const LocatedExpr& subscript) {
  if (key.is(TypeKind::U64)) return {};
  return placed(
      CompileError(Kind::InvalidType, fmt::format("Only U64 type is allowed for array index: '{}'", key.text())),
      subscript.location);
}

// The element type that a value stored through an array-based path must
// have: that of the last array level, a map level leaving it as it is.
CodegenType array_path_element(const CodegenType& base, std::size_t levels) {
  CodegenType element = base.element_type();
  CodegenType level_type = base;
  for (std::size_t i = 0; i < levels && is_collection(level_type); ++i) {
    if (level_type.is(TypeKind::Array)) element = level_type.element_type();
    level_type = element_of(level_type);
  }
  return element;
}

// a[i]...[j]: each level but the last is read into a temporary; the keys
// are compiled from the outermost in, each just before its read.
LocatedResult<ElementPath> array_element_path(const FunctionContext& ctx, const LocatedExpr& target,
                                              const e::Subscript& subscript, VariableId variable,
                                              const CodegenType& base) {
  if (subscript.index.empty()) return placed(CompileError(Kind::MissingIndex, "assign_array"), target.location);
  ElementPath path{{}, array_path_element(base, subscript.index.size())};
  CodegenType level_type = base;
  std::optional<RegisterId> collection;
  for (std::size_t i = 0; i < subscript.index.size(); ++i) {
    const LocatedExpr& at = subscript.index[i];
    if (!is_collection(level_type)) return not_subscriptable(level_type, at);
    const auto key = TRY_EXPECTED(compile_one(ctx, at, {}));
    if (!collection) {
      auto own = variable_register(ctx.module, ctx.function, variable);
      collection = own;
    }
    auto key_type = register_type(ctx.module, key);
    TRY_EXPECTED(check_array_index(key_type, at));
    path.levels.push_back({*collection, key});
    if (i + 1 < subscript.index.size()) {
      TRY_EXPECTED(check_level_key(level_type, key_type, i, at));
      auto inner = read_level(ctx, *collection, key, element_of(level_type));
      if (!inner) return unplaced(inner.error());
      collection = *inner;
    }
    level_type = element_of(level_type);
  }
  return path;
}

// m[k]...[j]: as for an array, each key compiled with its map's key type
// expected, so that a literal key takes it.
LocatedResult<ElementPath> map_element_path(const FunctionContext& ctx, const LocatedExpr& target,
                                            const e::Subscript& subscript, VariableId variable,
                                            const CodegenType& base) {
  if (subscript.index.empty()) return placed(CompileError(Kind::MissingIndex, "assign_map"), target.location);
  ElementPath path;
  RegisterId collection = variable_register(ctx.module, ctx.function, variable);
  CodegenType level_type = base;
  for (std::size_t i = 0; i < subscript.index.size(); ++i) {
    const LocatedExpr& at = subscript.index[i];
    if (!is_collection(level_type)) return not_subscriptable(level_type, at);
    const CodegenType key_type = level_type.is(TypeKind::Map) ? level_type.index_type() : CodegenType(TypeKind::U64);
    const auto key = TRY_EXPECTED(compile_one(ctx, at, {&key_type, 1}));
    path.levels.push_back({collection, key});
    if (i + 1 == subscript.index.size()) break;
    TRY_EXPECTED(check_level_key(level_type, register_type(ctx.module, key), i, at));
    const CodegenType element = element_of(level_type);
    auto inner = read_level(ctx, collection, key, element);
    if (!inner) return unplaced(inner.error());
    collection = *inner;
    level_type = element;
  }
  return path;
}

// The value stored as the path's element, then each level written back
// into the one that holds it, the innermost first. Through an array the
// value must have the element type of the last array level; through a map
// each map level must hold what is written into it.
LocatedResult<void> store_element(const FunctionContext& ctx, const LocatedExpr& target, VariableId variable,
                                  const CodegenType& base, const ElementPath& path, RegisterId value) {
  if (base.is(TypeKind::Array)) {
    auto value_type = register_type(ctx.module, value);
    if (value_type != path.element) {
      return placed(CompileError(Kind::InvalidType, fmt::format("can't assign value of type '{}' to an array of "
                                                                "type '{}'",
                                                                value_type.text(), path.element.text())),
                    target.location);
    }
    write_back_levels(ctx, path.levels, value);
    return {};
  }
  RegisterId written = value;
  for (auto level = path.levels.rbegin(); level != path.levels.rend(); ++level) {
    auto holder = register_type(ctx.module, level->holder);
    auto written_type = register_type(ctx.module, written);
    if (holder.is(TypeKind::Map) && holder.value_type() != written_type) {
      return placed(CompileError(Kind::InvalidType, fmt::format("can't assign value of type '{}' to a map of type '{}'",
                                                                written_type.text(), holder.value_type().text())),
                    target.location);
    }
    written = level->holder;
  }
  write_back_levels(ctx, path.levels, value);
  const RegisterId own = path.levels.front().holder;
  if (auto bound = bind_register_to_variable(ctx.module, ctx.function, variable, own); !bound) {
    return unplaced(bound.error());
  }
  return {};
}

LocatedResult<void> store_collection_element(const FunctionContext& ctx, const LocatedExpr& target,
                                             const e::Subscript& subscript, VariableId variable,
                                             const CodegenType& base, const SlotOrRegister& source) {
  const auto path = TRY_EXPECTED(base.is(TypeKind::Array) ? array_element_path(ctx, target, subscript, variable, base)
                                                          : map_element_path(ctx, target, subscript, variable, base));
  auto value = value_register(ctx, source);
  if (!value) return unplaced(value.error());
  return store_element(ctx, target, variable, base, path, *value);
}

LocatedResult<void> store_variable_target(const FunctionContext& ctx, const LocatedExpr& target, VariableId variable,
                                          const SlotOrRegister& source) {
  auto& found = variable_by_id(ctx.module, variable);
  const CodegenType base = variable_datatype(found);
  const auto* subscript = std::get_if<e::Subscript>(&target.node);
  const bool name = std::holds_alternative<e::Name>(target.node);
  if (base.is(TypeKind::Array) || base.is(TypeKind::Map)) {
    const bool array = base.is(TypeKind::Array);
    if (subscript != nullptr) return store_collection_element(ctx, target, *subscript, variable, base, source);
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

// The type of field `slot` of the class object in `object`.
CompileResult<CodegenType> field_type(const FunctionContext& ctx, RegisterId object, std::uint8_t slot) {
  const auto cls = TRY_EXPECTED(class_id_by_name(ctx.module, register_type(ctx.module, object).class_name()));
  return class_field_at(ctx.module, cls, slot);
}

// The value stored into the field that the last level names, through a
// temporary bound like a variable, so the field takes a copy of a value
// that something else may hold; then each level written back. The value
// must have the field's type.
LocatedResult<void> store_into_field(const FunctionContext& ctx, const LocatedExpr& target,
                                     const std::vector<ReadLevel>& levels, const SlotOrRegister& source) {
  const ReadLevel& field = levels.back();
  auto declared = field_type(ctx, field.holder, field.slot);
  if (!declared) return unplaced(declared.error());
  auto passed = register_type(ctx.module, source.reg);
  if (auto checked =
          check_passed_type(*declared, source.is_slot() ? callargs_type_at(passed, *source.position) : passed);
      !checked) {
    return placed(checked.error(), target.location);
  }
  const VariableId temporary = add_temporary_variable(ctx.module, std::nullopt);
  const RegisterId value = create_register(ctx.module, register_type(ctx.module, field.holder), temporary);
  if (auto stored = store_variable(ctx, temporary, source); !stored) {
    return unplaced(stored.error());
  }
  write_back_levels(ctx, levels, value);
  return {};
}

// obj.f = v: the object's path is compiled, then the value stored into the
// field. An object read out of another value is written back into it.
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
  auto stored_in = TRY_EXPECTED(codegen_held_value(object_expr, ctx, std::nullopt,
                                                   std::span<const CodegenType>(&value_type, 1), object_expr.location));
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
  stored_in.levels.push_back({object, std::nullopt, *slot});
  return store_into_field(ctx, target, stored_in.levels, source);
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

LocatedResult<ReadTarget> codegen_read_target(const FunctionContext& ctx, const LocatedExpr& target,
                                              std::optional<VariableId> variable) {
  ReadTarget out{&target, variable, RegisterId(), {}, false};
  const auto* attribute = std::get_if<e::Attribute>(&target.node);
  if (attribute != nullptr && std::holds_alternative<e::Name>(attribute->attr->node)) {
    auto object = TRY_EXPECTED(codegen_held_value(*attribute->value, ctx, std::nullopt, {}, target.location));
    const auto read = TRY_EXPECTED(codegen_attribute_of(target, *attribute, ctx, object.reg, {}, &object.levels));
    out.current = TRY_EXPECTED(check_single_output(read, target.location));
    out.levels = std::move(object.levels);
    out.field = true;
    return out;
  }
  const auto* subscript = std::get_if<e::Subscript>(&target.node);
  if (subscript != nullptr && variable) {
    const auto read = TRY_EXPECTED(codegen_subscript(target, *subscript, ctx, std::nullopt, &out.levels));
    out.current = TRY_EXPECTED(check_single_output(read, target.location));
    return out;
  }
  const auto read = TRY_EXPECTED(codegen_expr(target, ctx, std::nullopt, {}));
  out.current = TRY_EXPECTED(check_single_output(read, target.location));
  return out;
}

namespace {

// The levels of `levels` read again from the first holder with the same
// keys and slots: the value's call may have given a level a new value
// since the target was read.
std::vector<ReadLevel> read_levels_again(const FunctionContext& ctx, std::vector<ReadLevel> levels) {
  for (std::size_t i = 1; i < levels.size(); ++i) {
    const ReadLevel& from = levels[i - 1];
    const CodegenType type = register_type(ctx.module, levels[i].holder);
    const RegisterId again = create_register(ctx.module, type, add_temporary_variable(ctx.module, default_value(type)));
    if (from.key) {
      emit<InstructionKind::Getidx>(ctx.builder(), again, from.holder, *from.key);
    } else {
      emit<InstructionKind::Getfld>(ctx.builder(), again, from.holder, from.slot);
    }
    levels[i].holder = again;
  }
  return levels;
}

}  // namespace

LocatedResult<void> codegen_store_read_target(const FunctionContext& ctx, const ReadTarget& read, RegisterId value,
                                              const CodegenType& value_type, bool walk_again) {
  const LocatedExpr& target = *read.target;
  // A name, or a target the read gave no levels of (a slice): stored as
  // any assignment stores it.
  if (read.levels.empty()) {
    return codegen_assign_target(ctx, target, read.variable, SlotOrRegister::of_register(value), value_type);
  }
  const std::vector<ReadLevel> levels = walk_again ? read_levels_again(ctx, read.levels) : read.levels;
  if (read.field) return store_into_field(ctx, target, levels, SlotOrRegister::of_register(value));
  const auto& subscript = std::get<e::Subscript>(target.node);
  const CodegenType base = variable_datatype(variable_by_id(ctx.module, *read.variable));
  ElementPath path{levels, {}};
  if (base.is(TypeKind::Array)) {
    for (std::size_t i = 0; i < path.levels.size(); ++i) {
      TRY_EXPECTED(check_array_index(register_type(ctx.module, *path.levels[i].key), subscript.index[i]));
    }
    path.element = array_path_element(base, path.levels.size());
  }
  return store_element(ctx, target, *read.variable, base, path, value);
}

}  // namespace codegen::compiler
