#pragma once
// What a function's body depends on, recorded while it is compiled: each
// list keeps its first-insertion order and holds a value once. The lists
// become the dependency lists of the function's manifest element.
//
//   add_state_dependency(f, 0);
//   add_state_dependency(f, 0);
//   state_dependencies(f);        // [0]
//   function_name(m, FunctionId(0));   // "//main"
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "codegen/module.h"

namespace codegen {

// Appends a value unless the list holds it already.
template <class T>
void append_once(std::vector<T>& list, const T& value) {
  if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(value);
}

// The full path of a function: "//main", "Token/get".
std::string function_name(const CodegenModule& module, FunctionId id);

// Makes a block the function's current one.
void push_block(ModuleFunction& function, BlockId block);

// State element numbers: 0 is the persistent state.
void add_state_dependency(ModuleFunction& function, std::uint8_t state);
void add_class_dependency(ModuleFunction& function, ClassId cls);
void add_function_dependency(ModuleFunction& function, FunctionId callee);
// Indexes into the module's constant and typedef tables.
void add_constant_dependency(ModuleFunction& function, std::uint64_t constant);
void add_typedef_dependency(ModuleFunction& function, TypedefId typedef_id);
// The constant dependencies from position `from` of the list on, taken out
// of it, so that they can be added again after others.
std::vector<std::uint64_t> take_constant_dependencies(ModuleFunction& function, std::size_t from);

std::vector<std::uint8_t> state_dependencies(const ModuleFunction& function);

}  // namespace codegen
