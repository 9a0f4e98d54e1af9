#include "codegen/variable_registers.h"

#include <algorithm>
#include <vector>

#include "codegen/emit.h"
#include "codegen/log_targets.h"
#include "codegen/lookup.h"
#include "codegen/module_variables.h"
#include "codegen/typedefs.h"

namespace codegen {
namespace {

std::optional<Symbol> position_in(const CodegenModule& module, const std::vector<VariableId>& list,
                                  VariableId variable) {
  for (std::uint64_t i = 0; i < list.size(); ++i) {
    const Variable* v = module.variables.find(list[i]);
    if (v == nullptr) return std::nullopt;
    if (v->id == variable) return Symbol::address(i);
  }
  return std::nullopt;
}

}  // namespace

CompileResult<const Variable*> find_variable(const CodegenModule& module, FunctionId function, std::string_view name) {
  auto f = function_by_id(module, function);
  if (!f) return std::unexpected(f.error());
  return find_variable_in_blocks(module, **f, name);
}

std::optional<Symbol> argument_variable_position(const CodegenModule& module, FunctionId function,
                                                 VariableId variable) {
  auto f = function_by_id(module, function);
  if (!f) return std::nullopt;
  return position_in(module, (*f)->args, variable);
}

std::optional<Symbol> return_variable_position(const CodegenModule& module, FunctionId function, VariableId variable) {
  auto f = function_by_id(module, function);
  if (!f) return std::nullopt;
  return position_in(module, (*f)->returns, variable);
}

CompileResult<RegisterId> variable_register(CodegenModule& module, FunctionId function, VariableId variable) {
  auto v = variable_by_id(module, variable);
  if (!v) return std::unexpected(v.error());
  const CodegenType type = variable_datatype(**v);
  if (auto bound = bound_register(module, variable)) return *bound;

  const RegisterId reg = new_register(module, type, variable);
  auto f = function_by_id(module, function);
  if (!f) return std::unexpected(f.error());
  const auto& returns = (*f)->returns;
  const bool is_return = std::find(returns.begin(), returns.end(), variable) != returns.end();
  if (is_return && (type.is(TypeKind::Map) || type.is(TypeKind::Array))) {
    const RegisterId pointer = new_register(module, CodegenType(TypeKind::Ptr), std::nullopt);
    if (auto made = make_empty_container(module, function, reg, pointer, type); !made) {
      return std::unexpected(made.error());
    }
  }
  module_log().Trace([&] { return fmt::format("Created new register {} to use variable {}", reg, variable); });
  if (auto position = argument_variable_position(module, function, variable)) {
    FunctionBuilder builder = function_builder(module, function);
    emit_obtain(builder, reg, *position);
  }
  return reg;
}

CompileResult<void> make_return_containers(CodegenModule& module, FunctionId function) {
  auto f = function_by_id(module, function);
  if (!f) return std::unexpected(f.error());
  const std::vector<VariableId> returns = (*f)->returns;
  for (VariableId variable : returns) {
    auto v = variable_by_id(module, variable);
    if (!v) return std::unexpected(v.error());
    const CodegenType type = variable_datatype(**v);
    if (!type.is(TypeKind::Map) && !type.is(TypeKind::Array)) continue;
    if (auto reg = variable_register(module, function, variable); !reg) return std::unexpected(reg.error());
  }
  return {};
}

CompileResult<void> make_empty_container(CodegenModule& module, FunctionId function, RegisterId target,
                                         RegisterId pointer, const CodegenType& type) {
  auto typedef_id = typedef_index(module, type, function);
  if (!typedef_id) return std::unexpected(typedef_id.error());
  FunctionBuilder builder = function_builder(module, function);
  emit_make_typedef(builder, target, pointer, *typedef_id);
  return {};
}

}  // namespace codegen
