/*
 * Looks a type's text up in the module's typedef table, appends an entry when the text is new, and
 * records the resulting id with the asking function in both cases.
 */
#include "codegen/typedefs.h"

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "codegen/dependencies.h"
#include "codegen/lookup.h"
#include "support/invariant.h"

namespace codegen {

bool is_container_type(const CodegenType& type) {
  switch (type.kind()) {
    case TypeKind::Participant:
    case TypeKind::Logic:
    case TypeKind::Environment:
    case TypeKind::Interaction:
    case TypeKind::Map:
    case TypeKind::Array: return true;
    default: return false;
  }
}

TypedefId typedef_index(CodegenModule& module, const CodegenType& type, std::optional<FunctionId> function) {
  std::string text = type.text();
  auto& table = module.typedefs;
  auto found = std::find_if(table.begin(), table.end(), [&](const TypedefEntry& e) { return e.text == text; });
  // Taken before the push_back, which may invalidate found. For a new text it is the old table
  // size, the position the entry is about to get: with two entries, a third text gets id 2.
  const TypedefId id(static_cast<std::uint64_t>(found - table.begin()));
  if (found == table.end()) {
    std::vector<ClassId> classes;
    if (auto name = class_led_to(type)) {
      auto cls = class_by_name(module, *name);
      if (!cls) support::Abort(fmt::format("typedef {} names class {}, which the module does not have", text, *name));
      classes.push_back((*cls)->id);
    }
    table.push_back(TypedefEntry{std::move(text), std::move(classes)});
  }
  if (function) add_typedef_dependency(function_by_id(module, *function), id);
  return id;
}

}  // namespace codegen
