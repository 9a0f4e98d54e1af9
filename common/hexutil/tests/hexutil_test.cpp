/*
 * Pins which texts the hexutil types accept, which sentinel a refusal carries and what is written
 * back. Reads go into objects that already hold a known value, so a failed read that wrote
 * something would show. The JSON test compares whole messages, because the readers' sentinels end
 * up as text there.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/hexutil/hexutil.h"

namespace common::hexutil {
namespace {

const support::Sentinel* const kNone = nullptr;

// A null err means the read must succeed and give want; in the failing rows want is a filler that
// is not compared.
struct NumberCase {
  std::string input;
  std::uint64_t want;
  const support::Sentinel* err;
};

TEST(HexutilUint64, ReadsStrictNumberText) {
  const NumberCase cases[] = {
      {"", 0, kNone},
      {"0x0", 0, kNone},
      {"0xff", 255, kNone},
      {"0XFF", 255, kNone},
      {"0xffffffffffffffff", UINT64_MAX, kNone},
      {"0x", 0, &ErrEmptyNumber},
      {"0x00", 0, &ErrLeadingZero},
      {"0x01", 0, &ErrLeadingZero},
      {"ff", 0, &ErrMissingPrefix},
      {"0", 0, &ErrMissingPrefix},
      {"1x5", 0, &ErrMissingPrefix},
      {"0xg1", 0, &ErrSyntax},
      {"0x-1", 0, &ErrSyntax},
      // The length test comes first: 17 digits are out of range even if bad.
      {"0x1" + std::string(16, '0'), 0, &ErrUint64Range},
      {"0x1" + std::string(16, 'z'), 0, &ErrUint64Range},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    // No row expects 7, so a success that stored nothing and a failure that stored something are
    // both caught.
    Uint64 v(7);
    auto st = v.UnmarshalText(c.input);
    if (c.err == nullptr) {
      ASSERT_TRUE(st) << st.error().Message();
      EXPECT_EQ(v.ToUint64(), c.want);
    } else {
      ASSERT_FALSE(st);
      EXPECT_TRUE(st.error().Is(*c.err)) << st.error().Message();
      EXPECT_EQ(v.ToUint64(), 7u) << "a failed read must leave the value";
    }
  }
  EXPECT_EQ(Uint64(0).String(), "0x0");
  EXPECT_EQ(Uint64(0xabc).MarshalText(), "0xabc");
}

TEST(HexutilNarrowUints, OverflowIsUintRangeNotUint64Range) {
  Uint8 u8;
  auto st = u8.UnmarshalText("0x100");
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().Is(ErrUintRange));
  EXPECT_FALSE(st.error().Is(ErrUint64Range));
  // The text speaks of 64 bits even for an 8-bit type, so the sentinel's identity, not the
  // message, tells the two range errors apart.
  EXPECT_EQ(st.error().Message(), "hex number > 64 bits");
  // Two digits are within the length limit, so the bad characters decide the error.
  EXPECT_TRUE(u8.UnmarshalText("0xzz").error().Is(ErrSyntax));
  ASSERT_TRUE(u8.UnmarshalText("0xff"));
  EXPECT_EQ(u8.ToInt(), 255);
  // 17 digits fail on length, "0x100" above on the comparison with 255; both paths must give
  // ErrUintRange.
  EXPECT_TRUE(u8.UnmarshalText("0x" + std::string(17, 'f')).error().Is(ErrUintRange));

  Uint16 u16;
  EXPECT_TRUE(u16.UnmarshalText("0x10000").error().Is(ErrUintRange));
  ASSERT_TRUE(u16.UnmarshalText("0xFFFF"));
  EXPECT_EQ(u16.ToInt(), 0xffff);
  EXPECT_EQ(u16.String(), "0xffff");

  Uint u;
  // This is 2^64, the smallest value that no longer fits.
  EXPECT_TRUE(u.UnmarshalText("0x1" + std::string(16, '0')).error().Is(ErrUintRange));
  EXPECT_TRUE(u.UnmarshalText("0x00").error().Is(ErrLeadingZero));
  ASSERT_TRUE(u.UnmarshalText("0x10"));
  EXPECT_EQ(u.ToInt(), 16u);
}

TEST(HexutilBig, ReadsUpTo256BitsAndWritesSign) {
  Big b;
  // The largest accepted value: 64 digits f make 2^256 - 1.
  ASSERT_TRUE(b.UnmarshalText("0x" + std::string(64, 'f')));
  EXPECT_EQ(b.ToInt(), (support::BigInt(1) << 256) - 1);
  // 19 digits, more than a 64-bit number can hold.
  ASSERT_TRUE(b.UnmarshalText("0x123456789abcdef0123"));
  EXPECT_EQ(b.ToInt(), support::BigInt("0x123456789abcdef0123"));
  EXPECT_EQ(b.String(), "0x123456789abcdef0123");

  // 65 digits, the value 2^256, one past the limit.
  auto st = b.UnmarshalText("0x1" + std::string(64, '0'));
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().Is(ErrBig256Range));
  EXPECT_EQ(st.error().Message(), "hex number > 256 bits");
  // Still the value of the last good read.
  EXPECT_EQ(b.ToInt(), support::BigInt("0x123456789abcdef0123"));
  // The sign stands where the prefix must begin, so negative text that EncodeBig writes cannot be
  // read back.
  EXPECT_TRUE(b.UnmarshalText("-0x1").error().Is(ErrMissingPrefix));
  EXPECT_TRUE(b.UnmarshalText("0x0f").error().Is(ErrLeadingZero));
  ASSERT_TRUE(b.UnmarshalText(""));
  EXPECT_EQ(b.ToInt(), 0);

  EXPECT_EQ(Big(0).String(), "0x0");
  EXPECT_EQ(Big(-255).String(), "-0xff");
  // 200 bits are 50 hex digits, so the 1 is followed by 50 zeros.
  EXPECT_EQ(EncodeBig(support::BigInt(1) << 200), "0x1" + std::string(50, '0'));
}

TEST(HexutilBytes, ReadsPairsAndWritesLowerCase) {
  Bytes b;
  // The leading 00 is a byte of its own and must survive; the mixed case comes back as lower case.
  ASSERT_TRUE(b.UnmarshalText("0x00Ab"));
  EXPECT_EQ(b.ToBytes(), (support::Bytes{0x00, 0xab}));
  EXPECT_EQ(b.String(), "0x00ab");
  EXPECT_TRUE(b.UnmarshalText("0x123").error().Is(ErrOddLength));
  EXPECT_TRUE(b.UnmarshalText("123456").error().Is(ErrMissingPrefix));
  // The first pair is good and the second bad, so a reader that wrote straight into the object
  // would change it.
  EXPECT_TRUE(b.UnmarshalText("0x12zz").error().Is(ErrSyntax));
  EXPECT_EQ(b.ToBytes(), (support::Bytes{0x00, 0xab}));
  // Valid for bytes, whereas the number types refuse "0x" with ErrEmptyNumber.
  ASSERT_TRUE(b.UnmarshalText("0x"));
  EXPECT_TRUE(b.ToBytes().empty());
  ASSERT_TRUE(Bytes(support::Bytes{1}).MarshalText() == "0x01");
  // Filled again so that the clearing by empty text can be seen.
  b = Bytes(support::Bytes{1});
  ASSERT_TRUE(b.UnmarshalText(""));
  EXPECT_TRUE(b.ToBytes().empty());
  EXPECT_EQ(Bytes().String(), "0x");
}

TEST(HexutilJSON, OnlyStringsAndDecodeErrorsBecomeTypeErrors) {
  Uint64 v;
  // The raw string keeps the inner quotes, which belong to the JSON text.
  ASSERT_TRUE(v.UnmarshalJSON(R"("0x2a")"));
  EXPECT_EQ(v.ToUint64(), 42u);
  ASSERT_TRUE(v.UnmarshalJSON(R"("")"));
  EXPECT_EQ(v.ToUint64(), 0u);

  // The last two are a lone quote and a string that is not closed.
  for (std::string_view bad : {"null", "42", "\"", "\"0x1"}) {
    SCOPED_TRACE(bad);
    auto st = v.UnmarshalJSON(bad);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().Message(), "json: cannot unmarshal non-string into value of type hexutil.Uint64");
    EXPECT_FALSE(IsDecodeError(st.error()));
  }
  auto st = v.UnmarshalJSON(R"("0x00")");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(),
            "json: cannot unmarshal hex number with leading zero digits into value of type hexutil.Uint64");

  // Escapes are not resolved: \u0061 is not the digit a.
  Bytes b;
  // The two escapes are twelve characters, an even count, so the length check passes and the
  // backslash is what fails.
  EXPECT_EQ(b.UnmarshalJSON(R"("0x\u0061\u0061")").error().Message(),
            "json: cannot unmarshal invalid hex string into value of type hexutil.Bytes");
  ASSERT_TRUE(b.UnmarshalJSON(R"("0xcafe")"));
  EXPECT_EQ(b.ToBytes(), (support::Bytes{0xca, 0xfe}));

  Big big;
  EXPECT_EQ(big.UnmarshalJSON("1").error().Message(),
            "json: cannot unmarshal non-string into value of type hexutil.Big");
  Uint8 u8;
  // The range message names 64 bits for Uint8 too, since the sentinel's text is copied in.
  EXPECT_EQ(u8.UnmarshalJSON(R"("0x100")").error().Message(),
            "json: cannot unmarshal hex number > 64 bits into value of type hexutil.Uint8");
}

}  // namespace
}  // namespace common::hexutil
