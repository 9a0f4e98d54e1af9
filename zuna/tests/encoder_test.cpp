/*
 * Checks the bytes the encoder writes, from single scalars to nested lists, and that a failed
 * write leaves the writer unchanged. Enc turns a value into hex or into a text starting with
 * "error: ", so one string comparison covers both outcomes. The Zunarizer tests drive the writer
 * directly, adding elements in sequence and looking at them through Bytes or Packed. Small record
 * types list their fields in ZunaRecord, while Hooked writes itself through its own Zunarize
 * method. The last tests build their expected bytes a second way, by hand or through PackOfEach,
 * over data of many sizes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "zuna/tests/hex.h"
#include "zuna/zuna.h"

namespace zuna {
namespace {

using support::Bytes;
using support::HostValue;
using testing::H;
using testing::Hex;

template <class T>
std::string Enc(const T& v) {
  auto r = Zunarize(v);
  return r ? Hex(*r) : "error: " + r.error().Message();
}

// Integers carry their sign in the wire type, 03 or 04, and their magnitude as big-endian bytes
// without leading zeros: 300 is 01 2C, and 0 has no data byte at all.
TEST(Encode, StandaloneScalars) {
  EXPECT_EQ(Enc(std::optional<int>{}), "00");
  EXPECT_EQ(Enc(false), "01");
  EXPECT_EQ(Enc(true), "02");
  EXPECT_EQ(Enc(std::uint64_t{0}), "03");
  EXPECT_EQ(Enc(std::uint64_t{1}), "03 01");
  EXPECT_EQ(Enc(std::uint64_t{255}), "03 FF");
  EXPECT_EQ(Enc(std::uint64_t{256}), "03 01 00");
  EXPECT_EQ(Enc(std::uint64_t{300}), "03 01 2C");
  EXPECT_EQ(Enc(std::numeric_limits<std::uint64_t>::max()), "03 FF FF FF FF FF FF FF FF");
  EXPECT_EQ(Enc(std::uint8_t{0}), "03");  // the generic rules stay minimal
  EXPECT_EQ(Enc(std::int64_t{-1}), "04 01");
  EXPECT_EQ(Enc(std::int8_t{-1}), "04 01");
  EXPECT_EQ(Enc(std::int64_t{-256}), "04 01 00");
  EXPECT_EQ(Enc(std::int32_t{5}), "03 05");
  // The magnitude is 2^63, one more than int64_t can hold as a positive number.
  EXPECT_EQ(Enc(std::numeric_limits<std::int64_t>::min()), "04 80 00 00 00 00 00 00 00");
  // The data length tells the width: eight bytes for a double, four for a float, high byte first.
  EXPECT_EQ(Enc(1.5), "07 3F F8 00 00 00 00 00 00");
  EXPECT_EQ(Enc(1.5f), "07 3F C0 00 00");
  EXPECT_EQ(Enc(std::numeric_limits<float>::quiet_NaN()), "07 7F C0 00 00");
  EXPECT_EQ(Enc(std::string()), "06");
  EXPECT_EQ(Enc(std::string("hi")), "06 68 69");
  EXPECT_EQ(Enc(std::vector<int>{}), "0E 0F");
  EXPECT_EQ(Enc(Document()), "0D 0F");
  // An array of bytes becomes a single word, whereas the array of wider integers below is a pack
  // with one element per item.
  EXPECT_EQ(Enc(std::array<std::uint8_t, 3>{1, 2, 3}), "06 01 02 03");
  EXPECT_EQ(Enc(std::array<std::uint16_t, 2>{1, 2}), "0E 2F 03 13 01 02");
}

TEST(Encode, BigIntegers) {
  EXPECT_EQ(Enc(support::BigInt(0)), "03");
  EXPECT_EQ(Enc(support::BigInt(-1)), "04 01");
  EXPECT_EQ(Enc(support::BigInt(256)), "03 01 00");
  // One past the range of uint64_t: the magnitude grows to nine bytes under the same wire type.
  EXPECT_EQ(Enc(support::BigInt(1) << 64), "03 01 00 00 00 00 00 00 00 00");
  EXPECT_EQ(Enc(-(support::BigInt(1) << 64)), "04 01 00 00 00 00 00 00 00 00");
  EXPECT_EQ(Enc(std::optional<support::BigInt>{}), "00");
}

struct Mixed {
  bool flag = true;
  std::optional<int> none;
  std::int64_t neg = -2;
  static constexpr auto ZunaRecord() {
    return Record("Mixed", Field("flag", &Mixed::flag), Field("none", &Mixed::none), Field("neg", &Mixed::neg));
  }
};

struct Nested {
  std::vector<std::uint64_t> list{1, 2};
  std::string text = "x";
  static constexpr auto ZunaRecord() {
    return Record("Nested", Field("list", &Nested::list), Field("text", &Nested::text));
  }
};

// An unlisted member is internal: it is not written.
struct WithInternal {
  std::uint64_t a = 5;
  int internal = 9;
  std::string b = "x";
  static constexpr auto ZunaRecord() {
    return Record("WithInternal", Field("a", &WithInternal::a), Field("b", &WithInternal::b));
  }
};

TEST(Encode, Compounds) {
  EXPECT_EQ(Enc(HostValue(support::HostList{std::uint64_t{300}, "hi"})), "0E 2F 03 26 01 2C 68 69");
  // Booleans and null live in their tags alone. The tags 02, 00 and 04 therefore share offset 0,
  // and the only data byte is the magnitude of -2.
  EXPECT_EQ(Enc(Mixed{}), "0E 3F 02 00 04 02");
  // The list's data, 2F 03 13 01 02, is five bytes long, so the text behind it gets the tag 56.
  EXPECT_EQ(Enc(Nested{}), "0E 2F 0E 56 2F 03 13 01 02 78");
  // Eight tag bytes make the load tag 8 << 4 | 15 = 143, which takes two varint bytes, 8F 01. The
  // leading 0 has no data, so 0 and 1 both get the tag 03.
  EXPECT_EQ(Enc(std::vector<std::uint64_t>{0, 1, 2, 3, 4, 5, 6, 7}),
            "0E 8F 01 03 03 13 23 33 43 53 63 01 02 03 04 05 06 07");
  EXPECT_EQ(Enc(WithInternal{}), "0E 2F 03 16 05 78");
  struct Empty {
    static constexpr auto ZunaRecord() { return Record("Empty"); }
  };
  EXPECT_EQ(Enc(Empty{}), "0E 0F");
  // Closing an inner pack moves its short body up past its tags: the bytes
  // must land unchanged whatever their number.
  using Words = std::vector<std::vector<std::string>>;
  EXPECT_EQ(Enc(Words{{"a"}}), "0E 1F 0E 1F 06 61");
  EXPECT_EQ(Enc(Words{{"ab"}}), "0E 1F 0E 1F 06 61 62");
  EXPECT_EQ(Enc(Words{{"abc"}}), "0E 1F 0E 1F 06 61 62 63");
}

TEST(Encode, MapsInCanonicalKeyOrder) {
  // A map is a pack of keys and values in turn. The keys come out as a, ab, b: a key sorts before
  // a longer one that it begins.
  EXPECT_EQ(Enc(std::map<std::string, std::uint64_t>{{"b", 1}, {"a", 2}, {"ab", 3}}),
            "0E 6F 06 13 26 43 56 63 61 02 61 62 03 62 01");
  // Signed keys are ordered by number, not by their encoding: -1 has wire type 04 and still comes
  // before 0 with 03.
  EXPECT_EQ(Enc(std::map<std::int64_t, bool>{{2, true}, {-1, true}, {0, true}}),
            Enc(HostValue(support::HostList{std::int64_t{-1}, true, std::int64_t{0}, true, std::int64_t{2}, true})));
  EXPECT_EQ(Enc(std::map<bool, int>{{true, 1}, {false, 0}}), "0E 4F 01 03 02 03 01");
  // Text keys compare as unsigned bytes: 0xC3 after 'z'.
  EXPECT_EQ(Enc(std::map<std::string, int>{{"\xC3", 1}, {"z", 2}}), "0E 4F 06 13 26 33 7A 02 C3 01");
  // A NaN key is refused even as the sole entry, where there is no other key to compare it with.
  EXPECT_EQ(Enc(std::map<double, int>{{std::nan(""), 1}}), "error: incompatible value error: unsupported key compare");
  EXPECT_EQ(Enc(std::optional<std::map<int, int>>{}), "00");
}

TEST(Encode, AbsentAndEmptyStayDistinct) {
  EXPECT_EQ(Enc(std::optional<std::vector<int>>{}), "00");
  EXPECT_EQ(Enc(std::optional<std::vector<int>>{std::vector<int>{}}), "0E 0F");
  EXPECT_EQ(Enc(std::vector<int>{7}), "0E 1F 03 07");
  EXPECT_EQ(Enc(std::optional<Bytes>{}), "00");
  EXPECT_EQ(Enc(Bytes{}), "06");
  EXPECT_EQ(Enc(Raw()), "00");
  EXPECT_EQ(Enc(Raw(Bytes{})), "05");
  EXPECT_EQ(Enc(Any()), "00");
  EXPECT_EQ(Enc(std::unique_ptr<int>()), "00");
  // A pointer that is set leaves no trace in the output: 3 is written as it would be without it.
  EXPECT_EQ(Enc(std::make_shared<int>(3)), "03 03");
  EXPECT_EQ(Enc(std::optional<Document>{}), "00");

  Zunarizer z;
  z.ZunarizeBytes({});
  z.ZunarizeRaw(Raw());
  z.ZunarizeRaw(Raw(H("03 01")));
  // ZunarizeRaw keeps the raw wire type even for an absent value: its tag is 05 and its data the
  // encoded null, 00. That byte moves the next raw element to offset 1, tag 15.
  EXPECT_EQ(Hex(z.Packed()), "0E 3F 06 05 15 00 03 01");
}

TEST(Zunarizer, BytesAndPacked) {
  Zunarizer z;
  // Bytes picks its form by the number of elements: null for none, the element itself for one, a
  // pack for two. Packed gives a pack in each of these cases.
  EXPECT_EQ(Hex(z.Bytes()), "00");
  EXPECT_EQ(Hex(z.Packed()), "0E 0F");
  z.ZunarizeUint(7);
  EXPECT_EQ(Hex(z.Bytes()), "03 07");
  EXPECT_EQ(Hex(z.Packed()), "0E 1F 03 07");
  // Reading the result leaves the writer as it was: it may be written further.
  z.ZunarizeString("hi");
  EXPECT_EQ(Hex(z.Bytes()), "0E 2F 03 16 07 68 69");
  EXPECT_EQ(z.Bytes(), z.Packed());
  EXPECT_EQ(z.Count(), 2u);
}

TEST(Zunarizer, Uint8WritesExactlyOneDataByte) {
  Zunarizer z;
  z.ZunarizeUint8(0);
  z.ZunarizeUint8(255);
  z.ZunarizeUint(0);
  // Both ZunarizeUint8 calls take up a byte, even for 0, which puts the tags at offsets 0, 1 and
  // 2. ZunarizeUint(0) adds a tag but no data.
  EXPECT_EQ(Hex(z.Packed()), "0E 3F 03 13 23 00 FF");
  Zunarizer one;
  one.ZunarizeUint8(0);
  EXPECT_EQ(Hex(one.Bytes()), "03 00");
}

TEST(Zunarizer, PackedNestsAnotherWriter) {
  Zunarizer inner;
  Zunarizer z;
  // The writer is packed while still empty. What is written to inner afterwards must not reach
  // this element, which stays 0F.
  z.ZunarizePacked(inner);
  inner.ZunarizeUint(7);
  z.ZunarizePacked(inner);
  z.ZunarizePacked(z);  // a writer packing itself packs what it held
  // Before the last call z holds the tags 0E 1E and the data 0F 1F 03 07. The third element thus
  // starts at offset 4, tag 4E, and consists of the load tag 2F, those two tags and that data once
  // more.
  EXPECT_EQ(Hex(z.Bytes()), "0E 3F 0E 1E 4E 0F 1F 03 07 2F 0E 1E 0F 1F 03 07");
}

TEST(Zunarizer, AnyIsRetagged) {
  Zunarizer z;
  ASSERT_TRUE(z.ZunarizeAny(Any(H("03 01 2C"))));
  // The offset bits of the given tag are dropped.
  ASSERT_TRUE(z.ZunarizeAny(Any(H("16 68 69"))));
  ASSERT_TRUE(z.ZunarizeAny(Any()));
  // The word's tag turns from 16 into 26 because its data now starts at offset 2. The absent Any
  // becomes a null whose tag, 40, still records the offset reached.
  EXPECT_EQ(Hex(z.Packed()), "0E 3F 03 26 40 01 2C 68 69");

  struct Case {
    Any any;
    std::string_view want;
  };
  // In order: no tag at all, a tag that breaks off, and a tenth varint byte above 1, which would
  // go past 64 bits.
  const Case bad[] = {
      {Any(Bytes{}), "malformed tag: varint terminated prematurely"},
      {Any(H("FF")), "malformed tag: varint terminated prematurely"},
      {Any(H("FF FF FF FF FF FF FF FF FF 7F")), "malformed tag: varint overflows 64-bit integer"},
  };
  for (const auto& c : bad) {
    auto st = z.ZunarizeAny(c.any);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().Message(), c.want);
    EXPECT_TRUE(st.error().Is(KindMalformedTag));
  }
  // The refused values added no element; the three from above remain.
  EXPECT_EQ(z.Count(), 3u);
}

// Writes as many strings as it holds; fails when told to.
struct Hooked {
  std::vector<std::string> words;
  bool fail = false;
  // Points to a counter owned by the test; null turns counting off.
  mutable int* calls = nullptr;
  support::Status Zunarize(Zunarizer& z) const {
    if (calls != nullptr) ++*calls;
    for (const auto& w : words) z.ZunarizeString(w);
    // Fails only after the words are written, so a caller has partial output to take back.
    if (fail) return support::Fail("hook failed");
    return {};
  }
};

TEST(Encode, HookDecidesItsForm) {
  // The number of elements the hook writes selects the form: none gives null, one stands by
  // itself, two make a pack.
  EXPECT_EQ(Enc(Hooked{}), "00");
  EXPECT_EQ(Enc(Hooked{{"a"}}), "06 61");
  EXPECT_EQ(Enc(Hooked{{"a", "b"}}), "0E 2F 06 16 61 62");
  EXPECT_EQ(Enc(Hooked{{"a"}, true}), "error: hook failed");

  int calls = 0;
  EXPECT_EQ(Enc(std::optional<Hooked>{}), "00");
  // The empty optional is written as null without a call to the hook, so only the second item
  // raises the counter.
  std::vector<std::optional<Hooked>> list{std::nullopt, Hooked{{"a"}, false, &calls}};
  EXPECT_EQ(Enc(list), "0E 2F 00 06 61");
  EXPECT_EQ(calls, 1);
}

// Puts a plain field ahead of the hook, so a failing hook strikes when part of the record is
// already written.
struct HostHolder {
  std::uint64_t before = 1;
  Hooked hooked;
  static constexpr auto ZunaRecord() {
    return Record("HostHolder", Field("before", &HostHolder::before), Field("hooked", &HostHolder::hooked));
  }
};

TEST(Encode, FailureWritesNothing) {
  Zunarizer z;
  z.ZunarizeUint(1);
  // A failure deep inside a compound leaves the writer as it was.
  auto st = z.Zunarize(std::vector<HostHolder>{HostHolder{}, HostHolder{2, Hooked{{"a", "b"}, true}}});
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), "hook failed");
  // The empty HostValue in second place cannot be encoded, so the 1 before it has to be taken back
  // too.
  st = z.Zunarize(HostValue(support::HostList{std::uint64_t{1}, HostValue()}));
  ASSERT_FALSE(st);
  EXPECT_EQ(Hex(z.Bytes()), "03 01");
  // The writer stays usable after both failures: the next element lands right behind the first, at
  // offset 1.
  z.ZunarizeUint(2);
  EXPECT_EQ(Hex(z.Bytes()), "0E 2F 03 13 01 02");
}

TEST(Encode, HostValuesByAlternative) {
  using support::HostList;
  using support::HostMap;
  using support::HostObject;
  // Given as 2, 1 and expected as 1, 2. The expected bytes come from a std::map with the same
  // entries, so both kinds of map must agree on order and form.
  HostMap unsignedKeys{{std::uint64_t{2}, "x"}, {std::uint64_t{1}, "y"}};
  // An unsigned and a signed key do not compare with each other, even though both are integers. A
  // Bytes key is refused even when it is the only one.
  HostMap mixedKeys{{std::uint64_t{1}, true}, {std::int64_t{-1}, true}};
  HostMap bytesKeys{{Bytes{1}, true}};
  support::Bytes32 b32{};
  b32[31] = 1;
  struct Case {
    HostValue v;
    std::string want;
  };
  const Case cases[] = {
      {HostValue(), "error: incompatible value error: unsupported type: cannot encode untyped nil"},
      {true, "02"},
      {std::uint64_t{300}, "03 01 2C"},
      {std::int64_t{-2}, "04 02"},
      {support::BigInt(-256), "04 01 00"},
      {Bytes{}, "06"},
      {"hi", "06 68 69"},
      {b32, "06 " + Hex(Bytes(b32.begin(), b32.end()))},
      {HostList{}, "0E 0F"},
      {HostValue(unsignedKeys), Enc(std::map<std::uint64_t, std::string>{{2, "x"}, {1, "y"}})},
      {HostValue(HostObject{{"b", std::uint64_t{1}}, {"a", std::uint64_t{2}}}),
       Enc(std::map<std::string, std::uint64_t>{{"b", 1}, {"a", 2}})},
      {HostValue(mixedKeys), "error: incompatible value error: unsupported key compare"},
      {HostValue(bytesKeys), "error: incompatible value error: unsupported key compare"},
      {support::Reference{"x"}, "error: incompatible value error: unsupported type: support.Reference [struct]"},
  };
  for (const auto& c : cases) EXPECT_EQ(Enc(c.v), c.want) << support::FormatV(c.v);
}

}  // namespace
}  // namespace zuna

namespace zuna {
namespace {

// The length of text sets the offset of the second field and with it the size of that field's tag.
struct Sized {
  std::string text;
  std::uint64_t after = 0;
  static constexpr auto ZunaRecord() {
    return Record("Sized", Field("text", &Sized::text), Field("after", &Sized::after));
  }
  friend bool operator==(const Sized&, const Sized&) = default;
};

// Closing a nested compound moves its data behind its tags; bodies of every
// small size must come out intact.
TEST(Encode, NestedBodiesOfEverySize) {
  for (std::size_t n = 0; n < 150; ++n) {
    std::string text(n, 'a');
    // The letters follow the alphabet, so text shifted by a byte would not look the same.
    for (std::size_t i = 0; i < n; ++i) text[i] = static_cast<char>('a' + i % 26);
    // From n = 8 on, the record with the empty text has fewer tag bytes than its two neighbours.
    const std::vector<Sized> v{{text, n}, {"", 1}, {text, 2}};
    auto bytes = Zunarize(v);
    ASSERT_TRUE(bytes);
    // The first record's load: 2 tags, the text, then the number.
    std::vector<std::uint8_t> first = {0x2F, 0x06};
    Bytes num;
    // Below 150 the number fits one byte, and 0 has no data byte.
    if (n != 0) num.push_back(static_cast<std::uint8_t>(n));
    support::Bytes tag;
    appendVarint(tag, (n << 4) | 3);
    first.insert(first.end(), tag.begin(), tag.end());
    // The first byte can be set only now that the tag size is known. For n = 8 the second tag is 8
    // << 4 | 3 = 131, written 83 01, so three tag bytes follow and the load tag is 3F; up to n = 7
    // it is 2F.
    first[0] = static_cast<std::uint8_t>(((first.size() - 1) << 4) | 0x0F);
    first.insert(first.end(), text.begin(), text.end());
    first.insert(first.end(), num.begin(), num.end());
    auto single = Zunarize(Sized{text, n});
    ASSERT_TRUE(single);
    // Leaves out the outer 0E, because the expected bytes start at the load tag.
    EXPECT_EQ(Bytes(single->begin() + 1, single->end()), first) << n;
    std::vector<Sized> back;
    ASSERT_TRUE(Dezunarize(back, *bytes)) << n;
    EXPECT_EQ(back, v) << n;
  }
}

// The pack of the standalone encodings of v's elements, put together without
// nesting frames.
template <class T>
std::string PackOfEach(const std::vector<T>& v) {
  // Each element is encoded by itself and added as an Any, which changes only the offset in its
  // tag. The bare "error" differs from the text Enc gives, so a failure on both sides does not
  // pass as a match.
  Zunarizer z;
  for (const auto& e : v) {
    auto one = Zunarize(e);
    if (!one || !z.ZunarizeAny(Any(*one))) return "error";
  }
  return Hex(z.Packed());
}

// Room for a compound's tags is reserved from the last compound of its type;
// lists whose elements' heads grow, shrink and vanish must still come out as
// the pack of their elements.
TEST(Encode, ListsOfUnlikeElements) {
  std::vector<Sized> records;
  std::vector<Hooked> hooks;
  std::vector<std::vector<std::string>> lists;
  std::vector<Document> docs;
  std::vector<HostValue> hosts;
  // Three rounds: long lists make room for all items from the first ones.
  for (int round = 0; round < 3; ++round) {
    // The remainders below vary the item counts along with the text length. Sizes 3, 200, 1 and
    // 130 give a hook 3, 0, 1 and 2 strings, so its elements switch between pack, null and word.
    for (std::size_t n : {0, 3, 200, 1, 9, 9, 2000, 0, 40, 7, 7, 130, 5}) {
      const std::string text(n, 'x');
      records.push_back({text, n});
      hooks.push_back(Hooked{std::vector<std::string>(n % 4, text)});
      lists.push_back(std::vector<std::string>(n % 6, text));
      hosts.push_back(HostValue(support::HostList(n % 7, HostValue(text))));
      Document d;
      for (std::size_t k = 0; k < n % 5; ++k) ASSERT_TRUE(d.Set(std::string(k + 1, 'k'), text));
      docs.push_back(std::move(d));
    }
  }
  EXPECT_EQ(Enc(records), PackOfEach(records));
  EXPECT_EQ(Enc(hooks), PackOfEach(hooks));
  EXPECT_EQ(Enc(lists), PackOfEach(lists));
  EXPECT_EQ(Enc(docs), PackOfEach(docs));
  EXPECT_EQ(Enc(hosts), PackOfEach(hosts));
  // Nested one level deeper, and after other elements in a writer.
  const std::vector<std::vector<Sized>> nested{records, {}, records};
  EXPECT_EQ(Enc(nested), PackOfEach(nested));
  Zunarizer z;
  z.ZunarizeUint(1);
  ASSERT_TRUE(z.Zunarize(records));
  // The substr(3) cuts off the leading "0E " of the standalone pack. In the writer that byte is
  // replaced by the tag 1E, offset 1, behind the data byte of the number.
  EXPECT_EQ(Hex(z.Packed()), "0E 2F 03 1E 01 " + Enc(records).substr(3));
}

}  // namespace
}  // namespace zuna
