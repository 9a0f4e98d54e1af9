/*
 * Pins the table of builtin functions and the three ways to search it. Each row pairs a plain name
 * with a special name and a numeric code. builtin_method_code and find_builtin_function accept
 * either name, while special_method_code accepts only the special one.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "codegen/builtins.h"
#include "codegen/tests/fixture.h"
#include "diagnostics/debug_text.h"

namespace codegen {
namespace {

using namespace codegen::testing;

TEST(BuiltinFunctions, TableRows) {
  const auto& rows = builtin_functions();
  ASSERT_EQ(rows.size(), 9u);
  // Both calls must return the same table object, not a fresh copy.
  EXPECT_EQ(&rows, &builtin_functions());
  const std::vector<std::string> names = {"", "join", "lt", "gt", "eq", "Bool", "String", "Address", "len"};
  const std::vector<std::string> specials = {"__throw__", "__join__", "__lt__",   "__gt__", "__eq__",
                                             "__bool__",  "__str__",  "__addr__", "__len__"};
  // The three lists run parallel to the rows. Codes are not row positions: 2 is skipped, so "join"
  // in row 1 has code 3 and "len" in row 8 has code 10.
  const std::vector<int> codes = {1, 3, 4, 5, 6, 7, 8, 9, 10};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].name, names[i]);
    EXPECT_EQ(rows[i].special_name, specials[i]);
    EXPECT_EQ(rows[i].code, codes[i]);
    EXPECT_EQ(rows[i].returns.size(), 1u);
  }
  EXPECT_EQ(diagnostics::debug::debug_text(rows[1]),
            R"(MethodSignature { name: "join", special_name: "__join__", args: [("other", Null)], )"
            R"(returns: [Null], code: 3 })");
}

TEST(BuiltinFunctions, Lookups) {
  struct Case {
    std::string text;
    std::optional<std::uint8_t> builtin;
    std::optional<std::uint8_t> special;
  };
  // Matching is exact, in case and in spaces: "Bool" gives 7 but "bool" nothing, and "len " is not
  // trimmed. The first row's plain name is empty, so "" finds code 1 while "throw" finds none.
  // __build__ and __emit__ have the special form but no row here.
  const Case cases[] = {
      {"len", 10, std::nullopt}, {"__len__", 10, 10},          {"", 1, std::nullopt},
      {"Bool", 7, std::nullopt}, {"__bool__", 7, 7},            {"bool", std::nullopt, std::nullopt},
      {"throw", std::nullopt, std::nullopt},                    {"__throw__", 1, 1},
      {"__build__", std::nullopt, std::nullopt},                {"__emit__", std::nullopt, std::nullopt},
      {"String", 8, std::nullopt},                              {"len ", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(builtin_method_code(c.text), c.builtin) << '"' << c.text << '"';
    EXPECT_EQ(special_method_code(c.text), c.special) << '"' << c.text << '"';
    const MethodSignature* row = find_builtin_function(c.text);
    // The row lookup must succeed for exactly the texts that have a builtin code, special names
    // included.
    EXPECT_EQ(row != nullptr, c.builtin.has_value()) << '"' << c.text << '"';
    if (row != nullptr) {
      EXPECT_EQ(row->code, *c.builtin);
    }
  }

  const MethodSignature* join = find_builtin_function("join");
  ASSERT_NE(join, nullptr);
  ASSERT_EQ(join->args.size(), 1u);
  EXPECT_EQ(join->args[0].first, "other");
  EXPECT_EQ(join->args[0].second, T(TypeKind::Null));
  EXPECT_EQ(join->returns, std::vector<CodegenType>{T(TypeKind::Null)});

  const MethodSignature* address = find_builtin_function("Address");
  ASSERT_NE(address, nullptr);
  EXPECT_TRUE(address->args.empty());
  EXPECT_EQ(address->returns, std::vector<CodegenType>{T(TypeKind::Address)});
  EXPECT_EQ(find_builtin_function("")->special_name, "__throw__");
}

}  // namespace
}  // namespace codegen
