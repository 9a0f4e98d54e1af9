#pragma once
// Type conversions: a call written with a type's name as the function,
// `U256(x)` or `Bytes(s)`, carried out by the standard method of the
// value's type that the row names (`ToU256`, `ToBytes`).
//
//   conversion_functions("U256", CodegenType(TypeKind::I64));   // the U256 row: ToU256
//   conversion_functions("U256", CodegenType(TypeKind::Address)); // nothing
//   is_conversion_function("u64");                               // false: names are exact
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codegen/types.h"

namespace codegen::compiler {

struct ConversionFunction {
  CodegenType target_type;
  std::string name;
  // The value types it accepts; never its own target.
  std::vector<CodegenType> source_types;
  // The standard method of the source type that performs it.
  std::string method_name;

  friend bool operator==(const ConversionFunction&, const ConversionFunction&) = default;
};

// The first row of that exact name and, when a source type is given, among
// whose sources it is; copied. Rows: U64, I64, U256, I256, Bytes.
std::optional<ConversionFunction> conversion_functions(std::string_view name,
                                                       const std::optional<CodegenType>& source_type);
bool is_conversion_function(std::string_view name);

}  // namespace codegen::compiler
