#pragma once
// The module's typedef table: one entry per container type text (a map or
// array a state field, a return value or a `make` needs), numbered in the
// order first met. The number is the typedef's id and, plus the typedef
// base, its manifest element pointer.
//
//   typedef_index(m, <Map[String]Point>, f);   // TypedefId(0), classes [Point's id]
//   typedef_index(m, <Map[String]Point>, f);   // TypedefId(0) again, listed once in f
#include <optional>

#include "codegen/module.h"

namespace codegen {

// Participant, Logic, Environment, Interaction, Map and Array: the types
// whose values are made from a typedef, unlike the primitive and class
// types.
bool is_container_type(const CodegenType& type);

// The id of the entry with the type's text, appended when new together with
// the class the type leads to (through map values and array elements). With
// a function, the id also enters its typedef dependencies. A class name that
// names no class of the module is a bug and aborts.
TypedefId typedef_index(CodegenModule& module, const CodegenType& type, std::optional<FunctionId> function);

}  // namespace codegen
