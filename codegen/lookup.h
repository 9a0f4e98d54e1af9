#pragma once
// Finding the entries of a module: by id in its tables, by name among the
// classes, by position among the functions; and the answers derived from
// them. A name from the source that names nothing is a CompileError; an id
// is the compiler's own, so its lookup cannot fail. No lookup changes the
// module.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codegen/module.h"
#include "parser/ast_expr.h"

namespace codegen {

// The entry of an id the module made itself: one it never made is a bug of
// the compiler and aborts, naming the id. Registers are found alike in the
// module's table and a FunctionBuilder's.
// Inline: the compiler looks ids up at nearly every step.
inline Block& block_by_id(CodegenModule& module, BlockId id) { return module.blocks.get(id); }
inline const Block& block_by_id(const CodegenModule& module, BlockId id) { return module.blocks.get(id); }
inline Class& class_by_id(CodegenModule& module, ClassId id) { return module.classes.get(id); }
inline const Class& class_by_id(const CodegenModule& module, ClassId id) { return module.classes.get(id); }
inline const Register& register_by_id(const RegisterTable& registers, RegisterId id) {
  return registers.get(id);
}
inline Register& register_by_id(RegisterTable& registers, RegisterId id) { return registers.get(id); }
inline Variable& variable_by_id(CodegenModule& module, VariableId id) { return module.variables.get(id); }
inline const Variable& variable_by_id(const CodegenModule& module, VariableId id) { return module.variables.get(id); }

namespace detail {
[[noreturn]] void function_never_made(FunctionId id, std::size_t count);
}  // namespace detail

inline ModuleFunction& function_by_id(CodegenModule& module, FunctionId id) {
  if (id.value() >= module.functions.size()) [[unlikely]] detail::function_never_made(id, module.functions.size());
  return module.functions[id.value()];
}
inline const ModuleFunction& function_by_id(const CodegenModule& module, FunctionId id) {
  if (id.value() >= module.functions.size()) [[unlikely]] detail::function_never_made(id, module.functions.size());
  return module.functions[id.value()];
}

// ClassError "class not found <name>": a name from the source.
CompileResult<Class*> class_by_name(CodegenModule& module, std::string_view name);
CompileResult<const Class*> class_by_name(const CodegenModule& module, std::string_view name);
// The class of that name, else null: asking whether a name is a class makes
// no error.
const Class* find_class(const CodegenModule& module, std::string_view name);

// How many functions have this class text ("/" counts the module-level ones).
std::uint64_t count_class_functions(const std::vector<ModuleFunction>& functions, std::string_view class_name);

FunctionSignature function_signature(const CodegenModule& module, FunctionId id);
// Whether the variable (which must carry its id) is one of the function's
// returns.
bool is_return_variable(const CodegenModule& module, FunctionId id, const Variable& variable);

// The type one subscript deep: a map's value type, an array's element type,
// else the variable's own type (Null without a value).
CodegenType element_type(const Variable& variable);
// The type `level` subscripts deep: level 0 is the variable's own type; each
// level steps into a map's value type or an array's element type while the
// next step is of the same kind, then stays there.
CodegenType datatype_at_level(const Variable& variable, std::uint64_t level);

// The variable an assignment or call target writes: a Name's text, a
// Subscript's map name; else InvalidTarget with the expression's name.
CompileResult<std::string> target_variable_name(const parser::ExprKind& target);
// The number of subscripts: a Name 0, a Subscript its index count.
CompileResult<std::uint64_t> target_index_count(const parser::ExprKind& target);

// The class a type leads to: stepping through map value types and array
// element types as far as they go, the Class type reached, if any.
std::optional<std::string> class_led_to(const CodegenType& type);

}  // namespace codegen
