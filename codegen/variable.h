#pragma once
// A variable of the module: a state field, an argument, a return value, a
// local or a temporary. Its value is the zero value of its declared type;
// without one its type is Null.
//
//   Variable v = new_variable("x", default_value(CodegenType(TypeKind::U64)));
//   // no id until the module's variables table takes it in
#include <optional>
#include <string>

#include "codegen/ids.h"
#include "codegen/types.h"
#include "codegen/values.h"
#include "diagnostics/debug_text.h"

namespace codegen {

struct Variable {
  std::optional<VariableId> id;
  // A temporary is "_temp_" and its own id.
  std::string name;
  std::optional<VariableValue> value;

  friend bool operator==(const Variable&, const Variable&) = default;
};

// `Variable { id: Some(VariableId(1)), name: "x", value: Some(U64(0)) }`.
void debug_fmt(diagnostics::debug::Writer& w, const Variable& variable);

// A free-standing variable: it gets its id when inserted.
Variable new_variable(std::string name, std::optional<VariableValue> value);

// The id of a variable taken from the module; a free-standing one has none,
// and asking it is a bug that aborts.
VariableId variable_id(const Variable& variable);

// Null without a value, else the type the value stands for.
CodegenType variable_datatype(const Variable& variable);

}  // namespace codegen
