/*
 * Tests the 256-bit unsigned and signed values: checked arithmetic, bit operations, comparison,
 * conversions, and their encoded and host forms. Expected numbers are computed in arbitrary-width
 * BigInt, so they cannot wrap the way the values under test could. Operands go in through U and I,
 * and results come back through Num, which turns either type into a BigInt or passes on its
 * exception. Check then runs a list of deferred operations and compares the number, or the error
 * text and class. The decoding tests use their own path, because decoder failures are a different
 * error type from runtime exceptions.
 */
#include <gtest/gtest.h>

#include <functional>

#include "support/format.h"
#include "volm/values/int256.h"
#include "zuna/decoder.h"
#include "zuna/encoder.h"

namespace volm::values {
namespace {

using support::BigInt;

// As a bit pattern this is the sign bit alone, so it is the magnitude of the lowest I256, -2^255,
// and one above the highest, 2^255-1.
const BigInt kTwo255 = BigInt(1) << 255;
// One past the highest U256; the tests write that highest value as kTwo256 - 1.
const BigInt kTwo256 = BigInt(1) << 256;

Uint256 Bits(const BigInt& v) { return Uint256::FromBig(v); }
U256 U(const BigInt& v) { return U256(Bits(v)); }
I256 I(const BigInt& v) { return I256(Bits(v)); }

// Any result as its host integer, to compare across both types.
template <class T>
Expected<BigInt> Num(Expected<Ref<T>> r) {
  // The exception passes through unchanged, so Check can still compare its text and class.
  // Dereferencing comes after this test because a failed result holds no value.
  if (!r) return std::unexpected(r.error());
  return (*r)->Norm().template Get<BigInt>();
}

// One deferred operation and its outcome. When error is set, want is ignored and the call must
// fail with that text and with class cls; when error is null, cls is ignored. The overflow class
// is the default, so the zero-divisor rows have to name theirs.
struct Case {
  const char* name;
  std::function<Expected<BigInt>()> op;
  BigInt want = 0;
  const char* error = nullptr;
  const char* cls = "builtin.OverflowError";
};

void Check(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    auto r = c.op();
    if (c.error) {
      // A fatal assertion in a helper returns from the helper alone: later cases in the list are
      // skipped, but the calling test goes on after Check. It has to be fatal because the next
      // lines read r.error(), which exists just for a failed result.
      ASSERT_FALSE(r) << c.name << " gave " << *r;
      EXPECT_EQ(r.error().Error(), c.error) << c.name;
      EXPECT_EQ(r.error().Class(), c.cls) << c.name;
    } else {
      ASSERT_TRUE(r) << c.name << ": " << r.error().Error();
      EXPECT_EQ(*r, c.want) << c.name;
    }
  }
}

// The lambdas capture max and two128 by reference. That holds because Check runs them before it
// returns, while the locals are still alive.
TEST(U256, CheckedArithmetic) {
  const BigInt max = kTwo256 - 1;
  const BigInt two128 = BigInt(1) << 128;
  // The products around 2^128 show why bit lengths alone cannot decide overflow.
  // (2^128+1)*(2^128-1) is 2^256-1 and just fits, while (2^128+1)^2 is 2^256+2^129+1 and does not.
  // An early exit based on operand sizes must still get both right.
  Check({
      {"0-1", [] { return Num(U(0).Sub(U(1))); }, 0, "subtraction overflow"},
      {"5-5", [] { return Num(U(5).Sub(U(5))); }, 0},
      {"max+1", [&] { return Num(U(max).Add(U(1))); }, 0, "addition overflow"},
      {"max+0", [&] { return Num(U(max).Add(U(0))); }, max},
      {"2^255+2^255", [&] { return Num(U(kTwo255).Add(U(kTwo255))); }, 0, "addition overflow"},
      {"2^128*2^128", [&] { return Num(U(two128).Mul(U(two128))); }, 0, "multiplication overflow"},
      {"2^128*(2^128-1)", [&] { return Num(U(two128).Mul(U(two128 - 1))); }, two128 * (two128 - 1)},
      // Operands whose bit lengths add up to 257: the product may or may not fit.
      {"(2^128-1)^2", [&] { return Num(U(two128 - 1).Mul(U(two128 - 1))); }, (two128 - 1) * (two128 - 1)},
      {"(2^128+1)*(2^128-1)", [&] { return Num(U(two128 + 1).Mul(U(two128 - 1))); }, kTwo256 - 1},
      {"(2^128+1)^2", [&] { return Num(U(two128 + 1).Mul(U(two128 + 1))); }, 0, "multiplication overflow"},
      {"0*max", [&] { return Num(U(0).Mul(U(max))); }, 0},
      {"max*1", [&] { return Num(U(max).Mul(U(1))); }, max},
      {"7/2", [] { return Num(U(7).Div(U(2))); }, 3},
      {"7%2", [] { return Num(U(7).Mod(U(2))); }, 1},
      {"7/0", [] { return Num(U(7).Div(U(0))); }, 0, "division by zero", "builtin.DivideByZeroError"},
      {"7%0", [] { return Num(U(7).Mod(U(0))); }, 0, "modulo division by zero", "builtin.DivideByZeroError"},
      {"max/3", [&] { return Num(U(max).Div(U(3))); }, max / 3},
      {"incr max", [&] { return Num(U(max).Incr()); }, 0, "increment overflow"},
      {"incr", [&] { return Num(U(max - 1).Incr()); }, max},
      {"decr 0", [] { return Num(U(0).Decr()); }, 0, "decrement overflow"},
      {"decr", [] { return Num(U(1).Decr()); }, 0},
  });
  EXPECT_EQ(U(0).Bnot()->Norm().Get<BigInt>(), max);
  // In binary 12 is 1100 and 10 is 1010, so xor gives 0110 = 6, and gives 1000 = 8, and or gives
  // 1110 = 14. Each operator has a different answer, so mixing two of them up would show.
  EXPECT_EQ(U(12).Bxor(U(10))->Norm().Get<BigInt>(), 6);
  EXPECT_EQ(U(12).Band(U(10))->Norm().Get<BigInt>(), 8);
  EXPECT_EQ(U(12).Bor(U(10))->Norm().Get<BigInt>(), 14);
  // The highest value has its top bit set; a signed comparison would take it for -1 and order it
  // below 1.
  EXPECT_TRUE(U(max).Gt(U(1)).Value());
  EXPECT_TRUE(U(1).Lt(U(max)).Value());
  EXPECT_TRUE(U(max).Eq(U(max)).Value());
}

TEST(I256, SignMagnitudeBounds) {
  // The rows pin limits narrower than the type's range. Add and Sub refuse a result of magnitude
  // 2^255-1, so (2^255-2)+1 fails although the type can hold the sum, and -2^255+0 fails as well.
  // Incr does reach 2^255-1 from below, yet refuses to start from -(2^255-1). Callers see these as
  // exceptions, so a change to the limits changes results.
  const BigInt m = kTwo255 - 1;  // MaxI256
  Check({
      {"(2^255-2)+1", [&] { return Num(I(m - 1).Add(I(1))); }, 0, "addition overflow"},
      {"(2^255-3)+1", [&] { return Num(I(m - 2).Add(I(1))); }, m - 1},
      {"-(2^255-2)+-1", [&] { return Num(I(-(m - 1)).Add(I(-1))); }, 0, "addition overflow"},
      {"-2^255+0", [&] { return Num(I(-kTwo255).Add(I(0))); }, 0, "addition overflow"},
      {"-5+5", [] { return Num(I(-5).Add(I(5))); }, 0},
      {"-3+5", [] { return Num(I(-3).Add(I(5))); }, 2},
      {"3+-5", [] { return Num(I(3).Add(I(-5))); }, -2},
      {"-3+-5", [] { return Num(I(-3).Add(I(-5))); }, -8},
      {"-2^255+-2^255", [&] { return Num(I(-kTwo255).Add(I(-kTwo255))); }, 0, "addition overflow"},
      {"-3-5", [] { return Num(I(-3).Sub(I(5))); }, -8},
      {"3--5", [] { return Num(I(3).Sub(I(-5))); }, 8},
      {"-3--5", [] { return Num(I(-3).Sub(I(-5))); }, 2},
      {"-5--3", [] { return Num(I(-5).Sub(I(-3))); }, -2},
      {"3-5", [] { return Num(I(3).Sub(I(5))); }, -2},
      {"(2^255-2)--1", [&] { return Num(I(m - 1).Sub(I(-1))); }, 0, "subtraction overflow"},
      {"-(2^255-2)-1", [&] { return Num(I(-(m - 1)).Sub(I(1))); }, 0, "subtraction overflow"},
      {"-2^255*0", [&] { return Num(I(-kTwo255).Mul(I(0))); }, 0},
      {"-2^255*1", [&] { return Num(I(-kTwo255).Mul(I(1))); }, 0, "multiplication overflow"},
      {"-3*5", [] { return Num(I(-3).Mul(I(5))); }, -15},
      {"-3*-5", [] { return Num(I(-3).Mul(I(-5))); }, 15},
      {"2^128*2^127", [&] { return Num(I(BigInt(1) << 128).Mul(I(BigInt(1) << 127))); }, 0, "multiplication overflow"},
      {"2^128*-2^128", [&] { return Num(I(BigInt(1) << 128).Mul(I(-(BigInt(1) << 128)))); }, 0, "multiplication overflow"},
      {"incr 2^255-2", [&] { return Num(I(m - 1).Incr()); }, m},
      {"incr 2^255-1", [&] { return Num(I(m).Incr()); }, 0, "increment overflow"},
      {"incr -(2^255-2)", [&] { return Num(I(-(m - 1)).Incr()); }, -(m - 2)},
      {"incr -(2^255-1)", [&] { return Num(I(-m).Incr()); }, 0, "increment overflow"},
      {"incr -2^255", [&] { return Num(I(-kTwo255).Incr()); }, 0, "increment overflow"},
      {"incr -1", [] { return Num(I(-1).Incr()); }, 0},
      {"decr -(2^255-3)", [&] { return Num(I(-(m - 2)).Decr()); }, -(m - 1)},
      {"decr -(2^255-2)", [&] { return Num(I(-(m - 1)).Decr()); }, 0, "decrement overflow"},
      {"decr 0", [] { return Num(I(0).Decr()); }, -1},
      {"decr 2^255-1", [&] { return Num(I(m).Decr()); }, m - 1},
  });
}

TEST(I256, DivisionAndBits) {
  // Division truncates toward zero and the remainder takes the sign of the dividend: -7/2 is -3,
  // and -7 - 2*(-3) leaves -1. With a divisor of -2, 7 leaves +1. The quotient -2^255/-1 would be
  // 2^255, one above the maximum, so it raises, while the remainder of the same pair is simply 0.
  Check({
      {"-7/2", [] { return Num(I(-7).Div(I(2))); }, -3},
      {"7/-2", [] { return Num(I(7).Div(I(-2))); }, -3},
      {"-7/-2", [] { return Num(I(-7).Div(I(-2))); }, 3},
      {"-7%2", [] { return Num(I(-7).Mod(I(2))); }, -1},
      {"7%-2", [] { return Num(I(7).Mod(I(-2))); }, 1},
      {"-2^255/-1", [&] { return Num(I(-kTwo255).Div(I(-1))); }, 0, "division overflow"},
      {"-2^255/1", [&] { return Num(I(-kTwo255).Div(I(1))); }, -kTwo255},
      {"-2^255%-1", [&] { return Num(I(-kTwo255).Mod(I(-1))); }, 0},
      {"-2^255/0", [&] { return Num(I(-kTwo255).Div(I(0))); }, 0, "division by zero", "builtin.DivideByZeroError"},
      {"5%0", [] { return Num(I(5).Mod(I(0))); }, 0, "modulo division by zero", "builtin.DivideByZeroError"},
  });
  // In two's complement, flipping the bits of x gives -x-1, so 0 becomes -1 and 41 becomes -42.
  EXPECT_EQ(I(0).Bnot()->Norm().Get<BigInt>(), -1);
  EXPECT_EQ(I(41).Bnot()->Norm().Get<BigInt>(), -42);
  // These work on the sign-extended pattern. -1 is all ones, so the mask 255 comes back whole and
  // xor with 1 clears the lowest bit, giving -2. -8 ends in 000, so or with 1 gives -7.
  EXPECT_EQ(I(-1).Band(I(255))->Norm().Get<BigInt>(), 255);
  EXPECT_EQ(I(-1).Bxor(I(1))->Norm().Get<BigInt>(), -2);
  EXPECT_EQ(I(-8).Bor(I(1))->Norm().Get<BigInt>(), -7);
  EXPECT_TRUE(I(1).Gt(I(-1)).Value());
  EXPECT_FALSE(I(1).Lt(I(-1)).Value());
  // Compared as plain bits, 2^255 would come out above 2^255-1; the sign has to be taken into
  // account first.
  EXPECT_TRUE(I(-kTwo255).Lt(I(kTwo255 - 1)).Value());
  EXPECT_TRUE(I(-2).Lt(I(-1)).Value());
  EXPECT_TRUE(I(-1).Eq(I(-1)).Value());
  // The magnitude is an unsigned 256-bit number because 2^255 has no positive I256 form.
  EXPECT_EQ(I(-kTwo255).Magnitude(), Bits(kTwo255));
  EXPECT_EQ(I(-kTwo255).Sign(), -1);
  EXPECT_EQ(I(0).Sign(), 0);
}

TEST(Int256, Conversions) {
  // The two directions have different limits. Going to signed, 2^255-1 is refused and 2^255-2 is
  // the largest accepted value in these rows; going to unsigned, 2^255-1 passes and -1 is refused.
  const BigInt m = kTwo255 - 1;
  Check({
      {"u(2^255-1).I256", [&] { return Num(U(m).I256()); }, 0, "conversion overflow"},
      {"u(2^255-2).I256", [&] { return Num(U(m - 1).I256()); }, m - 1},
      {"u(max).I256", [&] { return Num(U(kTwo256 - 1).I256()); }, 0, "conversion overflow"},
      {"i(-1).U256", [] { return Num(I(-1).U256()); }, 0, "conversion overflow"},
      {"i(0).U256", [] { return Num(I(0).U256()); }, 0},
      {"i(2^255-1).U256", [&] { return Num(I(m).U256()); }, m},
  });
}

TEST(Int256, DataAndNorm) {
  // This local Case hides the one used by Check. In the hex, 03 leads zero and positive values and
  // 04 negative ones, followed by the magnitude in big-endian bytes without leading zeros. So 256
  // is 03 01 00, -5 is 04 05, and 0 is 03 with nothing after it.
  struct Case { Register reg; std::string hex; BigInt norm; };
  const Case cases[] = {
      {Register(NewU256(0)), "03", 0},
      {Register(NewU256(256)), "030100", 256},
      {Register(MakeRef<U256>(Bits(kTwo256 - 1))), "03" + std::string(64, 'f'), kTwo256 - 1},
      {Register(NewI256(0)), "03", 0},
      {Register(MakeRef<I256>(Bits(-1))), "0401", -1},
      {Register(MakeRef<I256>(Bits(-5))), "0405", -5},
      {Register(MakeRef<I256>(Bits(-kTwo255))), "0480" + std::string(62, '0'), -kTwo255},
      {Register(MakeRef<I256>(Bits(kTwo255 - 1))), "037f" + std::string(62, 'f'), kTwo255 - 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(support::HexEncode(c.reg.Data()), c.hex);
    EXPECT_EQ(c.reg.Norm(), support::HostValue(c.norm)) << c.hex;
    EXPECT_EQ(c.reg.Copy().Data(), c.reg.Data());
  }
  EXPECT_EQ(Register(NewU256(1)).Type()->String(), "u256");
  EXPECT_EQ(Register(NewI256(1)).Type()->String(), "i256");
  EXPECT_EQ(Register(NewU256(1)).Methods(), &U256Methods());
  EXPECT_EQ(Zero256, Uint256(0));
  EXPECT_EQ(support::HexEncode(I256(MaxI256).Data()), "037f" + std::string(62, 'f'));
}

// Decodes a standalone element into a fresh value of T.
template <class T>
support::Result<BigInt> Decode(const std::string& hex) {
  auto d = zuna::NewDezunarizer(support::HexDecode(hex).value());
  if (!d) return std::unexpected(d.error());
  // T starts out default-constructed and Dezunarize fills it in place, so v is read only after
  // that call has succeeded.
  T v;
  if (auto st = v.Dezunarize(*d); !st) return std::unexpected(st.error());
  return v.Norm().template Get<BigInt>();
}

TEST(Int256, Decoding) {
  const std::string ones32 = std::string(64, 'f');
  EXPECT_EQ(Decode<U256>("030005").value(), 5);
  EXPECT_EQ(Decode<U256>("00").value(), 0);
  EXPECT_EQ(Decode<U256>("0400").value(), 0) << "negint 0 is 0";
  // A negative integer is accepted for the unsigned type and wraps modulo 2^256: -1 becomes
  // 2^256-1.
  EXPECT_EQ(Decode<U256>("0401").value(), kTwo256 - 1);
  EXPECT_EQ(Decode<I256>("0401").value(), -1);
  EXPECT_EQ(Decode<I256>("0380" + std::string(62, '0')).value(), -kTwo255);
  // The wrap also applies to the signed type. The input means -(2^255+1); adding 2^256 gives
  // 2^255-1, so a negative encoding comes out as the highest positive value.
  EXPECT_EQ(Decode<I256>("0480" + std::string(60, '0') + "01").value(), kTwo255 - 1);
  EXPECT_EQ(Decode<U256>("03" + ones32).value(), kTwo256 - 1);
  EXPECT_EQ(Decode<U256>("0300" + ones32).value(), kTwo256 - 1) << "a leading zero byte is accepted";

  // Both inputs carry the magnitude 2^256, a one followed by 32 zero bytes, which is the first
  // that needs more than 256 bits. The leading zero byte accepted above shows that the value
  // counts, not the byte length.
  for (const std::string& bad : {"0301" + std::string(64, '0'), "0401" + std::string(64, '0')}) {
    auto r = Decode<I256>(bad);
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error().Message(), "overflow for 256-bit numeric");
  }
  auto word = Decode<U256>("0661");
  ASSERT_FALSE(word);
  EXPECT_EQ(word.error().Message(),
            "incompatible wire: unexpected wiretype 'word'. expected one of: {null, posint, negint}");

  // The hooks let a 256-bit value stand inside a larger encoding.
  zuna::Zunarizer z;
  // Both values go into the same encoder, one signed and one unsigned. The packed bytes end with
  // their magnitudes 02 and 07 in call order, so the sign of -2 is not in its own body byte.
  ASSERT_TRUE(z.Zunarize(I(-2)));
  ASSERT_TRUE(z.Zunarize(U(7)));
  EXPECT_EQ(support::HexEncode(z.Packed()), "0e2f04130207");
}

}  // namespace
}  // namespace volm::values
