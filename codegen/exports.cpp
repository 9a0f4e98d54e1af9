/*
 * Copies a code generator's module into lookup tables: dependency lists per function, typedefs and
 * classes by key, and the classes that fields and state variables lead to. The per-function tables
 * share one walk over the function list and differ only in the picker that chooses each list.
 * Wherever a type has to become a class id, class_id_led_to resolves it by name, so the module's
 * classes must be declared before those exports run. The module is only read, so the exports need
 * no order among themselves.
 */
#include "codegen/exports.h"

#include <fmt/format.h>

#include "codegen/dependencies.h"
#include "codegen/lookup.h"
#include "codegen/variable.h"
#include "support/invariant.h"

namespace codegen {
namespace {

template <class T, class Pick>
PathTable<T> per_function(const CodegenModule& module, Pick pick) {
  // The picker runs while this loop does, so its lambda may capture locals of the calling export
  // by reference.
  PathTable<T> table;
  table.reserve(module.functions.size());
  for (const ModuleFunction& f : module.functions) table.emplace(function_path(f), pick(f));
  return table;
}

// The id of the class a type leads to; a class the module lacks is a bug of
// the declaration pass.
std::optional<ClassId> class_id_led_to(const CodegenModule& module, const CodegenType& type) {
  // A type that leads to no class gives nullopt, which the callers skip.
  const auto name = class_led_to(type);
  if (!name) return std::nullopt;
  auto cls = class_by_name(module, *name);
  if (!cls) support::Abort(fmt::format("export: a type names class {}, which the module lacks", *name));
  return (*cls)->id;
}

}  // namespace

PathTable<std::uint64_t> export_constant_deps(const CodegenModule& module, std::uint64_t base) {
  return per_function<std::uint64_t>(module, [base](const ModuleFunction& f) {
    std::vector<std::uint64_t> out = f.constants;
    // Shifts the copy, not the module's own list: with base 10, constants 0 and 3 are exported as
    // 10 and 13.
    for (auto& index : out) index += base;
    return out;
  });
}

PathTable<std::uint8_t> export_state_deps(const CodegenModule& module) {
  return per_function<std::uint8_t>(module, [](const ModuleFunction& f) { return f.states; });
}

PathTable<std::uint64_t> export_typedef_deps(const CodegenModule& module) {
  return per_function<std::uint64_t>(module, [](const ModuleFunction& f) { return f.typedefs; });
}

PathTable<ClassId> export_class_deps(const CodegenModule& module) {
  // The lab reads a routine's accepts and returns, and so needs the classes
  // they name loaded first, also when the body never touches them.
  return per_function<ClassId>(module, [&](const ModuleFunction& f) {
    // The body's classes keep their places at the front; those of the arguments follow, then those
    // of the returns.
    std::vector<ClassId> out = f.classes;
    for (const std::vector<VariableId>* signature : {&f.args, &f.returns}) {
      for (VariableId id : *signature) {
        if (auto cls = class_id_led_to(module, variable_datatype(variable_by_id(module, id)))) append_once(out, *cls);
      }
    }
    return out;
  });
}

PathTable<FunctionId> export_function_deps(const CodegenModule& module) {
  return per_function<FunctionId>(module, [](const ModuleFunction& f) { return f.functions; });
}

std::map<std::uint64_t, TypedefEntry> export_typedef_table(const CodegenModule& module, std::uint64_t base) {
  std::map<std::uint64_t, TypedefEntry> out;
  // With base 5 the first typedef gets key 5 and the third key 7.
  for (std::uint64_t i = 0; i < module.typedefs.size(); ++i) out.emplace(i + base, module.typedefs[i]);
  return out;
}

std::map<ClassId, ClassExport> export_class_table(const CodegenModule& module) {
  std::map<ClassId, ClassExport> out;
  for (const Class& cls : module.classes) {
    ClassExport e{cls.id, cls.name, {}, cls.methods};
    e.fields.reserve(cls.fields.size());
    for (const Field& field : cls.fields) e.fields.emplace_back(field.name, field.ty.text());
    // The key is read from cls, not from e, which is moved from in the same call.
    out.emplace(cls.id, std::move(e));
  }
  return out;
}

std::unordered_map<std::string, std::vector<ClassId>> export_class_field_deps(const CodegenModule& module) {
  std::unordered_map<std::string, std::vector<ClassId>> out;
  for (const Class& cls : module.classes) {
    std::vector<ClassId> deps;
    for (const Field& field : cls.fields) {
      // Two fields leading to the same class give two entries; nothing is merged here.
      if (auto dep = class_id_led_to(module, field.ty)) deps.push_back(*dep);
    }
    // A class without such fields gets no entry, so a reader must take a missing name as no
    // dependencies.
    if (!deps.empty()) out.emplace(cls.name, std::move(deps));
  }
  return out;
}

std::vector<ClassId> export_state_class_deps(const CodegenModule& module) {
  std::vector<ClassId> out;
  for (VariableId id : module.state_variables) {
    if (auto dep = class_id_led_to(module, variable_datatype(variable_by_id(module, id)))) out.push_back(*dep);
  }
  return out;
}

}  // namespace codegen
