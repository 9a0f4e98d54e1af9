#pragma once
// What a compiled module hands to the manifest builder: each function's code,
// the tables from which the manifest's elements and their dependency lists
// are made, and the declarations its state and routine elements state.
// Per-function tables are keyed by path ("//main", "Token/get") and have no
// order: whoever prints one orders it itself. The ordered tables iterate by
// constant index, typedef index and ClassId.
//
// Only plain records: a reader of a compiled module sees nothing of the
// syntax tree or of the code generator's working tables.
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "codegen/ids.h"
#include "codegen/outline.h"

namespace codegen {

// A constant as the compiled module carries it: its type's text form and its
// ZUNA value text.
struct ExportedConstant {
  std::string type;
  std::string value;

  friend bool operator==(const ExportedConstant&, const ExportedConstant&) = default;
};

// A type definition: its text and the classes it names.
struct TypedefEntry {
  std::string text;
  std::vector<ClassId> classes;

  friend bool operator==(const TypedefEntry&, const TypedefEntry&) = default;
};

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
  // Every function and method, and every state block, as declared, in the
  // order written: the positions the element layout's routine and state
  // elements name.
  std::vector<DeclaredRoutine> routines;
  std::vector<DeclaredState> states;
};

}  // namespace codegen
