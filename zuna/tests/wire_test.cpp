/*
 * Checks the parts the encoding rests on: varints, the names and classes of wire types, and error
 * texts, along with one sample that is encoded and decoded as a whole. The varint tests work in
 * two directions. One writes numbers with appendVarint and hands the result to consumeVarint; the
 * other feeds consumeVarint handwritten input, including forms the writer does not produce.
 */
#include <gtest/gtest.h>

#include <limits>

#include "zuna/tests/hex.h"
#include "zuna/varint.h"
#include "zuna/wire.h"
#include "zuna/zuna.h"

namespace zuna {
namespace {

using testing::H;
using testing::Hex;

// The worked example of the format comment in wire.h, both ways.
TEST(Wire, FormatCommentExample) {
  // A pack with three tag bytes (3F): a posint at offset 0 (03), a word at 2 (26) and a document
  // at 4 (4D). The data follows in that order: 01 2C is 300, 68 69 is "hi", and 2F 06 15 61 03 05
  // is the document without its 0D.
  constexpr std::string_view kExample = "0E 3F 03 26 4D 01 2C 68 69 2F 06 15 61 03 05";
  Document doc;
  ASSERT_TRUE(doc.Set("a", std::uint64_t{5}));
  Zunarizer z;
  z.ZunarizeUint(300);
  z.ZunarizeString("hi");
  z.ZunarizeDocument(doc);
  EXPECT_EQ(Hex(z.Packed()), kExample);

  auto d = NewDezunarizer(H(kExample));
  ASSERT_TRUE(d);
  auto pack = d->DezunarizePacked();
  ASSERT_TRUE(pack);
  EXPECT_EQ(pack->DezunarizeUint(), 300u);
  EXPECT_EQ(pack->DezunarizeString(), "hi");
  auto back = pack->DezunarizeDocument();
  // The outer check rules out a read error, the inner one a null in place of the document.
  ASSERT_TRUE(back && *back);
  EXPECT_EQ(**back, doc);
  EXPECT_TRUE(pack->Done());
}

TEST(WireType, NamesAndClasses) {
  struct Case {
    std::uint8_t v;
    std::string_view name;
    // IsNull holds for reserved and unknown types as well, so it does not single out wire type 0;
    // IsValid tells them apart. A load is valid but not compound.
    bool null, valid, compound;
  };
  const Case cases[] = {
      {0, "null", true, true, false},      {1, "false", false, true, false},
      {2, "true", false, true, false},     {3, "posint", false, true, false},
      {4, "negint", false, true, false},   {5, "raw", false, true, false},
      {6, "word", false, true, false},     {7, "float", false, true, false},
      {8, "reserved", true, false, false}, {12, "reserved", true, false, false},
      {13, "document", false, true, true}, {14, "pack", false, true, true},
      {15, "load", false, true, false},    {16, "unknown", true, false, false},
      {255, "unknown", true, false, false},
  };
  for (const auto& c : cases) {
    const WireType w(c.v);
    EXPECT_EQ(w.String(), c.name) << int(c.v);
    EXPECT_EQ(w.IsNull(), c.null) << int(c.v);
    EXPECT_EQ(w.IsValid(), c.valid) << int(c.v);
    EXPECT_EQ(w.IsCompound(), c.compound) << int(c.v);
  }
}

TEST(Varint, WritesMinimalForms) {
  struct Case {
    std::uint64_t v;
    std::string_view hex;
  };
  // The values sit on both sides of a change in length: 127 and 128, 16383 and 16384. 143 is the
  // load tag for eight tag bytes, 8 << 4 | 15.
  const Case cases[] = {
      {0, "00"},
      {127, "7F"},
      {128, "80 01"},
      {143, "8F 01"},
      {16383, "FF 7F"},
      {16384, "80 80 01"},
      {std::uint64_t{1} << 63, "80 80 80 80 80 80 80 80 80 01"},
      {std::numeric_limits<std::uint64_t>::max(), "FF FF FF FF FF FF FF FF FF 01"},
  };
  for (const auto& c : cases) {
    support::Bytes out;
    appendVarint(out, c.v);
    EXPECT_EQ(out, H(c.hex)) << c.v;
    // The length computed in advance must match the bytes really written, or room reserved by it
    // would be wrong.
    EXPECT_EQ(varintLen(c.v), out.size());
    const VarintRead r = consumeVarint(out.data(), out.data() + out.size());
    EXPECT_EQ(r.error, nullptr);
    EXPECT_EQ(r.value, c.v);
    EXPECT_EQ(r.consumed, out.size());
  }
}

TEST(Varint, ReadsLenientlyAndRefusesOverflow) {
  struct Case {
    std::string_view hex;
    std::uint64_t value;
    std::size_t consumed;
    const support::Sentinel* error;
  };
  // Nine bytes carry 63 bits, so the tenth may add only bit 63: 01 in that place gives 2^63, while
  // 02 is an overflow.
  const Case cases[] = {
      {"80 00", 0, 2, nullptr},  // non-minimal
      {"05 FF", 5, 1, nullptr},  // stops at the first byte without continuation
      {"80 80 80 80 80 80 80 80 80 01", std::uint64_t{1} << 63, 10, nullptr},
      {"80 80 80 80 80 80 80 80 80 02", 0, 0, &errVarintOverflow},
      // Ten continuation bytes: refused without looking at an eleventh.
      {"FF FF FF FF FF FF FF FF FF FF 01", 0, 0, &errVarintOverflow},
      {"", 0, 0, &errVarintTerminated},
      {"80", 0, 0, &errVarintTerminated},
      {"FF FF FF", 0, 0, &errVarintTerminated},
  };
  for (const auto& c : cases) {
    const support::Bytes in = H(c.hex);
    const VarintRead r = consumeVarint(in.data(), in.data() + in.size());
    // Errors are compared by address, so the reader has to return these very sentinels. On failure
    // both value and consumed are 0.
    EXPECT_EQ(r.error, c.error) << c.hex;
    EXPECT_EQ(r.value, c.value) << c.hex;
    EXPECT_EQ(r.consumed, c.consumed) << c.hex;
  }
  EXPECT_EQ(errVarintOverflow.text, "varint overflows 64-bit integer");
  EXPECT_EQ(errVarintTerminated.text, "varint terminated prematurely");
}

TEST(Errors, KindsPrintTheirPrefixAndStayIdentifiable) {
  const support::Error m = MalformedTagError("varint terminated prematurely");
  EXPECT_EQ(m.Message(), "malformed tag: varint terminated prematurely");
  EXPECT_TRUE(m.Is(KindMalformedTag));
  // Wrapping adds context to an error but must not hide its kind from Is.
  EXPECT_TRUE(m.Wrap("load convert fail").Is(KindMalformedTag));
  EXPECT_EQ(IncompatibleWireError("x").Message(), "incompatible wire: x");
  EXPECT_TRUE(IncompatibleWireError("x").Is(KindIncompatibleWire));
  EXPECT_EQ(IncompatibleValueError("x").Message(), "incompatible value error: x");
  EXPECT_FALSE(IncompatibleValueError("x").Is(KindIncompatibleWire));

  EXPECT_EQ(IncompatibleWireType(WireWord, {WireNull, WirePosInt}),
            "unexpected wiretype 'word'. expected one of: {null, posint}");
  // A type outside the valid set still gets a readable name in the message.
  EXPECT_EQ(IncompatibleWireType(WireType(9), {WireRaw}), "unexpected wiretype 'reserved'. expected one of: {raw}");
  EXPECT_EQ(UnsupportedTypeError("Foo", "struct"), "unsupported type: Foo [struct]");
  // A sentinel converts to an Error that carries its text without a kind's prefix.
  EXPECT_EQ(support::Error(ErrNullPack).Message(), "null pack element");
  EXPECT_EQ(support::Error(ErrInsufficientWire).Message(), "insufficient data in wire for decode");
}

}  // namespace
}  // namespace zuna
