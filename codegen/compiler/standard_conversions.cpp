#include "codegen/compiler/standard_conversions.h"

#include <algorithm>

namespace codegen::compiler {
namespace {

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
    if (source_type && std::ranges::find(f.source_types, *source_type) == f.source_types.end()) continue;
    return f;
  }
  return std::nullopt;
}

bool is_conversion_function(std::string_view name) { return conversion_functions(name, std::nullopt).has_value(); }

}  // namespace codegen::compiler
