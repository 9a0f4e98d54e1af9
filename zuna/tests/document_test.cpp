/*
 * Pins down how a Document is written, read back and edited. Many tests compare exact hex: the 0D
 * tag, a load tag whose high bits count the tag bytes, one tag for each key and value, then the
 * data. A tag's low four bits give the wire type, the rest the offset where its data starts. Read
 * takes hex through a decoder, while Dezunarize fills a Document the test already holds. SetRaw
 * and GetRaw deal in stored bytes; Set and Get encode and decode typed values.
 */
#include <gtest/gtest.h>

#include "zuna/tests/hex.h"
#include "zuna/zuna.h"

namespace zuna {
namespace {

using support::Bytes;
using testing::H;
using testing::Hex;

// Keeps three outcomes apart: an error from opening the decoder or from reading, an empty optional
// for a null, and a Document.
support::Result<std::optional<Document>> Read(std::string_view hex) {
  auto d = NewDezunarizer(H(hex));
  if (!d) return std::unexpected(d.error());
  return d->DezunarizeDocument();
}

TEST(Document, WritesKeysInByteOrderAndAbsentEntriesAsRawNull) {
  Document d;
  EXPECT_EQ(Hex(d.Bytes()), "0D 0F");
  d.SetRaw("b", Raw(H("03 01")));
  d.SetRaw("a", Raw());
  // 4F announces four tag bytes. Key a (06) starts at 0, its value (15) at 1, key b (26) at 2 and
  // its value (35) at 3, so the data is 61, 00, 62, 03 01. The absent entry takes one byte, the
  // encoded null.
  EXPECT_EQ(Hex(d.Bytes()), "0D 4F 06 15 26 35 61 00 62 03 01");
  EXPECT_EQ(d.Size(), 2u);

  Document five;
  five.SetRaw("a", Raw(H("03 05")));
  EXPECT_EQ(Hex(five.Bytes()), "0D 2F 06 15 61 03 05");

  Zunarizer z;
  z.ZunarizeDocument(five);
  z.ZunarizeDocument(Document());
  // Inside a pack the 0D moves into the tags. The first document's data, 2F 06 15 61 03 05, is six
  // bytes long, so the second one gets the tag 6D and the lone 0F.
  EXPECT_EQ(Hex(z.Packed()), "0E 2F 0D 6D 2F 06 15 61 03 05 0F");
  EXPECT_EQ(Hex(*Zunarize(std::optional<Document>())), "00");
}

TEST(Document, ReadsAnyKeyOrderAndTheLastEntryWins) {
  // Keys b, a, b: the second b replaces the first.
  auto d = Read("0D 6F 06 15 36 45 66 75 62 03 01 61 03 02 62 03 03");
  ASSERT_TRUE(d) << d.error().Message();
  ASSERT_TRUE(d->has_value());
  EXPECT_EQ((*d)->Size(), 2u);
  EXPECT_EQ((*d)->GetRaw("a"), Raw(H("03 02")));
  EXPECT_EQ((*d)->GetRaw("b"), Raw(H("03 03")));
  EXPECT_TRUE((*d)->GetRaw("c").IsAbsent());

  auto absent = Read("00");
  ASSERT_TRUE(absent);
  EXPECT_FALSE(absent->has_value());

  // A null key reads as the empty text.
  auto nullKey = Read("0D 2F 00 05 03 07");
  ASSERT_TRUE(nullKey) << nullKey.error().Message();
  // The null key has no data, so the tags 00 and 05 both point to offset 0 and 03 07 belongs to
  // the value alone.
  EXPECT_EQ((*nullKey)->GetRaw(""), Raw(H("03 07")));
}

TEST(Document, OwnsItsBytesAndKeepsEntriesThroughRewrites) {
  Bytes input = H("0D 4F 06 15 36 45 61 03 01 62 03 02");  // a: 1, b: 2
  Document d;
  ASSERT_TRUE(Dezunarize(d, input));
  std::fill(input.begin(), input.end(), 0xFF);  // the document keeps no view of its input
  EXPECT_EQ(d.GetRaw("a"), Raw(H("03 01")));
  EXPECT_EQ(d.GetRaw("b"), Raw(H("03 02")));

  Document built;
  built.SetRaw("b", Raw(H("03 02")));
  built.SetRaw("a", Raw(H("03 01")));
  EXPECT_EQ(d, built);

  // Rewriting one value over and over leaves the others intact.
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(d.Set("a", std::string(static_cast<std::size_t>(i % 50), 'x')));
  std::string s;
  ASSERT_TRUE(d.Get("a", s));
  // The last round has i = 999 and leaves 19 letters; the rounds before grew the value to 49
  // letters and dropped it back to empty.
  EXPECT_EQ(s, std::string(999 % 50, 'x'));
  EXPECT_EQ(d.GetRaw("b"), Raw(H("03 02")));
  // Equality and output depend on the entries, not on their history: with the old value back in
  // place d matches built again.
  d.SetRaw("a", Raw(H("03 01")));
  EXPECT_EQ(d, built);
  EXPECT_EQ(d.Bytes(), built.Bytes());

  // More keys than fit inline, set in descending order: written ascending.
  Document many;
  for (char k = 'f'; k >= 'a'; --k) ASSERT_TRUE(many.Set(std::string(1, k), std::uint64_t(k)));
  Document back;
  ASSERT_TRUE(Dezunarize(back, many.Bytes()));
  EXPECT_EQ(back, many);
  // From offset 8 on a tag needs two bytes: key d at offset 9 is 9 << 4 | 6 = 150, written 96 01.
  // Six short and six long tags make 18 bytes, and 18 << 4 | 15 = 303 gives the load tag AF 02.
  EXPECT_EQ(Hex(many.Bytes()),
            "0D AF 02 06 15 36 45 66 75 96 01 A5 01 C6 01 D5 01 F6 01 85 02 "
            "61 03 61 62 03 62 63 03 63 64 03 64 65 03 65 66 03 66");
}

TEST(Document, MapListsEntriesInKeyOrder) {
  Document d;
  d.SetRaw("b", Raw(H("03 01")));
  d.SetRaw("a", Raw());
  // Prints absent as a word of its own, since Hex would turn an empty value into an empty string.
  const auto text = [](const Document::ValueRef& v) {
    return v.IsAbsent() ? std::string("absent") : Hex(Bytes(v.Span().begin(), v.Span().end()));
  };
  std::vector<std::string> entries;
  for (const auto& [key, value] : d.Map()) entries.push_back(std::string(key) + "=" + text(value));
  EXPECT_EQ(entries, (std::vector<std::string>{"a=absent", "b=03 01"}));
  EXPECT_EQ(text(d.Map().find("b")->second), "03 01");
  EXPECT_TRUE(d.Map().find("c") == d.Map().end());
}

TEST(Document, ReadErrors) {
  struct Case {
    std::string_view hex;
    std::string_view want;
  };
  // The first two cases break the type rules for a value and for a key, the fourth is a pack where
  // a document belongs, and the last ends before its load tag.
  const Case cases[] = {
      {"0D 2F 06 16 61 03 05", "incompatible wire: unexpected wiretype 'word'. expected one of: {raw}"},
      {"0D 2F 03 15 61 03 05", "incompatible wire: unexpected wiretype 'posint'. expected one of: {null, word}"},
      {"0D 1F 06 61", "insufficient data in wire for decode"},  // a key without value
      {"0E 0F", "incompatible wire: unexpected wiretype 'pack'. expected one of: {null, document}"},
      {"0D", "load convert fail: malformed tag: varint terminated prematurely"},
  };
  for (const auto& c : cases) {
    auto d = Read(c.hex);
    ASSERT_FALSE(d) << c.hex;
    EXPECT_EQ(d.error().Message(), c.want) << c.hex;
  }
}

TEST(Document, GetAndSet) {
  Document d;
  ASSERT_TRUE(d.Set("n", std::uint64_t{300}));
  ASSERT_TRUE(d.Set("s", std::string("hi")));
  ASSERT_TRUE(d.Set("l", std::vector<std::int64_t>{-1, 2}));
  std::uint64_t n = 0;
  std::string s;
  std::vector<std::int64_t> l;
  ASSERT_TRUE(d.Get("n", n));
  ASSERT_TRUE(d.Get("s", s));
  ASSERT_TRUE(d.Get("l", l));
  EXPECT_EQ(n, 300u);
  EXPECT_EQ(s, "hi");
  EXPECT_EQ(l, (std::vector<std::int64_t>{-1, 2}));

  auto missing = d.Get("x", n);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Message(), "document value not found for key 'x'");
  d.SetRaw("absent", Raw());
  EXPECT_EQ(d.Get("absent", n).error().Message(), "document value not found for key 'absent'");

  // A present but empty value is found and then fails to decode, for it lacks even a tag. The
  // absent one above counts as not found.
  d.SetRaw("empty", Raw(Bytes{}));
  EXPECT_EQ(d.Get("empty", n).error().Message(),
            "document value could not be decoded for key 'empty': incompatible wire: malformed tag: varint "
            "terminated prematurely");
  Raw raw;
  // The entry holds 03 01 2C, a posint, and reading into a Raw wants a raw element. The stored
  // bytes themselves come from GetRaw.
  auto wrong = d.Get("n", raw);
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().Message(),
            "document value could not be decoded for key 'n': incompatible wire: unexpected wiretype 'posint'. "
            "expected one of: {raw}");
  EXPECT_TRUE(wrong.error().Is(KindIncompatibleWire));

  const Document before = d;
  // An empty HostValue has no encoding. The failed Set must keep the old 300 rather than drop or
  // blank the entry.
  auto bad = d.Set("n", support::HostValue());
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().Message(),
            "document value could not be encoded for key 'n': incompatible value error: unsupported type: cannot "
            "encode untyped nil");
  EXPECT_EQ(d, before);
}

TEST(Document, RoundTripsThroughBytes) {
  Document d;
  ASSERT_TRUE(d.Set("amount", support::BigInt(-5)));
  ASSERT_TRUE(d.Set("to", std::array<std::uint8_t, 4>{1, 2, 3, 4}));
  d.SetRaw("gone", Raw());
  Document back;
  ASSERT_TRUE(Dezunarize(back, d.Bytes()));
  // Entries are compared one by one because the two documents differ in "gone", absent in d but
  // present in back. Their bytes still agree, as both write 00 for it.
  EXPECT_EQ(back.GetRaw("amount"), d.GetRaw("amount"));
  EXPECT_EQ(back.GetRaw("to"), d.GetRaw("to"));
  // An absent entry comes back as the encoded null.
  EXPECT_EQ(back.GetRaw("gone"), Raw(H("00")));
  EXPECT_EQ(back.Bytes(), d.Bytes());
}

}  // namespace
}  // namespace zuna
