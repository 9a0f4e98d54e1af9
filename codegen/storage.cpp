/*
 * Declares the module's state fields and emits the loads and stores that reach them.
 * module.state_variables holds the field ids in declaration order, and a field's index there is
 * its slot, so declaring appends and the code here never reorders or removes. Loads and stores
 * share one path: the name gives the id, the id gives the slot, then the function gets its state
 * dependency and the instruction.
 */
#include "codegen/storage.h"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "codegen/dependencies.h"
#include "codegen/emit.h"
#include "codegen/lookup.h"
#include "codegen/module_variables.h"
#include "codegen/typedefs.h"
#include "support/invariant.h"

namespace codegen {
namespace {

using Kind = CompileError::Kind;

using SlotEmitter = void (*)(const FunctionBuilder&, RegisterId, const StorageSlot&);

// The slot is resolved first, so an unknown name or a slot out of range returns before the
// function gains a dependency or an instruction.
CompileResult<void> access_state(CodegenModule& module, FunctionId function, std::string_view name, RegisterId reg,
                                 SlotEmitter emit) {
  auto slot = storage_slot(module, name);
  if (!slot) return std::unexpected(slot.error());
  add_state_dependency(function_by_id(module, function), 0);
  emit(function_builder(module, function), reg, *slot);
  return {};
}

}  // namespace

CompileResult<VariableId> find_storage_slot(const CodegenModule& module, std::string_view name) {
  for (VariableId id : module.state_variables) {
    const Variable* variable = module.variables.find(id);
    // An id listed as state but absent from the variables is a broken module, not a mistake in the
    // source, hence the abort instead of an error result.
    if (variable == nullptr) support::Abort(fmt::format("state field {} is not among the variables", id));
    if (variable->name == name) return id;
  }
  return std::unexpected(CompileError(Kind::VariableNotFound, std::string(name)));
}

CompileResult<VariableId> create_storage_variable(CodegenModule& module, std::string name,
                                                  const parser::TypeExpr& type) {
  auto id = declare_storage_variable(module, std::move(name), type);
  if (id) enter_storage_typedef(module, *id);
  return id;
}

CompileResult<VariableId> declare_storage_variable(CodegenModule& module, std::string name,
                                                   const parser::TypeExpr& type) {
  // The checks and create_variable come before the insert, so a field refused by them takes no
  // slot and later fields keep their positions.
  if (find_storage_slot(module, name)) return std::unexpected(CompileError(Kind::DuplicateName, std::move(name)));
  if (auto ok = check_declared_type(name, type); !ok) return std::unexpected(ok.error());
  auto variable = create_variable(module, std::move(name), type);
  if (!variable) return std::unexpected(variable.error());
  const VariableId id = insert_variable(module, std::move(*variable));
  module.state_variables.push_back(id);
  return id;
}

void enter_storage_typedef(CodegenModule& module, VariableId field) {
  const CodegenType type = variable_datatype(variable_by_id(module, field));
  if (is_container_type(type)) typedef_index(module, type, std::nullopt);
}

CompileResult<StorageSlot> storage_slot(const CodegenModule& module, std::string_view name) {
  auto id = find_storage_slot(module, name);
  if (!id) return std::unexpected(id.error());
  const auto& fields = module.state_variables;
  // The id was just taken from this same list, so the search cannot run off its end.
  const auto position = static_cast<std::uint64_t>(std::find(fields.begin(), fields.end(), *id) - fields.begin());
  // Position 255, the 256th field, is the last that fits; without this check the cast would turn
  // 256 into slot 0.
  if (position > 255) {
    return std::unexpected(
        CompileError(Kind::CompilerError, fmt::format("state slot {} does not fit in one byte", position)));
  }
  return StorageSlot{static_cast<std::uint8_t>(position)};
}

CompileResult<void> load_state_variable(CodegenModule& module, FunctionId function, std::string_view name,
                                        RegisterId target) {
  // The lambda captures nothing, which lets it convert to the plain function pointer SlotEmitter.
  return access_state(module, function, name, target, [](const FunctionBuilder& b, RegisterId r, const StorageSlot& s) {
    emit<InstructionKind::Load>(b, r, s);
  });
}

CompileResult<void> store_state_variable(CodegenModule& module, FunctionId function, std::string_view name,
                                         RegisterId source) {
  return access_state(module, function, name, source, [](const FunctionBuilder& b, RegisterId r, const StorageSlot& s) {
    emit<InstructionKind::Store>(b, r, s);
  });
}

}  // namespace codegen
