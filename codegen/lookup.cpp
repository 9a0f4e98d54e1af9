#include "codegen/lookup.h"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "support/invariant.h"

namespace codegen {
namespace {

using Kind = CompileError::Kind;

// The entry of an id, or the error whose text `text(id)` gives: made only
// on a miss, as lookups are many and misses few.
template <class Table, class IdT, class Text>
auto find_in(Table& table, IdT id, Kind kind, Text text) -> CompileResult<decltype(table.find(id))> {
  auto* entry = table.find(id);
  if (entry == nullptr) return std::unexpected(CompileError(kind, text(id)));
  return entry;
}

template <class Module>
auto class_named(Module& module, std::string_view name) -> CompileResult<decltype(module.classes.find(ClassId()))> {
  for (auto& cls : module.classes) {
    if (cls.name == name) return &cls;
  }
  return std::unexpected(CompileError(Kind::ClassError, fmt::format("class not found {}", name)));
}

template <class Module>
auto function_at(Module& module, FunctionId id) -> CompileResult<decltype(&module.functions[0])> {
  if (id.value() >= module.functions.size()) {
    return std::unexpected(CompileError(Kind::FunctionNotFound, std::to_string(id.value())));
  }
  return &module.functions[id.value()];
}

std::vector<std::pair<std::string, CodegenType>> named_types(const CodegenModule& module,
                                                            const std::vector<VariableId>& ids) {
  std::vector<std::pair<std::string, CodegenType>> out;
  out.reserve(ids.size());
  for (VariableId id : ids) {
    const Variable* v = module.variables.find(id);
    if (v == nullptr) support::Abort(fmt::format("function_signature: {} is not in the module", debug_id_text(id)));
    out.emplace_back(v->name, variable_datatype(*v));
  }
  return out;
}

CompileError invalid_target(const parser::ExprKind& target) {
  return CompileError(Kind::InvalidTarget, parser::expr_name(target));
}

}  // namespace

CompileResult<Block*> block_by_id(CodegenModule& module, BlockId id) {
  return find_in(module.blocks, id, Kind::BlockNotFound, [](BlockId b) { return display_id_text(b); });
}
CompileResult<const Block*> block_by_id(const CodegenModule& module, BlockId id) {
  return find_in(module.blocks, id, Kind::BlockNotFound, [](BlockId b) { return display_id_text(b); });
}

CompileResult<Class*> class_by_id(CodegenModule& module, ClassId id) {
  return find_in(module.classes, id, Kind::ClassError, [](ClassId c) { return "class not found " + debug_id_text(c); });
}
CompileResult<const Class*> class_by_id(const CodegenModule& module, ClassId id) {
  return find_in(module.classes, id, Kind::ClassError, [](ClassId c) { return "class not found " + debug_id_text(c); });
}

CompileResult<Class*> class_by_name(CodegenModule& module, std::string_view name) {
  return class_named(module, name);
}
CompileResult<const Class*> class_by_name(const CodegenModule& module, std::string_view name) {
  return class_named(module, name);
}

CompileResult<const Register*> register_by_id(const RegisterTable& registers, RegisterId id) {
  return find_in(registers, id, Kind::RegisterNotFound, [](RegisterId r) { return std::to_string(r.value()); });
}
CompileResult<Register*> register_by_id(RegisterTable& registers, RegisterId id) {
  return find_in(registers, id, Kind::RegisterNotFound, [](RegisterId r) { return std::to_string(r.value()); });
}

CompileResult<Variable*> variable_by_id(CodegenModule& module, VariableId id) {
  return find_in(module.variables, id, Kind::VariableNotFound, [](VariableId v) { return debug_id_text(v); });
}
CompileResult<const Variable*> variable_by_id(const CodegenModule& module, VariableId id) {
  return find_in(module.variables, id, Kind::VariableNotFound, [](VariableId v) { return debug_id_text(v); });
}

CompileResult<ModuleFunction*> function_by_id(CodegenModule& module, FunctionId id) { return function_at(module, id); }
CompileResult<const ModuleFunction*> function_by_id(const CodegenModule& module, FunctionId id) {
  return function_at(module, id);
}

std::uint64_t count_class_functions(const std::vector<ModuleFunction>& functions, std::string_view class_name) {
  return static_cast<std::uint64_t>(std::ranges::count_if(
      functions, [&](const ModuleFunction& f) { return f.class_name == class_name; }));
}

CompileResult<FunctionSignature> function_signature(const CodegenModule& module, FunctionId id) {
  auto function = function_by_id(module, id);
  if (!function) return std::unexpected(function.error());
  const ModuleFunction& f = **function;
  return FunctionSignature{f.name, named_types(module, f.args), named_types(module, f.returns)};
}

CompileResult<bool> is_return_variable(const CodegenModule& module, FunctionId id, const Variable& variable) {
  auto function = function_by_id(module, id);
  if (!function) return std::unexpected(function.error());
  return std::ranges::find((*function)->returns, variable_id(variable)) != (*function)->returns.end();
}

CodegenType element_type(const Variable& variable) { return datatype_at_level(variable, 1); }

CodegenType datatype_at_level(const Variable& variable, std::uint64_t level) {
  CodegenType type = variable_datatype(variable);
  if (level == 0 || !(type.is(TypeKind::Map) || type.is(TypeKind::Array))) return type;
  const TypeKind kind = type.kind();
  const auto step = [kind](const CodegenType& t) -> const CodegenType& {
    return kind == TypeKind::Map ? t.value_type() : t.element_type();
  };
  for (;; --level) {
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
  while (t->is(TypeKind::Map) || t->is(TypeKind::Array)) {
    t = t->is(TypeKind::Map) ? &t->value_type() : &t->element_type();
  }
  if (t->is(TypeKind::Class)) return t->class_name();
  return std::nullopt;
}

}  // namespace codegen
