/*
 * Checks the default values that stand for a type before anything is assigned, and the way a value
 * tells its type. default_value builds a zero or empty value from a CodegenType, value_datatype
 * goes back from the value to the type, and default_value_of_name starts from a source name
 * instead. The round trip is exact except for Fstring and CallArgs. A value pairs a kind with a
 * payload, and the constructor aborts when the two do not match.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codegen/tests/fixture.h"
#include "codegen/values.h"
#include "diagnostics/debug_text.h"

namespace codegen {
namespace {

using namespace codegen::testing;

using K = TypeKind;
using diagnostics::debug::debug_text;

// One type of every kind, compound ones with non-trivial components.
std::vector<CodegenType> every_kind() {
  // Map and array carry components that differ from each other, so a round trip that lost or
  // swapped one of them would be noticed.
  return {T(K::Ptr),         T(K::Null),
          T(K::Bool),        T(K::Bytes),
          T(K::String),      T(K::Fstring),
          T(K::U64),         T(K::I64),
          T(K::I256),        T(K::U256),
          T(K::Address),     T(K::Participant),
          T(K::Logic),       T(K::Environment),
          T(K::Interaction), CodegenType::map(CodegenType::array(std::nullopt, T(K::Bool)), T(K::String)),
          CodegenType::array(4, CodegenType::class_named("Token")),
          CodegenType::callargs({T(K::U64)}),
          CodegenType::class_named("Token")};
}

TEST(VariableValue, DefaultValueReadsBackAsItsType) {
  const auto types = every_kind();
  // Guards the list itself: 15 kinds without payload plus map, array, callargs and class. A new
  // kind needs a line above and a higher count here.
  ASSERT_EQ(types.size(), 19u);
  for (const CodegenType& t : types) {
    const CodegenType back = value_datatype(default_value(t));
    // An Fstring starts as an empty String value, so that is the type it reports.
    if (t.is(K::Fstring)) {
      EXPECT_EQ(back, T(K::String));
    } else if (t.is(K::CallArgs)) {
      // The default for a CallArgs reads back as Null; its slots do not survive the trip.
      EXPECT_EQ(back, T(K::Null));
    } else {
      EXPECT_EQ(back, t) << t.text();
    }
  }
}

TEST(VariableValue, ZeroPayloadsAndDebugForms) {
  struct Case {
    CodegenType type;
    std::string debug;
  };
  // An array's default keeps only its length and element type and lists no elements, even with a
  // length of 4, whereas a map also shows its empty contents.
  const Case cases[] = {
      {T(K::Ptr), "Ptr(0)"},
      {T(K::Null), "Null"},
      {T(K::Bool), "Bool(false)"},
      {T(K::Bytes), "Bytes([])"},
      {T(K::Fstring), R"(String(""))"},
      {T(K::I64), "I64(0)"},
      {T(K::U256), "U256(0)"},
      {T(K::Address), "Address(0)"},
      {T(K::Environment), "Environment"},
      {CodegenType::map(T(K::U64), T(K::String)),
       "Map { value_type: U64, index_type: String, map: {} }"},
      {CodegenType::array(4, T(K::Bool)), "Array(Some(4), Bool)"},
      {CodegenType::class_named("Token"), R"(Class("Token"))"},
  };
  for (const Case& c : cases) EXPECT_EQ(debug_text(default_value(c.type)), c.debug) << c.type.text();

  const VariableValue m = default_value(CodegenType::map(T(K::U64), T(K::String)));
  ASSERT_EQ(m.kind(), ValueKind::Map);
  // Confirms by field that the first argument of CodegenType::map ends up as value_type and the
  // second as index_type.
  const auto& payload = std::get<MapValue>(m.payload());
  EXPECT_EQ(payload.index_type, T(K::String));
  EXPECT_EQ(payload.value_type, T(K::U64));
  EXPECT_TRUE(payload.map.empty());
}

TEST(VariableValue, TwoFiftySixBitPayloadsPrintSigned) {
  // Negating 1 in 256 bits sets all of them. The same bits then print as -1 under I256 and as
  // 2^256 - 1 under U256, so the kind alone decides the sign.
  const auto all_ones = volm::values::Uint256(1).Negate();
  EXPECT_EQ(debug_text(VariableValue(ValueKind::I256, all_ones)), "I256(-1)");
  EXPECT_EQ(debug_text(VariableValue(ValueKind::U256, all_ones)),
            "U256(115792089237316195423570985008687907853269984665640564039457584007913129639935)");
}

TEST(VariableValue, DefaultOfName) {
  // Only types that a single name describes in full have a default by name.
  const std::pair<std::string, CodegenType> accepted[] = {
      {"Ptr", T(K::Ptr)},   {"U64", T(K::U64)},   {"I64", T(K::I64)},       {"Null", T(K::Null)},
      {"Bool", T(K::Bool)}, {"U256", T(K::U256)}, {"I256", T(K::I256)},     {"Bytes", T(K::Bytes)},
      {"String", T(K::String)}, {"Address", T(K::Address)},
  };
  for (const auto& [name, type] : accepted) {
    const auto v = default_value_of_name(name);
    ASSERT_TRUE(v.has_value()) << name;
    EXPECT_EQ(*v, default_value(type)) << name;
  }
  // The name is matched exactly and quoted as given: " U64" fails here because of its space, while
  // parse_datatype would accept it. Maps and classes are refused as well.
  for (const std::string name : {"Fstring", "u64", " U64", "Token", "Map[U64]Bool", ""}) {
    const auto v = default_value_of_name(name);
    ASSERT_FALSE(v.has_value()) << name;
    EXPECT_EQ(diagnostics::compile_error_text(v.error()), "invalid type: " + name);
  }
}

TEST(VariableValueDeathTest, PayloadMustFitKind) {
  // A string under the kind U64 is a programming error and aborts instead of returning a
  // CompileError.
  EXPECT_DEATH(VariableValue(ValueKind::U64, std::string("x")), "does not fit its kind");
}

}  // namespace
}  // namespace codegen
