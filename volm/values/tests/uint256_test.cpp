/*
 * Checks 256-bit arithmetic against Boost's arbitrary-precision integers, which serve as the
 * reference. Operands are built as big numbers or as words and converted, and every result is
 * converted back for comparison. One test draws numbers of random width, one aims at hard
 * divisions, and the last lists edge cases by hand.
 */
#include <gtest/gtest.h>

#include <random>

#include "volm/values/uint256.h"

namespace volm::values {
namespace {

using support::BigInt;

const BigInt kMod = BigInt(1) << 256;

// Random numbers of every width, checked against arbitrary precision.
TEST(Uint256, AgreesWithArbitraryPrecision) {
  // The fixed seed repeats the same operands on each run.
  std::mt19937_64 rng(7);
  auto random = [&] {
    // Drawing the width first, from 0 to 256 bits, makes small numbers and zero common. Plain
    // 256-bit draws would almost always fill the top word.
    const int bits = static_cast<int>(rng() % 257);
    BigInt v = 0;
    for (int k = 0; k < 4; ++k) v = (v << 64) | BigInt(rng());
    return bits == 256 ? v : v % (BigInt(1) << bits);
  };
  for (int i = 0; i < 4000; ++i) {
    const BigInt x = random(), y = random();
    const Uint256 a = Uint256::FromBig(x), b = Uint256::FromBig(y);
    // Fatal, since every later comparison relies on these conversions.
    ASSERT_EQ(a.ToBig(), x);
    Uint256 r;
    EXPECT_EQ(AddOverflow(a, b, r), x + y >= kMod);
    EXPECT_EQ(r.ToBig(), (x + y) % kMod);
    EXPECT_EQ(SubOverflow(a, b, r), y > x);
    // The big-number remainder takes the sign of x - y, so kMod is added before reducing again: 1
    // - 2 gives 2^256 - 1.
    EXPECT_EQ(r.ToBig(), ((x - y) % kMod + kMod) % kMod);
    EXPECT_EQ(MulOverflow(a, b, r), x * y >= kMod) << x << " * " << y;
    EXPECT_EQ(r.ToBig(), (x * y) % kMod);
    EXPECT_EQ(a < b, x < y);
    EXPECT_EQ(a.Msb(), x == 0 ? -1 : static_cast<int>(boost::multiprecision::msb(x)));
    if (y != 0) {
      Uint256 q, m;
      DivMod(a, b, q, m);
      EXPECT_EQ(q.ToBig(), x / y);
      EXPECT_EQ(m.ToBig(), x % y);
      // Lies between 1 and 2^64 - 1, so it is never zero and takes DivMod's single-word path.
      const std::uint64_t small = static_cast<std::uint64_t>(y % BigInt(~0ull)) + 1;
      DivMod(a, Uint256(small), q, m);
      EXPECT_EQ(q.ToBig(), x / small);
      EXPECT_EQ(m.ToBig(), x % small);
    }
  }
}

// Division with digits at the extremes, where the quotient estimate is off
// and the divisor must be added back.
TEST(Uint256, DivisionWithExtremeDigits) {
  const std::uint64_t digits[] = {0, 1, 2, 0x7fffffffffffffff, 0x8000000000000000, 0x8000000000000001,
                                  0xfffffffffffffffe, 0xffffffffffffffff};
  std::mt19937_64 rng(11);
  auto pick = [&] { return digits[rng() % std::size(digits)]; };
  for (int i = 0; i < 200000; ++i) {
    const Uint256 a(pick(), pick(), pick(), pick());
    // Zeroing the upper words at random varies the divisor's length from one to four words.
    const Uint256 b(rng() % 3 ? 0 : pick(), rng() % 2 ? 0 : pick(), pick(), pick());
    if (b.IsZero()) continue;
    Uint256 q, m;
    DivMod(a, b, q, m);
    const BigInt x = a.ToBig(), y = b.ToBig();
    ASSERT_EQ(q.ToBig(), x / y) << x << " / " << y;
    ASSERT_EQ(m.ToBig(), x % y) << x << " % " << y;
  }
}

TEST(Uint256, Edges) {
  const Uint256 max = ~Uint256();
  Uint256 r;
  EXPECT_TRUE(AddOverflow(max, Uint256(1), r));
  EXPECT_TRUE(r.IsZero());
  EXPECT_TRUE(SubOverflow(Uint256(), Uint256(1), r));
  EXPECT_EQ(r, max);
  EXPECT_FALSE(MulOverflow(max, Uint256(1), r));
  EXPECT_TRUE(MulOverflow(max, Uint256(2), r));
  // Only the top word of each operand set: 2^192 * 2^64 = 2^256.
  EXPECT_TRUE(MulOverflow(Uint256(1, 0, 0, 0), Uint256(0, 0, 1, 0), r));
  // 2^192 * (2^64 - 1) is 2^256 - 2^192, which just fits.
  EXPECT_FALSE(MulOverflow(Uint256(1, 0, 0, 0), Uint256(0, 0, 0, ~0ull), r));
  EXPECT_EQ(Uint256(5).Negate().ToBig(), kMod - 5);
  EXPECT_EQ(Uint256().Negate(), Uint256());
  EXPECT_EQ(Uint256::FromBig(-1), max);
  // The constructor takes the most significant word first, so this 1 is bit 192.
  EXPECT_TRUE(Uint256(1, 0, 0, 0).Bit(192));
  EXPECT_EQ(Uint256(1, 0, 0, 0).Msb(), 192);
}

}  // namespace
}  // namespace volm::values
