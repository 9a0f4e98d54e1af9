/*
 * Tests the method tables of Bool, U64 and I64, both their declared layout and what their runners
 * return. The layout tests compare each table with a full list of entries, so an added, missing or
 * renumbered method fails. The runner tests go through Call, which finds an entry by code, passes
 * the inputs with self in slot 0, and checks the result slot and type on the way. RunCases then
 * compares the result's host form or the overflow text.
 */
#include <gtest/gtest.h>

#include <limits>

#include "volm/values/int256.h"
#include "volm/values/method.h"
#include "volm/values/scalar.h"
#include "volm/values/tests/methods_testing.h"

namespace volm::values {
namespace {

using support::BigInt;
using support::Bytes;
using support::HostValue;
using testing::Call;
using testing::Entry;

constexpr std::uint64_t kU64Max = std::numeric_limits<std::uint64_t>::max();
constexpr std::int64_t kMin = I64::kMin;

// One call of a table entry: the result's host form, or the OverflowError
// text it raises.
struct Case {
  const char* name;
  const MethodTable* table;
  std::uint8_t code;
  std::vector<Register> inputs;
  HostValue want;
  const char* error = nullptr;
};

void RunCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    // Adds the case name to failures raised inside Call and ExpectRaises, whose own messages know
    // the method at most and not the row.
    SCOPED_TRACE(c.name);
    const auto r = Call(*c.table, c.code, c.inputs);
    if (c.error) {
      // The class is fixed here, so a row can expect an overflow and no other kind of exception.
      testing::ExpectRaises(r, "builtin.OverflowError", c.error);
    } else {
      // Ends the whole run at the first unexpected exception, because the next line needs a value.
      ASSERT_TRUE(r.has_value()) << r.error().Error();
      EXPECT_EQ(r->Norm(), c.want);
    }
  }
}

TEST(BoolMethods, Layout) {
  testing::ExpectLayout(BoolMethods(), "bool",
                        {
                            {3, "__join__", 20, {"bool"}, "bool"},
                            {6, "__eq__", 10, {"bool"}, "bool"},
                            {7, "__bool__", 10, {}, "bool"},
                            {8, "__str__", 10, {}, "string"},
                        });
  // Compares addresses: the value must hand out the one shared table, not an equal copy.
  EXPECT_EQ(&Bool(true).Methods(), &BoolMethods());
}

TEST(BoolMethods, Runners) {
  const MethodTable* t = &BoolMethods();
  const Register yes(Bool(true)), no(Bool(false));
  // The mixed pair is the telling one for join: true with false gives false, where an or would
  // give true. Two falses compare as equal, so __eq__ is true there while __join__ is false.
  RunCases({
      {"join is and, not or", t, 3, {yes, no}, false},
      {"join true true", t, 3, {yes, yes}, true},
      {"join false false", t, 3, {no, no}, false},
      {"eq false false", t, 6, {no, no}, true},
      {"eq true false", t, 6, {yes, no}, false},
      {"bool true", t, 7, {yes}, true},
      {"bool false", t, 7, {no}, false},
      {"str false", t, 8, {no}, "false"},
      {"str true", t, 8, {yes}, "true"},
  });
}

// Both 64-bit types share codes, names and costs, apart from code 18, whose name and result type
// are passed in as convert and other. A method added to one type alone would no longer fit this
// common list.
std::vector<Entry> Int64Layout(const std::string& own, const std::string& convert, const std::string& other) {
  return {
      {3, "__join__", 20, {own}, own},      {4, "__lt__", 10, {own}, "bool"},
      {5, "__gt__", 10, {own}, "bool"},     {6, "__eq__", 10, {own}, "bool"},
      {7, "__bool__", 10, {}, "bool"},      {8, "__str__", 10, {}, "string"},
      {16, "Abs", 10, {}, own},             {17, "ToBytes", 10, {}, "bytes"},
      {18, convert, 10, {}, other},         {19, "ToU256", 10, {}, "u256"},
      {20, "ToI256", 10, {}, "i256"},
  };
}

TEST(Int64Methods, Layout) {
  testing::ExpectLayout(U64Methods(), "u64", Int64Layout("u64", "ToI64", "i64"));
  testing::ExpectLayout(I64Methods(), "i64", Int64Layout("i64", "ToU64", "u64"));
  EXPECT_EQ(Register(I64(1)).Methods(), &I64Methods());
}

TEST(Int64Methods, SpecialMethods) {
  const MethodTable* u = &U64Methods();
  const MethodTable* i = &I64Methods();
  // Values are chosen where the two types part. As raw bits, -1 would be above 1, so lt and gt
  // show that the i64 entries compare signed. The u64 maximum prints as 18446744073709551615,
  // where a signed reading would print -1. Truth means non-zero, so -1 is true.
  RunCases({
      {"u64 join", u, 3, {U64(2), U64(3)}, std::uint64_t{5}},
      {"u64 join overflows", u, 3, {U64(kU64Max), U64(1)}, {}, "addition overflow"},
      {"i64 join across zero", i, 3, {I64(-3), I64(5)}, std::int64_t{2}},
      {"i64 join overflows", i, 3, {I64(kMin), I64(-1)}, {}, "addition overflow"},
      {"u64 lt", u, 4, {U64(1), U64(kU64Max)}, true},
      {"u64 gt", u, 5, {U64(1), U64(kU64Max)}, false},
      {"i64 lt is signed", i, 4, {I64(-1), I64(1)}, true},
      {"i64 gt is signed", i, 5, {I64(-1), I64(1)}, false},
      {"u64 eq", u, 6, {U64(7), U64(7)}, true},
      {"i64 eq", i, 6, {I64(-7), I64(7)}, false},
      {"u64 bool of 0", u, 7, {U64(0)}, false},
      {"i64 bool of -1", i, 7, {I64(-1)}, true},
      {"u64 str of 0", u, 8, {U64(0)}, "0"},
      {"u64 str of max", u, 8, {U64(kU64Max)}, "18446744073709551615"},
      {"i64 str of -5", i, 8, {I64(-5)}, "-5"},
      {"i64 str of min", i, 8, {I64(kMin)}, "-9223372036854775808"},
  });
}

TEST(Int64Methods, NamedMethods) {
  const MethodTable* u = &U64Methods();
  const MethodTable* i = &I64Methods();
  // ToBytes drops leading zero bytes, so 0 gives no bytes at all and 256 gives 01 00; negative
  // values keep their eight two's complement bytes, so -256 ends in 00 after seven ff. Abs of the
  // lowest i64 returns it unchanged, since 2^63 is one above the maximum, and raises nothing. That
  // same 2^63 as u64 is the first value ToI64 refuses. A negative i64 fails in both ToU64 and
  // ToU256, but with different texts, while ToI256 keeps its sign.
  RunCases({
      {"u64 abs", u, 16, {U64(7)}, std::uint64_t{7}},
      {"i64 abs of -5", i, 16, {I64(-5)}, std::int64_t{5}},
      {"i64 abs of min stays negative", i, 16, {I64(kMin)}, std::int64_t{kMin}},
      {"u64 bytes of 0", u, 17, {U64(0)}, Bytes{}},
      {"u64 bytes of 256", u, 17, {U64(256)}, Bytes{0x01, 0x00}},
      {"u64 bytes of max", u, 17, {U64(kU64Max)}, Bytes(8, 0xff)},
      {"i64 bytes of 0", i, 17, {I64(0)}, Bytes{}},
      {"i64 bytes of 5", i, 17, {I64(5)}, Bytes{0x05}},
      {"i64 bytes of -1", i, 17, {I64(-1)}, Bytes(8, 0xff)},
      {"i64 bytes of -256", i, 17, {I64(-256)}, Bytes{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x00}},
      {"u64 to i64", u, 18, {U64(I64::kMax)}, std::int64_t{I64::kMax}},
      {"u64 to i64 overflows", u, 18, {U64(std::uint64_t{1} << 63)}, {}, "conversion overflow"},
      {"i64 to u64", i, 18, {I64(9)}, std::uint64_t{9}},
      {"i64 to u64 of negative", i, 18, {I64(-1)}, {}, "conversion overflow"},
      {"u64 to u256", u, 19, {U64(kU64Max)}, BigInt(kU64Max)},
      {"i64 to u256", i, 19, {I64(3)}, BigInt(3)},
      {"i64 to u256 of negative", i, 19, {I64(-1)}, {}, "negative conversion to U256"},
      {"u64 to i256", u, 20, {U64(kU64Max)}, BigInt(kU64Max)},
      {"i64 to i256 of -1", i, 20, {I64(-1)}, BigInt(-1)},
      {"i64 to i256 of min", i, 20, {I64(kMin)}, BigInt(kMin)},
  });
}

}  // namespace
}  // namespace volm::values
