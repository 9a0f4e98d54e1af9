/*
 * Tests the actions that build types. build_container_type turns an optional key expression and an
 * inner type into a Map or Array, and is called from the inside out for nested types;
 * fill_parameter_types takes a parameter list and gives untyped parameters the type written after
 * them. In the tables, source is just a label for failure messages, the actual input being the
 * nodes beside it.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "parser/actions.h"
#include "parser/tests/actions_fixture.h"

namespace parser {
namespace {

using testing::cols;
using testing::expr_over;
using testing::failure;
using testing::name_over;
using testing::number_over;
using testing::tree;

TypeExpr atomic(std::string name) { return type::Atomic{std::move(name)}; }

TEST(ContainerTypeAction, BuildsMapsAndArrays) {
  TypeExpr u64 = atomic("U64");
  struct Case {
    const char* source;
    bool map;
    std::optional<LocatedExpr> key;
    TypeExpr want;
  };
  // type::Map is written value first, key second, the reverse of the source order. The key name
  // String turns into an atomic type. Array sizes are read as decimal, so 007 is 7 and 0 is
  // allowed; the last case is the largest 64-bit value.
  const Case cases[] = {
      {"Map[String]U64", true, name_over("String", cols(4, 10)), type::Map{u64, atomic("String")}},
      {"[]U64", false, std::nullopt, type::Array{std::nullopt, u64}},
      {"[5]U64", false, number_over("5", cols(1, 2)), type::Array{5, u64}},
      {"[007]U64", false, number_over("007", cols(1, 4)), type::Array{7, u64}},
      {"[0]U64", false, number_over("0", cols(1, 2)), type::Array{0, u64}},
      {"[18446744073709551615]U64", false, number_over("18446744073709551615", cols(1, 21)),
       type::Array{18446744073709551615ULL, u64}},
  };
  for (const Case& c : cases) {
    auto built = build_container_type(c.map, c.key, u64);
    ASSERT_TRUE(built) << c.source << ": " << failure(built);
    EXPECT_EQ(tree(*built), tree(c.want)) << c.source;
  }
}

TEST(ContainerTypeAction, NestsThroughTheInnerType) {
  // [3][2]U64 and Map[String]Map[Address]U64, built inside out as the grammar reduces them.
  auto inner = build_container_type(false, number_over("2", cols(4, 5)), atomic("U64"));
  ASSERT_TRUE(inner);
  auto outer = build_container_type(false, number_over("3", cols(1, 2)), *inner);
  ASSERT_TRUE(outer);
  // The TypeExpr wrapper matters because tree() is a template: without it the expected side would
  // be printed as a bare type::Array.
  EXPECT_EQ(tree(*outer), tree(TypeExpr(type::Array{3, type::Array{2, atomic("U64")}})));

  auto value_map = build_container_type(true, name_over("Address", cols(15, 22)), atomic("U64"));
  ASSERT_TRUE(value_map);
  // The inner map is the value type of the outer one, so Address ends up inside and String is the
  // outer key.
  auto map = build_container_type(true, name_over("String", cols(4, 10)), *value_map);
  ASSERT_TRUE(map);
  EXPECT_EQ(tree(*map), tree(TypeExpr(type::Map{type::Map{atomic("U64"), atomic("Address")}, atomic("String")})));
}

TEST(ContainerTypeAction, RefusesKeysAndSizesItCannotRead) {
  auto call = expr_over(expr::Call{name_over("f", cols(4, 5)), {}, {{std::nullopt, name_over("x", cols(6, 7))}}},
                        cols(4, 8));
  auto attribute = expr_over(expr::Attribute{name_over("a", cols(4, 5)), name_over("b", cols(4, 7))}, cols(4, 7));
  struct Case {
    const char* source;
    bool map;
    std::optional<LocatedExpr> key;
    std::string message;
  };
  // The map flag selects the rule: a map needs a key that is a name, while an array size may be
  // left out but must otherwise be a decimal number within 64 bits. 18446744073709551616 is one
  // too many.
  const Case cases[] = {
      {"Map[]U64", true, std::nullopt, "missing key"},
      {"Map[1]U64", true, number_over("1", cols(4, 5)), "invalid key: constant_number_1"},
      {"Map[a.b]U64", true, attribute, "invalid key: Error"},
      {"Map[f(x)]U64", true, call, "invalid key: Error"},
      {"[n]U64", false, name_over("n", cols(1, 2)), "invalid key: n"},
      // A refused literal names its own text here, not its text form.
      {"[0x10]U64", false, number_over("0x10", cols(1, 5)), "invalid key: 0x10"},
      {"[18446744073709551616]U64", false, number_over("18446744073709551616", cols(1, 21)),
       "invalid key: 18446744073709551616"},
      {"[a.b]U64", false, attribute, "invalid key: Error"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(failure(build_container_type(c.map, c.key, atomic("U64"))), c.message) << c.source;
  }
}

Located<ArgData> param(std::string name, TypeExpr type, Span span) {
  return Located<ArgData>{span.start, span.end, ArgData{std::move(name), std::move(type)}};
}
// type::None marks a parameter written without a type, the mark that fill_parameter_types has to
// replace.
Located<ArgData> untyped(std::string name, Span span) { return param(std::move(name), type::None{}, span); }

TEST(ParameterTypesAction, UntypedParametersTakeTheNextWrittenType) {
  TypeExpr u64 = atomic("U64"), bytes = atomic("Bytes");
  struct Case {
    const char* source;
    std::vector<Located<ArgData>> params;
    std::vector<Located<ArgData>> want;
  };
  // Types flow from right to left: in (a, b, c U64) both a and b take U64 from c, and in (a U64,
  // b, c Bytes) b takes Bytes from c, not U64 from a. The type of self is passed on in the same
  // way. Places do not change, so a stays at 1 to 2.
  const Case cases[] = {
      {"()", {}, {}},
      {"(a, b, c U64)",
       {untyped("a", cols(1, 2)), untyped("b", cols(4, 5)), param("c", u64, cols(7, 12))},
       {param("a", u64, cols(1, 2)), param("b", u64, cols(4, 5)), param("c", u64, cols(7, 12))}},
      {"(a U64, b, c Bytes)",
       {param("a", u64, cols(1, 6)), untyped("b", cols(8, 9)), param("c", bytes, cols(11, 18))},
       {param("a", u64, cols(1, 6)), param("b", bytes, cols(8, 9)), param("c", bytes, cols(11, 18))}},
      {"(x, self)",
       {untyped("x", cols(1, 2)), param("self", type::SelfObj{}, cols(4, 8))},
       {param("x", type::SelfObj{}, cols(1, 2)), param("self", type::SelfObj{}, cols(4, 8))}},
      {"(m, n Map[String]U64)",
       {untyped("m", cols(1, 2)), param("n", type::Map{u64, atomic("String")}, cols(4, 20))},
       {param("m", type::Map{u64, atomic("String")}, cols(1, 2)),
        param("n", type::Map{u64, atomic("String")}, cols(4, 20))}},
  };
  for (const Case& c : cases) {
    auto filled = fill_parameter_types(c.params);
    ASSERT_TRUE(filled) << c.source << ": " << failure(filled);
    EXPECT_EQ(tree(*filled), tree(c.want)) << c.source;
  }
}

TEST(ParameterTypesAction, LastParameterWithoutTypeIsRefused) {
  struct Case {
    const char* source;
    std::vector<Located<ArgData>> params;
    std::string message;
  };
  // A type is not carried forward, so b in (a U64, b) stays without one. In (a, b) both lack a
  // type, yet the message names b, because nothing follows it to take a type from.
  const Case cases[] = {
      {"(a)", {untyped("a", cols(1, 2))}, "missing type for: a"},
      {"(a U64, b)", {param("a", atomic("U64"), cols(1, 6)), untyped("b", cols(8, 9))}, "missing type for: b"},
      {"(a, b)", {untyped("a", cols(1, 2)), untyped("b", cols(4, 5))}, "missing type for: b"},
  };
  for (const Case& c : cases) EXPECT_EQ(failure(fill_parameter_types(c.params)), c.message) << c.source;
}

}  // namespace
}  // namespace parser
