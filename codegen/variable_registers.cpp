/*
 * Binds a function's variables to registers on demand and answers where they stand among its
 * arguments and returns. variable_register is the centre: it hands back the bound register, or
 * makes one and emits the code that fills it. All state lives in the module, so what one call
 * binds the next call finds there.
 */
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

std::optional<Symbol> position_in(const std::vector<VariableId>& list, VariableId variable) {
  // The index in list order becomes the address: in the list {7, 9} variable 9 gives Address(1).
  const auto at = std::ranges::find(list, variable);
  if (at == list.end()) return std::nullopt;
  return Symbol::address(static_cast<std::uint64_t>(at - list.begin()));
}

}  // namespace

CompileResult<const Variable*> find_variable(const CodegenModule& module, FunctionId function, std::string_view name) {
  return find_variable_in_blocks(module, function_by_id(module, function), name);
}

bool is_variable_name(const CodegenModule& module, FunctionId function, std::string_view name) {
  return visible_variable(module, function_by_id(module, function), name) != nullptr;
}

std::optional<Symbol> argument_variable_position(const CodegenModule& module, FunctionId function,
                                                 VariableId variable) {
  return position_in(function_by_id(module, function).args, variable);
}

std::optional<Symbol> return_variable_position(const CodegenModule& module, FunctionId function, VariableId variable) {
  return position_in(function_by_id(module, function).returns, variable);
}

RegisterId variable_register(CodegenModule& module, FunctionId function, VariableId variable) {
  // Tested before anything is emitted, so the Obtain or the empty container below is appended once
  // per binding and not at every use.
  if (auto bound = bound_register(module, variable)) return *bound;
  const CodegenType type = variable_datatype(variable_by_id(module, variable));

  const RegisterId reg = new_register(module, type, variable);
  const auto& returns = function_by_id(module, function).returns;
  const bool is_return = std::find(returns.begin(), returns.end(), variable) != returns.end();
  if (is_return && (type.is(TypeKind::Map) || type.is(TypeKind::Array))) {
    // The pointer register is tied to no variable; it only carries the typedef pointer into the
    // Make.
    const RegisterId pointer = new_register(module, CodegenType(TypeKind::Ptr), std::nullopt);
    make_empty_container(module, function, reg, pointer, type);
  }
  module_log().Trace([&] { return fmt::format("Created new register {} to use variable {}", reg, variable); });
  if (auto position = argument_variable_position(module, function, variable)) {
    emit<InstructionKind::Obtain>(function_builder(module, function), reg, *position);
  }
  return reg;
}

void make_return_containers(CodegenModule& module, FunctionId function) {
  // A copy, because variable_register changes the module while the loop runs and a reference into
  // it might not survive that.
  const std::vector<VariableId> returns = function_by_id(module, function).returns;
  for (VariableId variable : returns) {
    const CodegenType type = variable_datatype(variable_by_id(module, variable));
    // Called for its effect alone; a variable that already has a register is left as it is.
    if (type.is(TypeKind::Map) || type.is(TypeKind::Array)) variable_register(module, function, variable);
  }
}

void make_empty_container(CodegenModule& module, FunctionId function, RegisterId target, RegisterId pointer,
                          const CodegenType& type) {
  // The typedef comes first, since the emitted LoadPtr names the type by this index.
  const TypedefId typedef_id = typedef_index(module, type, function);
  emit_make_typedef(function_builder(module, function), target, pointer, typedef_id);
}

}  // namespace codegen
