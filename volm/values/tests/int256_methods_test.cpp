/*
 * Calls the u256 and i256 methods by number and compares the host form of each result, or the
 * overflow text, with tables of cases. Operands are written as BigInt, which can state bounds such
 * as 2^256 - 1 and -2^255 exactly. The two types use the same method numbers, so one layout
 * builder and one runner serve both. Many cases sit at the limits of 64, 255 and 256 bits, where
 * signed and unsigned results part.
 */
#include <gtest/gtest.h>

#include "volm/values/int256.h"
#include "volm/values/method.h"
#include "volm/values/tests/methods_testing.h"

namespace volm::values {
namespace {

using support::BigInt;
using support::Bytes;
using support::HostValue;
using testing::Call;
using testing::Entry;

// The first value too large for an i256, whose range is -2^255 to 2^255 - 1.
const BigInt kTwo255 = BigInt(1) << 255;
const BigInt kTwo64 = BigInt(1) << 64;

Register U(const BigInt& v) { return NewU256(Uint256::FromBig(v)); }
// A negative number is stored as its 256-bit two's complement, so I(-1) holds 32 bytes of ff.
Register I(const BigInt& v) { return NewI256(Uint256::FromBig(v)); }

struct Case {
  const char* name;
  const MethodTable* table;
  std::uint8_t code;
  // The receiver comes first, then the other operand if the method takes one.
  std::vector<Register> inputs;
  HostValue want;
  // Null means that the call must succeed. Otherwise this is the text of the expected
  // OverflowError, and want is ignored.
  const char* error = nullptr;
};

void RunCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = Call(*c.table, c.code, c.inputs);
    if (c.error) {
      testing::ExpectRaises(r, "builtin.OverflowError", c.error);
    } else {
      // A fatal check returns from RunCases, so a failed call is never read as a value, and the
      // cases after it in the table are not run.
      ASSERT_TRUE(r.has_value()) << r.error().Error();
      EXPECT_EQ(r->Norm(), c.want);
    }
  }
}

// The two tables differ in just three things: the type's own name, whether method 9 exists, and
// the name and result type of method 20, which converts to the other signedness.
std::vector<Entry> Layout(const std::string& own, bool addr, const std::string& convert, const std::string& other) {
  std::vector<Entry> e = {
      {3, "__join__", 20, {own}, own}, {4, "__lt__", 10, {own}, "bool"}, {5, "__gt__", 10, {own}, "bool"},
      {6, "__eq__", 10, {own}, "bool"}, {7, "__bool__", 10, {}, "bool"}, {8, "__str__", 10, {}, "string"},
      {16, "Abs", 10, {}, own},         {17, "ToBytes", 10, {}, "bytes"}, {18, "ToU64", 10, {}, "u64"},
      {19, "ToI64", 10, {}, "i64"},     {20, convert, 10, {}, other},
  };
  if (addr) e.push_back({9, "__addr__", 10, {}, "address"});
  return e;
}

TEST(Int256Methods, Layout) {
  testing::ExpectLayout(U256Methods(), "u256", Layout("u256", true, "ToI256", "i256"));
  testing::ExpectLayout(I256Methods(), "i256", Layout("i256", false, "ToU256", "u256"));
  // Compares addresses: an i256 register must point to the one shared table, not to an equal copy.
  EXPECT_EQ(Register(NewI256(0)).Methods(), &I256Methods());
}

TEST(Int256Methods, SpecialMethods) {
  const MethodTable* u = &U256Methods();
  const MethodTable* i = &I256Methods();
  const BigInt max256 = (BigInt(1) << 256) - 1;
  // Addresses are big-endian: the number 1 sets the last of the 32 bytes, and 2^255 sets the top
  // bit of the first.
  support::Bytes32 one{};
  one[31] = 0x01;
  support::Bytes32 high{};
  high[0] = 0x80;
  // The comparison rows catch a mix-up of the tables: as raw bits -1 is the largest number there
  // is, so an unsigned test would wrongly call 1 less than -1.
  RunCases({
      {"u256 join", u, 3, {U(2), U(3)}, BigInt(5)},
      {"u256 join overflows", u, 3, {U(max256), U(1)}, {}, "addition overflow"},
      {"i256 join across zero", i, 3, {I(-3), I(5)}, BigInt(2)},
      {"i256 join at the signed bound", i, 3, {I(kTwo255 - 2), I(1)}, {}, "addition overflow"},
      {"u256 lt", u, 4, {U(1), U(max256)}, true},
      {"i256 lt is signed", i, 4, {I(1), I(-1)}, false},
      {"i256 gt is signed", i, 5, {I(1), I(-1)}, true},
      {"u256 gt", u, 5, {U(1), U(max256)}, false},
      {"u256 eq", u, 6, {U(kTwo64), U(kTwo64)}, true},
      {"i256 eq", i, 6, {I(-1), I(1)}, false},
      {"u256 bool of 0", u, 7, {U(0)}, false},
      {"i256 bool of 0", i, 7, {I(0)}, false},
      {"i256 bool of -1", i, 7, {I(-1)}, true},
      {"u256 str of 0", u, 8, {U(0)}, "0"},
      {"u256 str of 2^64", u, 8, {U(kTwo64)}, "18446744073709551616"},
      {"i256 str of -5", i, 8, {I(-5)}, "-5"},
      {"i256 str of the least",
       i,
       8,
       {I(-kTwo255)},
       "-57896044618658097711785492504343953926634992332820282019728792003956564819968"},
      {"u256 addr of 1 keeps the leading zeros", u, 9, {U(1)}, one},
      {"u256 addr of 2^255", u, 9, {U(kTwo255)}, high},
  });
}

TEST(Int256Methods, NamedMethods) {
  const MethodTable* u = &U256Methods();
  const MethodTable* i = &I256Methods();
  const BigInt maxI64 = BigInt(I64::kMax);
  // Some results follow from the width. The absolute value of -2^255 would be 2^255, which an i256
  // cannot hold, so the number stays as it is. ToBytes drops leading zeros, so 256 gives 01 00 and
  // 0 gives no bytes, while -1 needs all 32. The signed ToI64 goes by magnitude, which makes
  // -(2^63 - 1) the least value it takes. The two tables also word their conversion errors
  // differently: the i256 texts end in "error".
  RunCases({
      {"u256 abs", u, 16, {U(7)}, BigInt(7)},
      {"i256 abs of -5", i, 16, {I(-5)}, BigInt(5)},
      {"i256 abs of the least stays negative", i, 16, {I(-kTwo255)}, BigInt(-kTwo255)},
      {"u256 bytes of 0", u, 17, {U(0)}, Bytes{}},
      {"u256 bytes of 256", u, 17, {U(256)}, Bytes{0x01, 0x00}},
      {"i256 bytes of 0", i, 17, {I(0)}, Bytes{}},
      {"i256 bytes of -1", i, 17, {I(-1)}, Bytes(32, 0xff)},
      {"u256 to u64", u, 18, {U(kTwo64 - 1)}, std::uint64_t(~0ull)},
      {"u256 to u64 overflows", u, 18, {U(kTwo64)}, {}, "U64 overflow"},
      {"i256 to u64", i, 18, {I(kTwo64 - 1)}, std::uint64_t(~0ull)},
      {"i256 to u64 of -1", i, 18, {I(-1)}, {}, "U64 overflow error"},
      {"i256 to u64 of 2^64", i, 18, {I(kTwo64)}, {}, "U64 overflow error"},
      {"u256 to i64", u, 19, {U(maxI64)}, std::int64_t{I64::kMax}},
      {"u256 to i64 overflows", u, 19, {U(maxI64 + 1)}, {}, "I64 overflow"},
      {"i256 to i64 of -(2^63-1)", i, 19, {I(-maxI64)}, std::int64_t{-I64::kMax}},
      {"i256 to i64 tests the magnitude", i, 19, {I(-maxI64 - 1)}, {}, "I64 overflow error"},
      {"i256 to i64 of 2^63", i, 19, {I(maxI64 + 1)}, {}, "I64 overflow error"},
      {"u256 to i256 takes 2^255-1", u, 20, {U(kTwo255 - 1)}, BigInt(kTwo255 - 1)},
      {"u256 to i256 refuses 2^255", u, 20, {U(kTwo255)}, {}, "I256 overflow"},
      {"i256 to u256 of 0", i, 20, {I(0)}, BigInt(0)},
      {"i256 to u256 of -1", i, 20, {I(-1)}, {}, "U256 overflow error"},
  });
}

}  // namespace
}  // namespace volm::values
