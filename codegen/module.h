#pragma once
// The record of one module while it is compiled, and the operations that
// put entries into it. An id is its entry's position in its table, so a
// fresh module numbers every kind from 0 again, and it is an ordinary value
// that moves.
//
//   CodegenModule m = create_module("token");
//   const VariableId x = add_variable(m, "x", default_value(CodegenType(TypeKind::U64)));
//   const RegisterId r = create_register(m, CodegenType(TypeKind::U64), x);
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "codegen/block.h"
#include "codegen/class.h"
#include "codegen/compiled_module.h"
#include "codegen/constant_table.h"
#include "codegen/function.h"
#include "codegen/ids.h"
#include "codegen/outline.h"
#include "codegen/register.h"
#include "codegen/types.h"
#include "codegen/value_store.h"
#include "codegen/values.h"
#include "codegen/variable.h"
#include "diagnostics/errors.h"

namespace codegen {

using BlockTable = ValueStore<BlockId, Block>;
using VariableTable = ValueStore<VariableId, Variable>;
using ClassTable = ValueStore<ClassId, Class>;

struct CodegenModule {
  std::string name{};
  // The persistent state fields in declaration order; the position is the
  // field's slot.
  std::vector<VariableId> state_variables{};
  // The position is the constant index.
  ConstantTable constants{};
  // The position is the typedef index.
  std::vector<TypedefEntry> typedefs{};
  BlockTable blocks{};
  // The registers of every function; a FunctionBuilder reads it through a
  // pointer, and registers made while one lives are seen through it.
  RegisterTable registers{};
  // By variable id, the register bound to it (at most one), kept in step
  // with the registers' `var`: change a binding only through the
  // operations below, never by writing `var` directly.
  std::vector<std::optional<RegisterId>> bound_registers{};
  // Every variable as it is bound to a register, in order: closing a block
  // reads the bindings made while it was open, not every visible variable.
  std::vector<VariableId> bindings_made{};
  // By register id, whether the register's value is held by it alone
  // (mark_unshared): binding it to a variable needs no copy that stays.
  std::vector<bool> unshared_registers{};
  VariableTable variables{};
  // The position is the FunctionId.
  std::vector<ModuleFunction> functions{};
  // Where create_function put each class text and name in `functions`.
  FunctionIndex function_index{};
  // The number of labels made: the next label's id.
  std::uint64_t labels = 0;
  ClassTable classes{};
  // The top-level definitions as written, recorded once by the front end.
  ModuleOutline outline{};
};

// An empty module: every table empty, so every kind of id starts at 0.
CodegenModule create_module(std::string name);

// A register with no VM number and no constant.
RegisterId create_register(CodegenModule& module, const CodegenType& ty, std::optional<VariableId> var);
// As create_register, without the trace line.
RegisterId new_register(CodegenModule& module, const CodegenType& ty, std::optional<VariableId> var);
namespace detail {
[[noreturn]] void binding_lost(VariableId variable, RegisterId id);
}  // namespace detail

// The register bound to a variable, if any; no scan of the table. A
// binding changed behind the module's back is a bug and aborts.
// Inline: block openings and closings ask it for every visible variable.
inline std::optional<RegisterId> bound_register(const CodegenModule& module, VariableId variable) {
  const auto& index = module.bound_registers;
  if (variable.value() >= index.size() || !index[variable.value()]) return std::nullopt;
  const RegisterId id = *index[variable.value()];
  const Register* reg = module.registers.find(id);
  if (reg == nullptr || reg->var != variable) [[unlikely]] detail::binding_lost(variable, id);
  return id;
}
// Binds a register to a variable, or with none unbinds it; the variable's
// earlier register, if another, loses its binding.
void set_register_variable(CodegenModule& module, RegisterId id, std::optional<VariableId> var);
// A register of the table for change.
Register& module_register_by_id(CodegenModule& module, RegisterId id);

// Gives a variable the next variable id and takes it in, without a trace.
VariableId insert_variable(CodegenModule& module, Variable variable);
// A named variable; no search for an existing one of the same name.
VariableId add_variable(CodegenModule& module, std::string name, std::optional<VariableValue> value);
// A variable named "_temp_" and its own id.
VariableId add_temporary_variable(CodegenModule& module, std::optional<VariableValue> value);

// DuplicateName "class <name> defined twice" when the name is taken.
CompileResult<ClassId> add_class(CodegenModule& module, std::string name);
// Appends (name, code) to the class's methods.
void add_class_method(CodegenModule& module, ClassId id, std::string name, std::uint8_t code);

LabelId create_label(CodegenModule& module);
// A block without parent, labels or names, with the given saved registers.
BlockId new_block(BlockTable& blocks, std::vector<RegisterId> saved_registers);

namespace detail {
[[noreturn]] void no_function_to_build(const CodegenModule& module, FunctionId id);
}  // namespace detail

// The builder of a function; an id past the end is a bug and aborts.
// Inline: every emission step makes one.
inline FunctionBuilder function_builder(CodegenModule& module, FunctionId id) {
  if (id.value() >= module.functions.size()) [[unlikely]] detail::no_function_to_build(module, id);
  return FunctionBuilder(module.functions[id.value()], module.registers);
}
// 0, 1, ..., n-1.
std::vector<FunctionId> function_indices(const CodegenModule& module);

}  // namespace codegen
