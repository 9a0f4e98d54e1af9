/*
 * Carries out conversions written as a type's name by way of a fixed table of rows, each giving a
 * target type, the types it accepts and the method that does the work. A call compiles its
 * argument with the row's sources as expected types, then hands the register to
 * codegen_conversion, which returns it unchanged or calls the method on it through
 * codegen_standard_call.
 */
#include "codegen/compiler/standard_conversions.h"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "codegen/compiler/codegen_expr.h"
#include "codegen/compiler/located.h"
#include "codegen/compiler/standard_call.h"
#include "codegen/lookup.h"
#include "support/error.h"

namespace codegen::compiler {
namespace {

// Name and method both come from the target: U64 gives a row named "U64" with the method "ToU64",
// so a method table entry must be spelled the same way.
ConversionFunction row(TypeKind target, std::vector<TypeKind> sources) {
  const std::string name(type_kind_name(target));
  ConversionFunction f{CodegenType(target), name, {}, "To" + name};
  for (TypeKind source : sources) f.source_types.emplace_back(source);
  return f;
}

// Bool is a source of the numeric rows although Bool has no methods: such a
// conversion passes here and fails at the method call.
const std::vector<ConversionFunction>& conversion_table() {
  using enum TypeKind;
  // Each source except Bool has the row's method in standard_methods.cpp; a source added here
  // needs one there too. Address has ToU256 and ToBytes as methods but is no source, so U256(a) on
  // an Address is refused.
  static const std::vector<ConversionFunction> table = {
      row(U64, {Bool, Bytes, String, I64, U256, I256}),
      row(I64, {Bool, Bytes, String, U64, U256, I256}),
      row(U256, {Bool, Bytes, String, U64, I64, I256}),
      row(I256, {Bool, Bytes, String, U64, I64, U256}),
      row(Bytes, {String, U64, I64, U256, I256}),
  };
  return table;
}

}  // namespace

std::optional<ConversionFunction> conversion_functions(std::string_view name,
                                                       const std::optional<CodegenType>& source_type) {
  for (const ConversionFunction& f : conversion_table()) {
    if (f.name != name) continue;
    // Without a source type the name alone decides, which is how callers ask whether a conversion
    // exists at all.
    if (source_type && std::ranges::find(f.source_types, *source_type) == f.source_types.end()) continue;
    return f;
  }
  return std::nullopt;
}

bool is_conversion_function(std::string_view name) { return conversion_functions(name, std::nullopt).has_value(); }

diagnostics::LocatedResult<RegisterId> codegen_conversion_call(const FunctionContext& ctx, std::string_view name,
                                                               const parser::LocatedExpr& argument) {
  std::vector<CodegenType> expected;
  // An unknown name leaves the list empty; the argument is still compiled, and codegen_conversion
  // then reports the name.
  if (auto row = conversion_functions(name, std::nullopt)) expected = std::move(row->source_types);
  const auto outputs = TRY_EXPECTED(codegen_expr(argument, ctx, std::nullopt, expected));
  auto value = check_single_output(outputs, argument.location);
  if (!value) return value;
  return codegen_conversion(ctx, name, *value);
}

diagnostics::LocatedResult<RegisterId> codegen_conversion(const FunctionContext& ctx, std::string_view name,
                                                          RegisterId value) {
  auto& reg = register_by_id(ctx.module.registers, value);
  const CodegenType type = reg.ty;
  // This test must come before the lookup by source type: no row lists its own target, so U64(n)
  // on a U64 would otherwise be an error.
  if (auto row = conversion_functions(name, std::nullopt); row && row->target_type == type) return value;
  auto row = conversion_functions(name, type);
  if (!row) {
    return unplaced(CompileError(CompileError::Kind::InvalidFunction,
                                 fmt::format("{} is not a type conversion function for type '{}'", name, type.text())));
  }
  // The value is passed as the receiver, so the argument list is empty. For an I64 and "U256" this
  // calls ToU256, code 19.
  auto results = codegen_standard_call(ctx, value, row->method_name, {});
  if (!results) return std::unexpected(std::move(results.error()));
  if (results->size() != 1) {
    return unplaced(CompileError(CompileError::Kind::InvalidFunction,
                                 fmt::format("{} has returned {} values, only 1 is required", row->method_name,
                                             results->size())));
  }
  return results->front();
}

}  // namespace codegen::compiler
