#pragma once
// The tables of a compiled module (codegen/compiled_module.h), each made from
// the code generator's module.
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "codegen/compiled_module.h"
#include "codegen/constant_table.h"
#include "codegen/module.h"
#include "support/hostvalue.h"

namespace codegen {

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
