/*
 * Checks the encoding of host values to ZUNA bytes and the comparison that orders map keys. One
 * table covers the plain forms and their errors, and further tests cover references, deep nesting
 * and MapCompare called directly. The encoding tests go through a helper that turns a result into
 * hex text or an error string.
 */
#include <gtest/gtest.h>

#include <map>

#include "engineio/values.h"
#include "zuna/tests/hex.h"

namespace engineio {
namespace {

using support::HostList;
using support::HostMap;
using support::HostObject;
using support::HostValue;
using zuna::testing::Hex;

// These two fix the integer kind of a literal, which matters because signed and unsigned keys do
// not compare with each other.
HostValue U(std::uint64_t v) { return HostValue(v); }
HostValue I(std::int64_t v) { return HostValue(v); }

// A provider backed by a map that the test fills. An unknown name gives nullopt, which the encoder
// reports as an unresolved reference.
class Session final : public ReferenceProvider {
 public:
  std::map<std::string, HostValue> values;
  std::optional<HostValue> GetReference(const support::Reference& ref) const override {
    const auto it = values.find(ref.name);
    if (it == values.end()) return std::nullopt;
    return it->second;
  }
};

// Folding errors into the returned text lets a table row expect either bytes or a message.
std::string encode(const HostValue& v, const ReferenceProvider* refs = nullptr) {
  auto b = EncodeValues(v, refs);
  return b ? Hex(*b) : "error: " + b.error().Message();
}

TEST(EncodeValues, Forms) {
  support::Bytes32 low{}, high{};
  low[31] = 9;
  high[0] = 1;
  // Holds 31 zero bytes: one to start with and 30 from the loop. The array low is these followed
  // by 09, and high is 01 followed by these.
  std::string zeros = "00";
  for (int i = 1; i < 31; ++i) zeros += " 00";
  struct Case {
    const char* name;
    HostValue value;
    std::string want;
  };
  // The map rows list their keys out of order, so the bytes show the sort: keys 2 and 1 come out
  // as 01 79 02 78, that is 1 "y" 2 "x". Empty lists and maps are the single byte 00, but an empty
  // object keeps its document form. In the row with the shorter list the array is the second key,
  // so it is the left side of the comparison and the lengths are what fails; the other way round
  // the kinds would be refused.
  const Case cases[] = {
      {"list", HostList{U(5), U(6)}, "0E 2F 03 13 05 06"},
      {"one item is still a pack", HostList{U(5)}, "0E 1F 03 05"},
      {"empty list", HostList{}, "00"},
      {"items keep their own wire", HostList{HostList{U(1)}, "a"}, "0E 2F 0E 36 1F 03 01 61"},
      {"text keys make a document", HostObject{{"b", U(1)}, {"a", U(2)}}, "0D 4F 06 15 36 45 61 03 02 62 03 01"},
      {"empty object", HostObject{}, "0D 0F"},
      {"unsigned keys ascend", HostMap{{U(2), "x"}, {U(1), "y"}}, "0E 4F 03 16 23 36 01 79 02 78"},
      {"false before true", HostMap{{true, U(1)}, {false, U(0)}}, "0E 4F 01 03 02 03 01"},
      {"signed keys", HostMap{{I(3), U(0)}, {I(-2), U(0)}}, "0E 4F 04 13 13 23 02 03"},
      {"arrays by first differing byte", HostMap{{high, U(0)}, {low, U(1)}},
       "0E 7F 06 83 04 96 04 93 08 " + zeros + " 09 01 01 " + zeros},
      {"empty map", HostMap{}, "00"},
      {"mixed integer keys", HostMap{{U(1), U(0)}, {I(-1), U(0)}}, "error: incompatible value error: unsupported key compare"},
      {"byte string keys, a prefix first", HostMap{{support::Bytes{1, 2}, U(0)}, {support::Bytes{1}, U(0)}},
       "0E 4F 06 13 16 33 01 01 02"},
      {"big integer keys by value", HostMap{{support::BigInt(300), U(0)}, {support::BigInt(-5), U(0)}},
       "0E 4F 04 13 13 33 05 01 2C"},
      {"big integer and unsigned keys", HostMap{{support::BigInt(1), U(0)}, {U(2), U(0)}},
       "error: incompatible value error: unsupported key compare"},
      {"array against a shorter list", HostMap{{HostList{U(1)}, U(0)}, {low, U(0)}},
       "error: incompatible value error: array length must equal"},
      {"nothing", HostValue(), "error: incompatible value error: unsupported type: cannot encode untyped nil"},
      {"nothing inside a list", HostList{U(1), HostValue()},
       "error: incompatible value error: unsupported type: cannot encode untyped nil"},
      {"reference without provider", HostList{support::Reference{"y"}},
       "error: encountered reference value without a ref provider"},
  };
  for (const Case& c : cases) EXPECT_EQ(encode(c.value), c.want) << c.name;
}

TEST(EncodeValues, ReferencesResolveThroughTheProvider) {
  Session s;
  // The alias leads to the list, whose first item leads to n, so three lookups end in plain
  // numbers. The last two entries form a ring: loop holds back, and back names loop.
  s.values["n"] = U(5);
  s.values["list"] = HostList{support::Reference{"n"}, U(6)};
  s.values["alias"] = support::Reference{"list"};
  s.values["loop"] = HostList{support::Reference{"back"}};
  s.values["back"] = support::Reference{"loop"};

  // Resolved all the way down: the same bytes as the plain list.
  EXPECT_EQ(encode(support::Reference{"alias"}, &s), "0E 2F 03 13 05 06");
  EXPECT_EQ(encode(HostObject{{"x", support::Reference{"n"}}}, &s), "0D 2F 06 15 78 03 05");
  // The same name twice side by side is no cycle.
  EXPECT_EQ(encode(HostList{support::Reference{"n"}, support::Reference{"n"}}, &s), "0E 2F 03 13 05 05");
  EXPECT_EQ(encode(support::Reference{"y"}, &s), "error: unable to resolve reference 'ref<y>'");
  // The names being resolved are loop, then back; the next one is loop again, and that is the name
  // reported.
  EXPECT_EQ(encode(support::Reference{"loop"}, &s), "error: cyclic reference 'ref<loop>'");
}

TEST(EncodeValues, DeepNestingFailsInsteadOfExhaustingTheStack) {
  HostValue v = U(1);
  // Each turn moves the value into a new list of one item. Copying it would repeat the whole nest
  // on each of the 5000 turns.
  for (int i = 0; i < 5000; ++i) {
    HostList l;
    l.push_back(std::move(v));
    v = HostValue(std::move(l));
  }
  EXPECT_EQ(encode(v), "error: maximum nesting depth exceeded");
}

TEST(MapCompare, OrdersByKind) {
  support::Bytes32 a{}, b{};
  b[5] = 1;
  // Thirty-two unsigned zeros, element by element equal to the zeroed array a, though it is a
  // list.
  HostList asList(32, U(0));
  EXPECT_EQ(*MapCompare(a, b), -1);
  EXPECT_EQ(*MapCompare(b, a), 1);
  EXPECT_EQ(*MapCompare(a, HostValue(asList)), 0);
  // Text is ordered by its first differing byte and not by length.
  EXPECT_EQ(*MapCompare(HostValue("b"), HostValue("ab")), 1);
  EXPECT_EQ(*MapCompare(HostValue("\xff"), HostValue("a")), 1);  // byte-wise, unsigned
  EXPECT_EQ(*MapCompare(I(-5), I(2)), -1);
  EXPECT_FALSE(MapCompare(true, false));  // booleans order only as whole keys
  EXPECT_FALSE(MapCompare(HostValue(asList), a));  // a list is no array key
  // Byte strings byte-wise, a proper prefix first, a 32-byte array among
  // them as its bytes; big integers by value.
  const HostValue one(support::Bytes{0x01}), oneTwo(support::Bytes{0x01, 0x02}), two(support::Bytes{0x02});
  EXPECT_EQ(*MapCompare(one, oneTwo), -1);
  EXPECT_EQ(*MapCompare(two, oneTwo), 1);
  EXPECT_EQ(*MapCompare(one, one), 0);
  // The array starts with 00 and the byte string is 01, so the first byte decides and the 32-byte
  // length plays no part.
  EXPECT_EQ(*MapCompare(b, one), -1);
  EXPECT_EQ(*MapCompare(one, b), 1);
  EXPECT_EQ(*MapCompare(support::BigInt(-5), support::BigInt(300)), -1);
  // The left number is 2 to the power 64, one more than an unsigned 64-bit integer can hold.
  EXPECT_EQ(*MapCompare(support::BigInt("0x10000000000000000"), support::BigInt(2)), 1);
  EXPECT_FALSE(MapCompare(support::BigInt(1), U(1)));
  EXPECT_FALSE(MapCompare(one, HostValue("a")));
}

}  // namespace
}  // namespace engineio
