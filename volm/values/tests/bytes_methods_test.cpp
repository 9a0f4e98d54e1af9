/*
 * Runs the methods of byte strings through their table, by numeric code, as a VM call would. B and
 * Text build receivers and arguments, Invoke makes the call, and HexOf and Pieces turn results
 * back into hex for comparison. Much of the weight lies on edges: null against empty, bytes that
 * are not UTF-8, and the different size rules of the number conversions.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "volm/values/address.h"
#include "volm/values/bytes.h"
#include "volm/values/int256.h"
#include "volm/values/string.h"
#include "volm/values/tests/bytes_string_util.h"
#include "volm/values/tests/methods_testing.h"

namespace volm::values {
namespace {

using testing::Call;
using testing::ExpectNamedLayout;
using testing::ExpectRaises;
using testing::Hex;

// Takes hex digits, where Text below takes the characters themselves: B("61") and Text("a") hold
// the same byte. B("") is empty, not null.
Register B(std::string_view hex) { return Register(NewBytes(Hex(hex))); }
Register Text(std::string_view text) { return Register(NewBytesFromText(std::string(text))); }

// Codes mean something only together with this table: Split is 21 here but 25 for strings.
Expected<Register> Invoke(std::uint8_t code, const Register& self, std::vector<Register> args = {}) {
  args.insert(args.begin(), self);
  return Call(BytesMethods(), code, args);
}

// Shows the content alone, without the leading 06 that Data() writes.
std::string HexOf(const Register& r) { return support::HexEncode(r.As<Bytes>()->View()); }

TEST(BytesMethods, Layout) {
  // Pins codes, names, signatures and the number beside each name. The codes are not consecutive:
  // ToU256 has 25 and ToI256 has 32.
  ExpectNamedLayout(BytesMethods(), "bytes",
                    {
                        {3, "__join__", 20, {{"other", "bytes"}}, {"result", "bytes"}},
                        {6, "__eq__", 10, {{"other", "bytes"}}, {"result", "bool"}},
                        {7, "__bool__", 10, {}, {"result", "bool"}},
                        {8, "__str__", 10, {}, {"result", "string"}},
                        {9, "__addr__", 10, {}, {"address", "address"}},
                        {10, "__len__", 10, {}, {"length", "u64"}},
                        {16, "Get", 10, {{"index", "u64"}}, {"value", "bytes"}},
                        {17, "Set", 15, {{"index", "u64"}, {"value", "bytes"}}, {"result", "bytes"}},
                        {18, "HasPrefix", 10, {{"prefix", "bytes"}}, {"ok", "bool"}},
                        {19, "HasSuffix", 10, {{"suffix", "bytes"}}, {"ok", "bool"}},
                        {20, "Contains", 30, {{"value", "bytes"}}, {"ok", "bool"}},
                        {21, "Split", 30, {{"delim", "bytes"}}, {"result", "[]bytes"}},
                        {22, "Slice", 30, {{"start", "u64"}, {"stop", "u64"}}, {"result", "bytes"}},
                        {23, "ToU64", 10, {}, {"result", "u64"}},
                        {24, "ToI64", 10, {}, {"result", "i64"}},
                        {25, "ToU256", 10, {}, {"result", "u256"}},
                        {32, "ToI256", 10, {}, {"result", "i256"}},
                    });
  EXPECT_EQ(Register(NewBytes({})).Methods(), &BytesMethods());
}

TEST(BytesMethods, Specials) {
  const Register null(NewNullBytes());
  const Register empty(NewBytes({}));

  auto joined = Invoke(3, empty, {empty});
  // Looks at the encoding because __eq__ treats null and empty as equal and could not tell them
  // apart.
  EXPECT_EQ(support::HexEncode(joined->Data()), "06") << "an empty join is not null";
  EXPECT_EQ(HexOf(*Invoke(3, B("0102"), {B("03")})), "010203");
  EXPECT_EQ(support::HexEncode(Invoke(3, null, {null})->Data()), "06");

  EXPECT_TRUE(Invoke(6, null, {empty})->AsBool().Value()) << "null and empty are equal";
  EXPECT_NE(null.Data(), empty.Data());
  EXPECT_TRUE(Invoke(6, B("0102"), {B("0102")})->AsBool().Value());
  EXPECT_FALSE(Invoke(6, B("0102"), {B("01")})->AsBool().Value());
  EXPECT_FALSE(Invoke(6, B("0102"), {B("0103")})->AsBool().Value());

  EXPECT_FALSE(Invoke(7, null)->AsBool().Value());
  EXPECT_FALSE(Invoke(7, empty)->AsBool().Value());
  // Truth depends on length, not content, so a single zero byte is true. An address differs: all
  // zeros is false there.
  EXPECT_TRUE(Invoke(7, B("00"))->AsBool().Value());

  // The explicit length 3 keeps the final zero byte, which would otherwise end the C string after
  // two.
  EXPECT_EQ(Invoke(8, B("61ff00"))->As<String>()->Text(), std::string("a\xFF\x00", 3)) << "bytes kept as they are";
  EXPECT_EQ(Invoke(10, B("61ff00"))->AsU64().Value(), 3u);
  EXPECT_EQ(Invoke(10, null)->AsU64().Value(), 0u);
}

// Data of up to 32 bytes is padded on the left: 20 bytes leave 12 zero bytes, or 24 digits, in
// front.
TEST(BytesMethods, Addr) {
  const std::string b20(40, '1'), b32(64, '2');
  struct Case {
    std::string self;
    std::string want;  // 64 hex digits
  };
  const Case cases[] = {
      {"", std::string(64, '0')},
      {b20, std::string(24, '0') + b20},
      {b32, b32},
      {"abcd", std::string(60, '0') + "abcd"},
  };
  for (const Case& c : cases) {
    auto r = Invoke(9, B(c.self));
    ASSERT_TRUE(r) << c.self;
    EXPECT_EQ(support::HexEncode(r->As<Address>()->Value()), c.want);
  }
  // 33 bytes are refused even though the extra leading byte is zero; the size decides, not the
  // value.
  ExpectRaises(Invoke(9, B("00" + b32)), "builtin.ValueError", "data too long for address");
}

TEST(BytesMethods, GetSetSlice) {
  const Register abc = Text("abc");
  EXPECT_EQ(HexOf(*Invoke(16, abc, {U64(2)})), "63");
  ExpectRaises(Invoke(16, abc, {U64(3)}), "builtin.AccessError", "index out of bounds");
  // Only the first byte of the value is used: 41 goes in and 42 is ignored, so the length stays 2.
  // String's Set puts in the whole value instead.
  EXPECT_EQ(HexOf(*Invoke(17, B("0000"), {U64(0), B("4142")})), "4100");
  ExpectRaises(Invoke(17, abc, {U64(3), B("41")}), "builtin.AccessError", "index out of bounds");
  // An empty value has no first byte to store, so it raises even though the index is good.
  ExpectRaises(Invoke(17, abc, {U64(0), B("")}), "builtin.ValueError", "empty value");
  EXPECT_EQ(HexOf(*Invoke(22, abc, {U64(1), U64(3)})), "6263");
  ExpectRaises(Invoke(22, abc, {U64(2), U64(1)}), "builtin.AccessError", "index out of bounds");
  // The set and slice calls above must have left the receiver as it was.
  EXPECT_EQ(HexOf(abc), "616263");
}

TEST(BytesMethods, PrefixSuffixContains) {
  struct Case {
    std::uint8_t code;
    const char* self;
    const char* arg;
    bool want;
  };
  // The empty argument is a prefix, a suffix and contained everywhere, even in the empty value.
  // Finding "ab" in "aab" needs the search to start again at position 1 after failing at 0.
  const Case cases[] = {
      {18, "hello", "he", true},  {18, "hello", "lo", false}, {18, "he", "hello", false},
      {18, "", "", true},         {18, "abc", "", true},      {19, "hello", "lo", true},
      {19, "hello", "he", false}, {19, "lo", "hello", false}, {19, "abc", "", true},
      {20, "hello", "ll", true},  {20, "hello", "lol", false}, {20, "", "", true},
      {20, "abc", "", true},      {20, "", "a", false},       {20, "aab", "ab", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Invoke(c.code, Text(c.self), {Text(c.arg)})->AsBool().Value(), c.want)
        << int{c.code} << " " << c.self << " " << c.arg;
  }
}

// The pieces of a []bytes result, in hex; "null" for a null piece.
std::vector<std::string> Pieces(const Register& r) {
  std::vector<std::string> out;
  Collection* c = r.AsCollection();
  if (c == nullptr) {
    // ADD_FAILURE records the failure and carries on; the ASSERT macros return without a value and
    // so do not compile in a function that returns one.
    ADD_FAILURE() << "not a collection: " << r.Type()->String();
    return out;
  }
  for (std::uint64_t i = 0; i < c->Size().Value(); ++i) {
    auto e = c->Get(Register(U64(i)));
    if (!e || e->As<Bytes>() == nullptr) {
      ADD_FAILURE() << "element " << i << " is no byte string";
      continue;
    }
    // Null pieces get a word of their own, since as hex they would look the same as empty ones.
    out.push_back(e->As<Bytes>()->IsNull() ? "null" : support::HexEncode(e->As<Bytes>()->View()));
  }
  return out;
}

TEST(BytesMethods, Split) {
  using V = std::vector<std::string>;
  struct Case {
    const char* name;
    Register self;
    Register delim;
    V want;
  };
  // "aaaaa" at "aa" matches at 0 and at 2 and leaves one a, giving two empty pieces and 61. Null
  // at a comma stays one null piece, while an empty delimiter gives no pieces for null or empty.
  // That delimiter otherwise cuts per character: c3a9 stays together, but ff and both bytes of the
  // cut-short e282 stand alone.
  const Case cases[] = {
      {"commas", Text("a,b,,c"), Text(","), {"61", "62", "", "63"}},
      {"edges", Text(",a,"), Text(","), {"", "61", ""}},
      {"no delimiter found", Text("abc"), Text("x"), {"616263"}},
      {"long delimiter, no overlaps", Text("aaaaa"), Text("aa"), {"", "", "61"}},
      {"empty at comma", Text(""), Text(","), {""}},
      {"null at comma", Register(NewNullBytes()), Text(","), {"null"}},
      {"empty at empty", Text(""), Text(""), {}},
      {"null at empty", Register(NewNullBytes()), Text(""), {}},
      {"characters", B("61c3a9ff"), Text(""), {"61", "c3a9", "ff"}},
      {"cut-short sequence", B("e282"), Text(""), {"e2", "82"}},
      {"four-byte character", B("f09f9880"), B(""), {"f09f9880"}},
  };
  for (const Case& c : cases) {
    auto r = Invoke(21, c.self, {c.delim});
    ASSERT_TRUE(r) << c.name;
    EXPECT_EQ(r->Type()->String(), "[]bytes");
    EXPECT_EQ(Pieces(*r), c.want) << c.name;
  }
}

// Bytes are read big-endian, so 0102 is 0x102, or 258. The 64-bit conversions limit the length:
// nine bytes fail even if all are zero. The 256-bit ones limit the value, so leading zeros beyond
// 32 bytes do no harm.
TEST(BytesMethods, NumberConversions) {
  struct Case {
    std::uint8_t code;
    std::string self;  // hex
    support::HostValue want;
    // Left null in the rows that must succeed; the loop picks its check by it.
    const char* error = nullptr;  // OverflowError text
  };
  using support::BigInt;
  // One more than the largest I256. ToI256 raises from here up, whereas ToI64 takes eight ff bytes
  // as -1; a lone ff is 255 in both, with no sign extension.
  const BigInt two255 = BigInt(1) << 255;
  const Case cases[] = {
      {23, "", std::uint64_t{0}},
      {23, "0102", std::uint64_t{0x102}},
      {23, std::string(16, 'f'), std::uint64_t{UINT64_MAX}},
      {23, "00" + std::string(16, 'f'), {}, "U64 size overflow"},
      {24, "ff", std::int64_t{255}},
      {24, "80", std::int64_t{128}},
      {24, std::string(16, 'f'), std::int64_t{-1}},
      {24, "80" + std::string(14, '0'), std::int64_t{INT64_MIN}},
      {24, std::string(18, '0'), {}, "I64 size overflow"},
      {25, "", BigInt(0)},
      {25, std::string(64, 'f'), BigInt((BigInt(1) << 256) - 1)},
      {25, "00" + std::string(64, 'f'), BigInt((BigInt(1) << 256) - 1)},
      {25, std::string(16, '0') + "01" + std::string(62, '0'), BigInt(1) << 248},
      {25, "01" + std::string(64, '0'), {}, "U256 size overflow"},
      {32, "7f" + std::string(62, 'f'), BigInt(two255 - 1)},
      {32, "007f" + std::string(62, 'f'), BigInt(two255 - 1)},
      {32, "ff", BigInt(255)},
      {32, "80" + std::string(62, '0'), {}, "I256 size overflow"},
      {32, "01" + std::string(64, '0'), {}, "I256 size overflow"},
  };
  for (const Case& c : cases) {
    auto r = Invoke(c.code, B(c.self));
    if (c.error) {
      ExpectRaises(r, "builtin.OverflowError", c.error);
    } else {
      // The streamed text is evaluated only when the check fails, so r.error() is not read on a
      // result that holds a value.
      ASSERT_TRUE(r) << int{c.code} << " " << c.self << ": " << r.error().Error();
      EXPECT_EQ(r->Norm(), c.want) << int{c.code} << " " << c.self;
    }
  }
}

}  // namespace
}  // namespace volm::values
