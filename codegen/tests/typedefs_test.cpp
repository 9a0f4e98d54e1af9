/*
 * Checks that typedef_index gives each distinct type text one entry in the module's table, and
 * that it records the entry's index once in the function that asks for it. Without a function,
 * only the module table is involved.
 */
#include <gtest/gtest.h>

#include "codegen/tests/module_fixture.h"
#include "codegen/typedefs.h"

namespace codegen {
namespace {

using namespace codegen::testing;
using K = TypeKind;

TEST(TypedefIndex, OneEntryPerTextAndOneDependencyPerFunction) {
  CodegenModule m = create_module("m");
  const FunctionId f = function(m, "f");
  const FunctionId g = function(m, "g");
  const CodegenType totals = CodegenType::map(T(K::U64), T(K::String));

  EXPECT_EQ(typedef_index(m, totals, f), TypedefId(0));
  EXPECT_EQ(typedef_index(m, CodegenType::array(4, T(K::Bool)), g), TypedefId(1));
  // Asking again for the same type returns the old index and adds nothing to f.
  EXPECT_EQ(typedef_index(m, totals, f), TypedefId(0));
  EXPECT_EQ(typedef_index(m, totals, g), TypedefId(0));
  EXPECT_EQ(typedef_index(m, totals, std::nullopt), TypedefId(0));

  EXPECT_EQ(m.typedefs.size(), 2u);
  EXPECT_EQ(m.functions[0].typedefs, (std::vector<std::uint64_t>{0}));
  // The order is that of first use within the function: g asked for the array (1) before the map
  // (0).
  EXPECT_EQ(m.functions[1].typedefs, (std::vector<std::uint64_t>{1, 0}));
}

TEST(TypedefIndex, RecordsTheClassAtTheEndOfTheChain) {
  CodegenModule m = create_module("m");
  // Declared first so that Point is not the module's first class; an entry that recorded just any
  // class would then show.
  add_class(m, "Other").value();
  const ClassId point = add_class(m, "Point").value();
  // The class sits two levels down, as the element of the array that is the map's value.
  const CodegenType t =
      CodegenType::map(CodegenType::array(std::nullopt, CodegenType::class_named("Point")), T(K::String));
  EXPECT_EQ(typedef_index(m, t, std::nullopt), TypedefId(0));
  EXPECT_EQ(m.typedefs[0], (TypedefEntry{"map[string][]Point", {point}}));
}

}  // namespace
}  // namespace codegen
