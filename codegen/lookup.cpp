/*
 * Answers questions about a module's classes, functions and variable types. Classes are found by a
 * scan over their names, one helper serving the const, non-const and error-free forms. Signatures
 * and return checks go through function_by_id and so abort on an id out of range, whereas
 * class_by_name and the target functions hand a CompileError back to the caller. Type questions
 * walk down nested map and array types.
 */
#include "codegen/lookup.h"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "support/invariant.h"

namespace codegen {
namespace {

using Kind = CompileError::Kind;

// The return type follows Module: a const module yields a pointer to const Class. The pointer aims
// at the entry in the class table, not at a copy.
template <class Module>
auto class_named(Module& module, std::string_view name) -> decltype(module.classes.find(ClassId())) {
  for (auto& cls : module.classes) {
    if (cls.name == name) return &cls;
  }
  return nullptr;
}

CompileError class_not_found(std::string_view name) {
  return CompileError(Kind::ClassError, fmt::format("class not found {}", name));
}

std::vector<std::pair<std::string, CodegenType>> named_types(const CodegenModule& module,
                                                            const std::vector<VariableId>& ids) {
  std::vector<std::pair<std::string, CodegenType>> out;
  out.reserve(ids.size());
  for (VariableId id : ids) {
    const Variable& v = module.variables.get(id);
    out.emplace_back(v.name, variable_datatype(v));
  }
  return out;
}

CompileError invalid_target(const parser::ExprKind& target) {
  return CompileError(Kind::InvalidTarget, parser::expr_name(target));
}

}  // namespace

namespace detail {
void function_never_made(FunctionId id, std::size_t count) {
  support::Abort(fmt::format("{} was never made: the module has {} functions", debug_id_text(id), count));
}
}  // namespace detail

CompileResult<Class*> class_by_name(CodegenModule& module, std::string_view name) {
  if (Class* cls = class_named(module, name)) return cls;
  return std::unexpected(class_not_found(name));
}
CompileResult<const Class*> class_by_name(const CodegenModule& module, std::string_view name) {
  if (const Class* cls = class_named(module, name)) return cls;
  return std::unexpected(class_not_found(name));
}
const Class* find_class(const CodegenModule& module, std::string_view name) { return class_named(module, name); }

std::uint64_t count_class_functions(const std::vector<ModuleFunction>& functions, std::string_view class_name) {
  return static_cast<std::uint64_t>(std::ranges::count_if(
      functions, [&](const ModuleFunction& f) { return f.class_name == class_name; }));
}

FunctionSignature function_signature(const CodegenModule& module, FunctionId id) {
  const ModuleFunction& f = function_by_id(module, id);
  return FunctionSignature{f.name, named_types(module, f.args), named_types(module, f.returns)};
}

bool is_return_variable(const CodegenModule& module, FunctionId id, const Variable& variable) {
  const std::vector<VariableId>& returns = function_by_id(module, id).returns;
  // Compared by id, so another variable of the same name does not count.
  return std::ranges::find(returns, variable_id(variable)) != returns.end();
}

CodegenType element_type(const Variable& variable) { return datatype_at_level(variable, 1); }

CodegenType datatype_at_level(const Variable& variable, std::uint64_t level) {
  CodegenType type = variable_datatype(variable);
  // Level 0 has to leave here: the loop below takes a step before it tests the level, and counting
  // down from 0 would wrap around.
  if (level == 0 || !(type.is(TypeKind::Map) || type.is(TypeKind::Array))) return type;
  const TypeKind kind = type.kind();
  const auto step = [kind](const CodegenType& t) -> const CodegenType& {
    return kind == TypeKind::Map ? t.value_type() : t.element_type();
  };
  // For a map to a map to an array, level 1 gives the inner map; level 2 gives the array, and so
  // does level 5, because the array is not of the starting kind and ends the walk.
  for (;; --level) {
    // A copy, since step returns a reference into type, which is overwritten before the next
    // round.
    CodegenType inner = step(type);
    if (level == 1 || !inner.is(kind)) return inner;
    type = std::move(inner);
  }
}

CompileResult<std::string> target_variable_name(const parser::ExprKind& target) {
  if (const auto* name = std::get_if<parser::expr::Name>(&target)) return name->id;
  if (const auto* subscript = std::get_if<parser::expr::Subscript>(&target)) return subscript->map;
  return std::unexpected(invalid_target(target));
}

CompileResult<std::uint64_t> target_index_count(const parser::ExprKind& target) {
  if (std::holds_alternative<parser::expr::Name>(target)) return 0;
  if (const auto* subscript = std::get_if<parser::expr::Subscript>(&target)) return subscript->index.size();
  return std::unexpected(invalid_target(target));
}

std::optional<std::string> class_led_to(const CodegenType& type) {
  const CodegenType* t = &type;
  // Unlike in datatype_at_level, the walk may mix kinds: a map to an array of class Token gives
  // "Token". Only a pointer moves, so no type is copied on the way down.
  while (t->is(TypeKind::Map) || t->is(TypeKind::Array)) {
    t = t->is(TypeKind::Map) ? &t->value_type() : &t->element_type();
  }
  if (t->is(TypeKind::Class)) return t->class_name();
  return std::nullopt;
}

}  // namespace codegen
