#pragma once
// The methods that values of the primitive types and the context objects
// carry without any declaration: per receiver type, each method's name,
// parameters, results and the one-byte code that CallM hands to the VM's
// method table of that type.
//
//   find_standard_method(CodegenType(TypeKind::String), "HasPrefix");
//   // MethodSignature { name: "HasPrefix", args: [("prefix", String)], returns: [Bool], code: 22 }
//   find_standard_method(CodegenType(TypeKind::U64), "ToU64");   // nothing: no conversion to itself
//
// Codes overlap between types: a code means something only with its
// receiver type. Parameter names are the ones a call's named arguments and
// its type errors use.
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "codegen/builtins.h"
#include "codegen/types.h"

namespace codegen::compiler {

using StandardMethodTable = std::unordered_map<CodegenType, std::vector<MethodSignature>>;

// The whole table, a copy for the caller. Nine receiver types have entries:
// String, Bytes, Address, U64, I64, U256, I256, Environment, Interaction.
StandardMethodTable standard_methods();

// The receiver type's method of exactly that name (no case folding, no
// special names), a row of the table, which never changes; null for any
// other type or name.
const MethodSignature* find_standard_method(const CodegenType& receiver, std::string_view name);
bool is_standard_method(const CodegenType& receiver, std::string_view name);

}  // namespace codegen::compiler
