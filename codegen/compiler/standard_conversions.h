#pragma once
// Type conversions: a call written with a type's name as the function,
// `U256(x)` or `Bytes(s)`, carried out by the standard method of the
// value's type that the row names (`ToU256`, `ToBytes`).
//
//   conversion_functions("U256", CodegenType(TypeKind::I64));   // the U256 row: ToU256
//   conversion_functions("U256", CodegenType(TypeKind::Address)); // nothing
//   is_conversion_function("u64");                               // false: names are exact
//
//   U256(i)   // i an I64: Cargs A; Setfld A,0,i; Cargs B; CallM B,19,A;
//             // Getfld w,B,0; Copy B,B; Copy w,w                    -> w: U256
//   U64(n)    // n a U64: n itself, nothing emitted
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codegen/compiler/function_context.h"
#include "codegen/module.h"
#include "codegen/types.h"
#include "diagnostics/errors.h"
#include "parser/ast_expr.h"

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

// A conversion written in source: its one argument compiled expecting one
// of the row's source types (it must give one register), then converted.
diagnostics::LocatedResult<RegisterId> codegen_conversion_call(const FunctionContext& ctx, std::string_view name,
                                                               const parser::LocatedExpr& argument);
// Converts a value already in a register: the register itself when it has
// the target type; else the row's method called on it. A type the row does
// not take is InvalidFunction "<name> is not a type conversion function for
// type '<type>'", without place.
diagnostics::LocatedResult<RegisterId> codegen_conversion(const FunctionContext& ctx, std::string_view name,
                                                          RegisterId value);

}  // namespace codegen::compiler
