#pragma once
// What a compiled module hands to the manifest builder: each function's code
// and the tables from which the manifest's elements and their dependency
// lists are made. Per-function tables are keyed by path ("//main",
// "Token/get") and have no order: whoever prints one orders it itself. The
// ordered tables iterate by constant index, typedef index and ClassId.
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "codegen/constant_table.h"
#include "codegen/module.h"
#include "support/hostvalue.h"

namespace codegen {

struct ClassExport {
  ClassId id;
  std::string name;
  // (field name, the type's text form), in slot order.
  std::vector<std::pair<std::string, std::string>> fields;
  // (method name, method code), in the class's order.
  std::vector<std::pair<std::string, std::uint8_t>> methods;

  friend bool operator==(const ClassExport&, const ClassExport&) = default;
};

template <class T>
using PathTable = std::unordered_map<std::string, std::vector<T>>;

struct CompiledModule {
  PathTable<std::uint8_t> function_bytecode;
  // One (position, text) per instruction, positions 0, 1, 2, ...
  PathTable<std::pair<std::uint64_t, std::string>> function_assembly;
  PathTable<std::uint64_t> constant_deps;
  PathTable<std::uint8_t> state_deps;
  PathTable<std::uint64_t> typedef_deps;
  PathTable<ClassId> class_deps;
  // Keyed by class name; only classes with a field that leads to a class.
  std::unordered_map<std::string, std::vector<ClassId>> class_field_deps;
  // In state field order, repeats kept.
  std::vector<ClassId> state_class_deps;
  PathTable<FunctionId> function_deps;
  std::map<std::uint64_t, ExportedConstant> constants;
  std::map<std::uint64_t, TypedefEntry> typedefs;
  std::map<ClassId, ClassExport> classes;
};

// Per function, one dependency list each: the constants it loads, the state
// kinds, typedefs, classes and functions it uses. Every function has an
// entry, empty lists included. The constant indexes get `base` added.
PathTable<std::uint64_t> export_constant_deps(const CodegenModule& module, std::uint64_t base);
PathTable<std::uint8_t> export_state_deps(const CodegenModule& module);
PathTable<std::uint64_t> export_typedef_deps(const CodegenModule& module);
PathTable<ClassId> export_class_deps(const CodegenModule& module);
PathTable<FunctionId> export_function_deps(const CodegenModule& module);

// Every typedef, keyed by its index plus `base`.
std::map<std::uint64_t, TypedefEntry> export_typedef_table(const CodegenModule& module, std::uint64_t base);
// Every class, field types as text.
std::map<ClassId, ClassExport> export_class_table(const CodegenModule& module);
// Per class, the classes its fields lead to, one per such field.
std::unordered_map<std::string, std::vector<ClassId>> export_class_field_deps(const CodegenModule& module);
// The classes the state fields' types lead to, in state order.
std::vector<ClassId> export_state_class_deps(const CodegenModule& module);

}  // namespace codegen
