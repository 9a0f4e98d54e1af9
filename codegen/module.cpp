#include "codegen/module.h"

#include <string>
#include <utility>

#include <fmt/format.h>

#include "codegen/debug_layout.h"
#include "codegen/log_targets.h"
#include "codegen/lookup.h"
#include "support/invariant.h"

namespace codegen {
namespace {

// Moves a register's binding, keeping the index in step: the register's
// former variable loses it, and so does the new variable's former register.
void rebind(CodegenModule& module, Register& reg, std::optional<VariableId> var) {
  auto& index = module.bound_registers;
  if (reg.var && reg.var->value() < index.size() && index[reg.var->value()] == reg.id) {
    index[reg.var->value()].reset();
  }
  if (var) {
    if (var->value() >= index.size()) index.resize(var->value() + 1);
    std::optional<RegisterId>& slot = index[var->value()];
    if (slot && *slot != reg.id) {
      if (Register* former = module.registers.find(*slot)) former->var.reset();
    }
    slot = reg.id;
    module.bindings_made.push_back(*var);
  }
  reg.var = var;
}

// Out of line: the trace is off in nearly every run, and its formatting
// would otherwise weigh on every register made.
[[gnu::cold, gnu::noinline]] void trace_created(RegisterId id, const CodegenType& ty, std::optional<VariableId> var) {
  module_log().Trace(
      [&] { return fmt::format("Created register {}, type {}, var {}", id, ty.text(), multiline_debug(var)); });
}

// The one step both ways of making a register share.
inline RegisterId make_register(CodegenModule& module, const CodegenType& ty, std::optional<VariableId> var) {
  RegisterTable& table = module.registers;
  const RegisterId id = table.emplace(table.next_id(), ty, std::nullopt, std::nullopt);
  // A fresh register is bound to nothing: only a binding touches the index.
  if (var) rebind(module, table.get(id), var);
  return id;
}

}  // namespace

CodegenModule create_module(std::string name) { return CodegenModule{.name = std::move(name)}; }

RegisterId new_register(CodegenModule& module, const CodegenType& ty, std::optional<VariableId> var) {
  return make_register(module, ty, var);
}

RegisterId create_register(CodegenModule& module, const CodegenType& ty, std::optional<VariableId> var) {
  const RegisterId id = make_register(module, ty, var);
  if (module_log().Enabled(support::logging::Level::Trace)) trace_created(id, ty, var);
  return id;
}

namespace detail {
void binding_lost(VariableId variable, RegisterId id) {
  support::Abort(
      fmt::format("variable {} lost its register {} behind the module: bind through "
                  "set_register_variable",
                  variable, id));
}
}  // namespace detail

void set_register_variable(CodegenModule& module, RegisterId id, std::optional<VariableId> var) {
  rebind(module, module.registers.get(id), var);
}

Register& module_register_by_id(CodegenModule& module, RegisterId id) { return module.registers.get(id); }

VariableId insert_variable(CodegenModule& module, Variable variable) {
  variable.id = module.variables.next_id();
  return module.variables.emplace(std::move(variable));
}

VariableId add_variable(CodegenModule& module, std::string name, std::optional<VariableValue> value) {
  // Made in its place from its parts: a variable is not moved on its way in.
  const VariableId id = module.variables.emplace(module.variables.next_id(), std::move(name), std::move(value));
  module_log().Trace([&] {
    const Variable& v = module.variables.get(id);
    return fmt::format("Created variable {}:{}, value {}", id, v.name, multiline_debug(v.value));
  });
  return id;
}

VariableId add_temporary_variable(CodegenModule& module, std::optional<VariableValue> value) {
  // The name carries the id, so the id is drawn first. Plain appends: a
  // format string's handling cost more than the rest of making a temporary.
  const VariableId next = module.variables.next_id();
  const VariableId id = module.variables.emplace(next, "_temp_" + std::to_string(next.value()), std::move(value));
  const Variable& v = module.variables.get(id);
  module_log().Trace(
      [&] { return fmt::format("Created temporary variable {}:{}, value {}", id, v.name, multiline_debug(v.value)); });
  return id;
}

CompileResult<ClassId> add_class(CodegenModule& module, std::string name) {
  if (find_class(module, name) != nullptr) {
    return std::unexpected(CompileError(CompileError::Kind::DuplicateName, fmt::format("class {} defined twice", name)));
  }
  return module.classes.add(Class{module.classes.next_id(), std::move(name), {}, {}});
}

void add_class_method(CodegenModule& module, ClassId id, std::string name, std::uint8_t code) {
  module.classes.get(id).methods.emplace_back(std::move(name), code);
}

LabelId create_label(CodegenModule& module) {
  return LabelId(module.labels++);
}

BlockId new_block(BlockTable& blocks, std::vector<RegisterId> saved_registers) {
  // Made in its place: a block is big enough that moving one in shows.
  const BlockId id = blocks.emplace();
  Block& block = blocks.get(id);
  block.saved_registers = std::move(saved_registers);
  block.id = id;
  return id;
}

namespace detail {
void no_function_to_build(const CodegenModule& module, FunctionId id) {
  support::Abort(fmt::format("function_builder: no function {} in module {}", id, module.name));
}
}  // namespace detail

std::vector<FunctionId> function_indices(const CodegenModule& module) {
  std::vector<FunctionId> ids;
  ids.reserve(module.functions.size());
  for (std::uint64_t i = 0; i < module.functions.size(); ++i) ids.emplace_back(i);
  return ids;
}

}  // namespace codegen
