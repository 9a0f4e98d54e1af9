#include "codegen/variable_registers.h"

#include <vector>

#include "codegen/lookup.h"
#include "codegen/module_variables.h"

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

std::optional<Symbol> return_variable_position(const CodegenModule& module, FunctionId function,
                                               VariableId variable) {
  auto f = function_by_id(module, function);
  if (!f) return std::nullopt;
  return position_in(module, (*f)->returns, variable);
}

}  // namespace codegen
