/*
 * Pins the table behind conversion calls such as U64(x): which names are conversions, which source
 * types each accepts, and which method performs it. conversion_functions gives a row only when
 * name and source fit together, and the row's method_name is then looked up on the source type
 * with find_standard_method. The last test joins the two steps, so the table and the standard
 * methods cannot drift apart unnoticed.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "codegen/compiler/standard_conversions.h"
#include "codegen/compiler/standard_methods.h"
#include "codegen/tests/fixture.h"

namespace codegen::compiler {
namespace {

using codegen::testing::T;

// Neither case nor spaces are forgiven: "u64" and "U64 " both fail, and so do names of types that
// are no conversion target, such as "String".
TEST(ConversionTable, NamesAreExact) {
  for (const char* name : {"U64", "I64", "U256", "I256", "Bytes"}) {
    EXPECT_TRUE(is_conversion_function(name)) << name;
  }
  for (const char* name : {"u64", "String", "Address", "ToU64", "Bool", "U64 ", ""}) {
    EXPECT_FALSE(is_conversion_function(name)) << name;
  }
}

TEST(ConversionTable, RowsBySourceType) {
  struct Case {
    std::string name;
    // Without a source the lookup goes by name alone, so U64 with nullopt still finds ToU64.
    std::optional<CodegenType> source;
    std::optional<std::string> method;
  };
  const Case cases[] = {
      {"U256", T(TypeKind::I64), "ToU256"},
      {"Bytes", T(TypeKind::String), "ToBytes"},
      {"U64", T(TypeKind::Bool), "ToU64"},
      {"U64", std::nullopt, "ToU64"},
      // Never its own target, never from an address or to a text.
      {"U64", T(TypeKind::U64), std::nullopt},
      {"I256", T(TypeKind::Address), std::nullopt},
      {"Bytes", T(TypeKind::Bool), std::nullopt},
      {"Bytes", CodegenType::array(std::nullopt, T(TypeKind::U64)), std::nullopt},
      {"String", T(TypeKind::U64), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + "(" + (c.source ? c.source->text() : "any") + ")");
    const auto row = conversion_functions(c.name, c.source);
    // Once both sides agree on presence, a row implies an expected method, which makes the
    // dereference of c.method below valid.
    ASSERT_EQ(row.has_value(), c.method.has_value());
    if (row) {
      EXPECT_EQ(row->method_name, *c.method);
      EXPECT_EQ(type_kind_name(row->target_type.kind()), c.name);
    }
  }
}

// Every source except Bool has the row's method, answering exactly the
// target type: a conversion that passes the table finds its method.
TEST(ConversionTable, EverySourceHasItsMethod) {
  for (const char* name : {"U64", "I64", "U256", "I256", "Bytes"}) {
    // With no source to filter by, the row comes back with its full source_types list to loop
    // over.
    const auto row = conversion_functions(name, std::nullopt);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->name, name);
    EXPECT_EQ(type_kind_name(row->target_type.kind()), name);
    for (const CodegenType& source : row->source_types) {
      SCOPED_TRACE(std::string(name) + " from " + source.text());
      EXPECT_NE(source, row->target_type);
      const auto method = find_standard_method(source, row->method_name);
      // The table accepts Bool as a source, as the U64 case above shows, but there is no standard
      // method for it. Code that goes from a row to its method has to treat Bool separately.
      if (source.is(TypeKind::Bool)) {
        EXPECT_FALSE(method);
        continue;
      }
      ASSERT_TRUE(method);
      EXPECT_TRUE(method->args.empty());
      EXPECT_EQ(method->returns, std::vector{row->target_type});
    }
  }
}

}  // namespace
}  // namespace codegen::compiler
