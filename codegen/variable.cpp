/*
 * Builds variables outside the module and reads the two optional parts of one: a missing id
 * aborts, while a missing value is a normal state with a type of its own.
 */
#include "codegen/variable.h"

#include <utility>

#include "support/invariant.h"

namespace codegen {

void debug_fmt(diagnostics::debug::Writer& w, const Variable& variable) {
  w.record("Variable").field("id", variable.id).field("name", variable.name).field("value", variable.value);
}

Variable new_variable(std::string name, std::optional<VariableValue> value) {
  return Variable{std::nullopt, std::move(name), std::move(value)};
}

VariableId variable_id(const Variable& variable) {
  if (!variable.id) support::Abort("variable '" + variable.name + "' has no id: it is not in the module");
  return *variable.id;
}

CodegenType variable_datatype(const Variable& variable) {
  // A default CodegenType is Null, the type a default VariableValue also carries.
  return variable.value ? value_datatype(*variable.value) : CodegenType();
}

}  // namespace codegen
