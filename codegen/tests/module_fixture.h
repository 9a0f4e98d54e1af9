#pragma once
// Builders for tests of the module record: declared types as the parser
// makes them, and short ways to fill a module.
#include <optional>
#include <string>
#include <vector>

#include "codegen/lookup.h"
#include "codegen/module.h"
#include "codegen/module_functions.h"
#include "codegen/tests/fixture.h"
#include "parser/ast_types.h"

namespace codegen::testing {

inline parser::TypeExpr atomic(std::string name) { return parser::type::Atomic{std::move(name)}; }

inline parser::TypeExpr map_of(parser::TypeExpr key, parser::TypeExpr value) {
  parser::type::Map map;
  *map.value_type = std::move(value);
  *map.index_type = std::move(key);
  return map;
}

inline parser::TypeExpr array_of(std::optional<std::uint64_t> size, parser::TypeExpr element) {
  parser::type::Array array;
  array.size = size;
  *array.element = std::move(element);
  return array;
}

// A variable of a type, taken into the module.
inline VariableId var(CodegenModule& m, std::string name, const CodegenType& type) {
  return add_variable(m, std::move(name), default_value(type));
}

// A module-level function (or a method, given a class) that must succeed.
inline FunctionId function(CodegenModule& m, std::string name, std::vector<VariableId> args = {},
                           std::vector<VariableId> returns = {}, std::string class_name = "/") {
  auto id = create_function(m, std::move(name), false, std::move(class_name), std::move(args), std::move(returns),
                            parser::FunctionKind::Local);
  EXPECT_TRUE(id.has_value()) << (id ? "" : message(id.error()));
  return id.value_or(FunctionId());
}

inline const Register& reg(const CodegenModule& m, RegisterId id) { return register_by_id(m.registers, id); }

}  // namespace codegen::testing
