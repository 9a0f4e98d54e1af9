/*
 * Runs Parse over tables of type expressions and checks the printed form of accepted ones and the
 * exact error text of refused ones. Class names are resolved through a small provider that knows
 * one class and logs each request, so the tests can also see which words reach it. Tests that pass
 * nullptr instead of a provider use expressions that need no class, or expect the lookup to fail.
 * The last test covers the limit on nesting.
 */
#include <gtest/gtest.h>

#include <string>

#include "volm/datatypes/parse.h"

namespace volm::datatypes {
namespace {

// Knows one class, Ledger, and records every name it is asked for.
class Classes : public ClassProvider {
 public:
  ClassPtr GetClassDatatype(std::string_view name) const override {
    // Logged before the comparison, so names that are not found are recorded too; the Failures
    // test depends on this when it searches for "null".
    asked.emplace_back(name);
    return name == "Ledger" ? ledger : nullptr;
  }
  ClassPtr ledger = NewClass("Ledger", nullptr);
  // Mutable because GetClassDatatype is const in the interface and still has to append here.
  mutable std::vector<std::string> asked;
};

TEST(Parse, AcceptedTexts) {
  Classes classes;
  struct Case { std::string text, want; };
  // The wanted text is the normalised form, so inner spaces and leading zeros vanish: "[007]bool"
  // prints as "[7]bool". Words after a complete type are ignored, both at the end and inside a map
  // key. The largest accepted size is 18446744073709551615, which is 2^64 - 1.
  const Case cases[] = {
      {"u64", "u64"},
      {"  i256", "i256"},
      {"u64 and more words", "u64"},
      {"[4]u64", "[4]u64"},
      {"[4] u64", "[4]u64"},
      {"[0]bool", "[0]bool"},
      {"[007]bool", "[7]bool"},
      {"[18446744073709551615]u64", "[18446744073709551615]u64"},
      {"[]string", "[]string"},
      {"[][]bytes", "[][]bytes"},
      {"[2][3]u64", "[2][3]u64"},
      {"map[string]u256", "map[string]u256"},
      {"map[string][]u64", "map[string][]u64"},
      {"map[ address ]bool", "map[address]bool"},
      {"map[u64 junk]bool", "map[u64]bool"},
      {"map[address]Ledger", "map[address]Ledger"},
      {"[]Ledger", "[]Ledger"},
  };
  for (const Case& c : cases) {
    auto t = Parse(c.text, &classes);
    ASSERT_TRUE(t) << c.text << ": " << t.error().Message();
    EXPECT_EQ((*t)->String(), c.want) << c.text;
  }
  auto ledger = Parse("Ledger", &classes);
  ASSERT_TRUE(ledger);
  // Compares pointers, not text: Parse must hand back the provider's own class object.
  EXPECT_EQ(*ledger, classes.ledger);
}

TEST(Parse, StructureOfNestedTypes) {
  auto t = Parse("[2][3]u64", nullptr);
  ASSERT_TRUE(t);
  // The cast is unchecked, so the text above must parse to an array. The leftmost size belongs to
  // the outermost type: "[2][3]u64" is two arrays of three.
  const auto& outer = static_cast<const Array&>(**t);
  EXPECT_EQ(outer.Size(), 2u);
  const auto& inner = static_cast<const Array&>(*outer.Inner());
  EXPECT_EQ(inner.Size(), 3u);
  EXPECT_TRUE(IsPrimitive(*inner.Inner(), PrimitiveCode::U64));

  auto m = Parse("map[address]bool", nullptr);
  ASSERT_TRUE(m);
  EXPECT_EQ((*m)->Kind(), Kind::Mapping);
  EXPECT_EQ(static_cast<const Mapping&>(**m).Key(), PrimitiveCode::Address);
}

TEST(Parse, Failures) {
  Classes classes;
  struct Case { std::string text, want; };
  // Messages are built from the outside in. For "[2][]" the array error wraps the sequence error,
  // which wraps "not a datatype" for the empty rest. A long class name is cut to its first 80
  // bytes and its full length is added.
  const Case cases[] = {
      {"", "not a datatype"},
      {"true", "not a datatype"},
      {"42", "not a datatype"},
      {"\"u64\"", "not a datatype"},
      {"map[[2]u64]bool", "invalid type data for hashmap: invalid key type: must be a valid primitive"},
      {"map[Ledger]bool", "invalid type data for hashmap: invalid key type: must be a valid primitive"},
      {"map[]bool", "invalid type data for hashmap: invalid key type: must be a valid primitive"},
      {"[-1]u64", "invalid type data for array: size must be a 64-bit unsigned integer"},
      {"[ 3 ]u64", "invalid type data for array: size must be a 64-bit unsigned integer"},
      {"[0x10]u64", "invalid type data for array: size must be a 64-bit unsigned integer"},
      {"[18446744073709551616]u64", "invalid type data for array: size must be a 64-bit unsigned integer"},
      {"[3]", "invalid type data for array: invalid element type: not a datatype"},
      {"[2][]",
       "invalid type data for array: invalid element type: invalid type data for sequence: invalid "
       "element type: not a datatype"},
      {"[]U64", "invalid type data for sequence: invalid element type: invalid class reference: 'U64' not found"},
      {"[4u64", "invalid type data for array: missing end of enclosure: ']'"},
      {"map", "invalid type data for hashmap: missing start of enclosure: '['"},
      {"map u64", "invalid type data for hashmap: missing start of enclosure: '['"},
      {"map[u64]", "invalid type data for hashmap: invalid value type: not a datatype"},
      {"Other", "invalid class reference: 'Other' not found"},
      {"null", "invalid class reference: 'null' not found"},
      {std::string(1000, 'C'), "invalid class reference: '" + std::string(80, 'C') + "...' (1000 bytes) not found"},
  };
  for (const Case& c : cases) {
    auto t = Parse(c.text, &classes);
    ASSERT_FALSE(t) << c.text;
    EXPECT_EQ(t.error().Message(), c.want) << c.text;
  }
  // The primitive names that are no keywords are class names to the provider.
  EXPECT_NE(std::find(classes.asked.begin(), classes.asked.end(), "null"), classes.asked.end());
  EXPECT_FALSE(Parse("Ledger", nullptr)) << "no provider knows no class";
}

TEST(Parse, DepthIsBounded) {
  std::string ok, deep;
  // Exactly kMaxTypeDepth lists around a primitive must still pass, so the primitive itself does
  // not use up a level.
  for (int i = 0; i < kMaxTypeDepth; ++i) ok += "[]";
  ASSERT_TRUE(Parse(ok + "u64", nullptr));
  for (int i = 0; i < 1000; ++i) deep += "[1]";
  auto t = Parse(deep + "u64", nullptr);
  ASSERT_FALSE(t);
  EXPECT_TRUE(t.error().Is(ErrTooDeep));
  // The whole message is compared, so an "invalid element type" prefix from any enclosing array
  // would fail the test.
  EXPECT_EQ(t.error().Message(), "datatype nested more than 64 levels deep") << "reported once, not per level";
}

}  // namespace
}  // namespace volm::datatypes
