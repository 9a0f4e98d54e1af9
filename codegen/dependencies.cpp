/*
 * Records what a function refers to, such as states, classes, callees, constants and typedefs, in
 * lists kept on the ModuleFunction. Constants also have a flag per table position, which replaces
 * a search of the list; both must change together.
 */
#include "codegen/dependencies.h"

#include "codegen/lookup.h"

namespace codegen {

std::string function_name(const CodegenModule& module, FunctionId id) {
  return function_path(function_by_id(module, id));
}

void push_block(ModuleFunction& function, BlockId block) { function.block_stack.push_back(block); }

void add_state_dependency(ModuleFunction& function, std::uint8_t state) { append_once(function.states, state); }

void add_class_dependency(ModuleFunction& function, ClassId cls) { append_once(function.classes, cls); }

void add_function_dependency(ModuleFunction& function, FunctionId callee) { append_once(function.functions, callee); }

void add_constant_dependency(ModuleFunction& function, std::uint64_t constant) {
  // The flags grow on demand: constant 7 needs at least eight of them, and the new ones start
  // false.
  if (constant >= function.constant_listed.size()) function.constant_listed.resize(constant + 1);
  if (function.constant_listed[constant]) return;
  function.constant_listed[constant] = true;
  function.constants.push_back(constant);
}

// Cuts the list back to its first `from` entries and returns the rest in order: {4, 7, 2} with
// from 1 returns {7, 2} and leaves {4}.
std::vector<std::uint64_t> take_constant_dependencies(ModuleFunction& function, std::size_t from) {
  std::vector<std::uint64_t> taken;
  if (from >= function.constants.size()) return taken;
  taken.assign(function.constants.begin() + static_cast<std::ptrdiff_t>(from), function.constants.end());
  function.constants.resize(from);
  // Without this reset, a taken constant would still count as listed and could not be added again.
  for (const std::uint64_t constant : taken) function.constant_listed[constant] = false;
  return taken;
}

void add_typedef_dependency(ModuleFunction& function, TypedefId typedef_id) {
  append_once(function.typedefs, typedef_id.value());
}

std::vector<std::uint8_t> state_dependencies(const ModuleFunction& function) { return function.states; }

}  // namespace codegen
