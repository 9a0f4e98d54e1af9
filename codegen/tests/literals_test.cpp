/*
 * Covers how literals become CodegenConstant values and how those values are written as ZUNA hex
 * text. parse_constant picks the type of a number from its sign and size and returns an error for
 * text it can't take. zunarize_constant then writes a tag byte followed by the value. The last
 * ordinary test joins the two steps for negative numbers, and the death test covers the one kind
 * of constant shown to have no such text.
 */
#include <gtest/gtest.h>

#include <string>

#include "codegen/constants.h"
#include "codegen/tests/fixture.h"
#include "diagnostics/debug_text.h"

namespace codegen {
namespace {

using namespace codegen::testing;
using volm::values::Uint256;
using CC = CodegenConstant;
namespace lit = parser::constant;

// The limits are kept as decimal text since they exceed the built-in integer types: 2^64 is the
// first value too large for u64, 2^256 the first too large for any constant.
const std::string k2To64 = "18446744073709551616";
const std::string k2To256 = "115792089237316195423570985008687907853269984665640564039457584007913129639936";
const std::string k2To256Less1 = "115792089237316195423570985008687907853269984665640564039457584007913129639935";

CompileResult<CodegenConstant> number(const std::string& text) { return parse_constant(lit::Number{text}); }

TEST(ParseConstant, NumberLiterals) {
  struct Case {
    std::string text;
    CodegenConstant result;
  };
  // A number without a minus sign becomes u64 if it fits and u256 otherwise; a negated one becomes
  // i64, then i256. Leading zeros don't count towards the size, so "0x0" with 64 more digits still
  // fits. Text without digits is zero, but of different types: "0x" and the empty text give u256,
  // "-0x" gives i64. The lowest i64 must be accepted although its magnitude, 2^63, doesn't fit a
  // positive i64.
  const Case cases[] = {
      {"0", CC::u64(0)},
      {"007", CC::u64(7)},
      {"+7", CC::u64(7)},
      {"18446744073709551615", CC::u64(~std::uint64_t{0})},
      {k2To64, CC::u256(pow2(64))},
      {"-1", CC::i64(-1)},
      {"-0", CC::i64(0)},
      {"-9223372036854775808", CC::i64(INT64_MIN)},
      {"0X1F", CC::u64(31)},
      {"0xffffffffffffffff", CC::u64(~std::uint64_t{0})},
      {"0x00000000000000000001", CC::u64(1)},
      {"0x10000000000000000", CC::u256(pow2(64))},
      {"0x", CC::u256(Uint256())},
      {"", CC::u256(Uint256())},
      {"0x" + std::string(64, 'f'), CC::u256(kAllOnes)},
      {"0x" + std::string(64, 'F'), CC::u256(kAllOnes)},
      {"0x0" + std::string(64, 'f'), CC::u256(kAllOnes)},
      {k2To256Less1, CC::u256(kAllOnes)},
      {"000" + k2To256Less1, CC::u256(kAllOnes)},
      // Negated literals past 64 signed bits: two's complement in 256 bits.
      {"-9223372036854775809", CC::i256(Uint256() - pow2(63) - Uint256(1))},
      {"-0x10", CC::i64(-16)},
      {"-0X8000000000000000", CC::i64(INT64_MIN)},
      {"-0x8000000000000001", CC::i256(Uint256() - pow2(63) - Uint256(1))},
      {"-0x8" + std::string(63, '0'), CC::i256(pow2(255))},
      {"-0x", CC::i64(0)},
  };
  for (const Case& c : cases) {
    const auto r = number(c.text);
    // Stops the test on an error, since the next line reads the value.
    ASSERT_TRUE(r.has_value()) << c.text << ": " << message(r.error());
    EXPECT_EQ(*r, c.result) << c.text << " gave " << diagnostics::debug::debug_text(*r);
  }
}

TEST(ParseConstant, RefusedNumberLiterals) {
  // A one and 64 zeros in hex is 2^256, one past the largest 256-bit value.
  const std::string hex65 = "0x1" + std::string(64, '0');
  // The magnitude 2^256 - 1 fits 256 bits unsigned, but negated it lies far below the lowest i256,
  // -2^255.
  const std::string big_negative = "-" + k2To256Less1;
  // The magnitude is 2^255 + 1, one more than the "-0x8" and 63 zeros that the test above accepts.
  const std::string just_past_i256 = "-0x8" + std::string(62, '0') + "1";
  struct Case {
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {"0xX1", "invalid type: can't parse hex number 0xX1: invalid digit found in string"},
      {"0x1x2", "invalid type: can't parse hex number 0x1x2: invalid digit found in string"},
      {hex65, "invalid type: Hex number too large: " + hex65},
      {k2To256, "invalid type: Decimal number too large: " + k2To256},
      {big_negative, "invalid type: Decimal number too large: " + big_negative},
      {just_past_i256, "invalid type: Hex number too large: " + just_past_i256},
      {"-0xg", "invalid type: can't parse hex number -0xg: invalid digit found in string"},
      {"-", "invalid type: can't parse decimal number -: invalid digit found in string"},
      {"12a", "invalid type: can't parse decimal number 12a: invalid digit found in string"},
      // A bad digit once the value has outgrown 64 bits.
      {k2To64 + "a", "invalid type: can't parse decimal number " + k2To64 + "a: invalid digit found in string"},
      // A leading "+" is taken off only for a value that fits 64 bits.
      {"+" + k2To64, "invalid type: can't parse decimal number +" + k2To64 + ": invalid digit found in string"},
  };
  for (const Case& c : cases) {
    const auto r = number(c.text);
    ASSERT_FALSE(r.has_value()) << c.text;
    EXPECT_EQ(r.error().kind(), CompileError::Kind::InvalidType);
    EXPECT_EQ(message(r.error()), c.message);
  }
}

TEST(ParseConstant, OtherLiterals) {
  using CK = ConstantContext::Kind;
  struct Case {
    parser::ConstantValue literal;
    CodegenConstant result;
  };
  // None has no constant type of its own and becomes empty bytes. A superglobal becomes a context
  // constant, which names a source and holds no value.
  const Case cases[] = {
      {lit::None{}, CC::bytes({})},
      {lit::Bool{true}, CC::boolean(true)},
      {lit::Str{"héllo"}, CC::string("héllo")},
      {lit::Bytes{{1, 2}}, CC::bytes({1, 2})},
      {lit::Superglobal{parser::Superglobal::Sender}, CC::context(ConstantContext(CK::Sender))},
      {lit::Superglobal{parser::Superglobal::Receiver}, CC::context(ConstantContext(CK::Receiver))},
      {lit::Superglobal{parser::Superglobal::Ixn}, CC::context(ConstantContext(CK::Interaction))},
      {lit::Superglobal{parser::Superglobal::Env}, CC::context(ConstantContext(CK::Environment))},
  };
  for (const Case& c : cases) {
    const auto r = parse_constant(c.literal);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(*r, c.result);
  }
}

TEST(ZunarizeConstant, ValueTexts) {
  struct Case {
    CodegenConstant c;
    std::string zuna;
  };
  // Tag 01 is false, 02 true, 03 a number, 04 a negative i64, and 06 bytes or a string. Numbers
  // are big-endian without leading zero bytes, so 256 is 03 then 0100 and zero is the tag alone. A
  // negative i64 is written as its magnitude: -1 gives 04 then 01. An i256 is written as its
  // unsigned 256-bit pattern under tag 03, so the lowest i256 and the u256 2^255 give the same
  // text.
  const Case cases[] = {
      {CC::boolean(true), "0x02"},
      {CC::boolean(false), "0x01"},
      {CC::u64(0), "0x03"},
      {CC::u64(5), "0x0305"},
      {CC::u64(256), "0x030100"},
      {CC::i64(0), "0x03"},
      {CC::i64(-1), "0x0401"},
      {CC::i64(127), "0x037f"},
      {CC::i64(INT64_MIN), "0x048000000000000000"},
      {CC::bytes({0xde, 0xad}), "0x06dead"},
      {CC::bytes({}), "0x06"},
      {CC::string(""), "0x06"},
      {CC::string("abc"), "0x06616263"},
      {CC::u256(Uint256()), "0x03"},
      {CC::u256(Uint256(1)), "0x0301"},
      {CC::u256(pow2(255)), "0x0380" + std::string(62, '0')},
      {CC::i256(pow2(255)), "0x0380" + std::string(62, '0')},
      {CC::i256(kAllOnes), "0x03" + std::string(64, 'f')},
  };
  for (const Case& c : cases) EXPECT_EQ(zunarize_constant(c.c), c.zuna) << diagnostics::debug::debug_text(c.c);

  // The negated literal below 64 signed bits travels as its 256-bit pattern.
  const auto below = number("-9223372036854775809");
  ASSERT_TRUE(below.has_value());
  // The pattern is 2^256 - 2^63 - 1: the upper 192 bits are all ones, 48 hex digits of f, and the
  // lower 64 are 7fffffffffffffff.
  EXPECT_EQ(zunarize_constant(*below), "0x03" + std::string(48, 'f') + "7fffffffffffffff");
  const auto minus16 = number("-0x10");
  ASSERT_TRUE(minus16.has_value());
  // -16 fits an i64, so it takes tag 04 and the magnitude 0x10.
  EXPECT_EQ(zunarize_constant(*minus16), "0x0410");
}

TEST(ZunarizeConstantDeathTest, ContextHasNoValue) {
  // Context constants can be parsed but not written as values, so callers must handle them before
  // asking for the text.
  EXPECT_DEATH(zunarize_constant(CC::context(ConstantContext(ConstantContext::Kind::Sender))), "no ZUNA value");
}

}  // namespace
}  // namespace codegen
