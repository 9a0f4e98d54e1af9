/*
 * Checks decoding from hex literals to host values, first through the typed reads of Dezunarizer,
 * then through the generic Dezunarize on scalars, collections, records and types with their own
 * hook, and last by round trips through Zunarize. The table tests turn an outcome, value or error,
 * into a string, so one comparison covers both success and the exact error text. A decoder is a
 * cursor: a read uses up an element even when it fails, so the order of reads within a test
 * matters. Many tests reuse one target across several decodes, and later checks then rely on a
 * failed decode having left it untouched.
 */
#include <gtest/gtest.h>

#include <functional>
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
using testing::H;
using testing::Hex;

// Runs one typed read on the standalone value and prints its outcome.
using Reader = std::function<std::string(Dezunarizer&)>;

// T has to be named at the call, because it cannot be deduced from a lambda passed where a
// std::function is expected. The error prefix keeps a failure distinct from a decoded text.
template <class T>
std::string Show(const support::Result<T>& r, std::function<std::string(const T&)> show) {
  return r ? show(*r) : "error: " + r.error().Message();
}

const Reader kUint = [](Dezunarizer& d) {
  return Show<std::uint64_t>(d.DezunarizeUint(), [](auto v) { return std::to_string(v); });
};
const Reader kInt = [](Dezunarizer& d) {
  return Show<std::int64_t>(d.DezunarizeInt(), [](auto v) { return std::to_string(v); });
};
const Reader kBool = [](Dezunarizer& d) {
  return Show<bool>(d.DezunarizeBool(), [](auto v) { return v ? "true" : "false"; });
};
const Reader kFloat32 = [](Dezunarizer& d) {
  return Show<float>(d.DezunarizeFloat32(), [](auto v) { return std::to_string(v); });
};
const Reader kFloat64 = [](Dezunarizer& d) {
  return Show<double>(d.DezunarizeFloat64(), [](auto v) { return std::to_string(v); });
};
// The quotes make an empty text visible in the output, as '' rather than nothing.
const Reader kString = [](Dezunarizer& d) {
  return Show<std::string>(d.DezunarizeString(), [](auto v) { return "'" + v + "'"; });
};
// The optional separates null from a word without bytes: 00 prints "absent" while 06 prints "[]".
const Reader kBytes = [](Dezunarizer& d) {
  return Show<std::optional<Bytes>>(d.DezunarizeBytes(),
                                    [](auto v) { return v ? "[" + Hex(*v) + "]" : std::string("absent"); });
};
const Reader kRaw = [](Dezunarizer& d) {
  return Show<Raw>(d.DezunarizeRaw(), [](auto v) { return "[" + Hex(v.Bytes()) + "]"; });
};
const Reader kAny = [](Dezunarizer& d) {
  return Show<Any>(d.DezunarizeAny(), [](auto v) { return "[" + Hex(v.Bytes()) + "]"; });
};
const Reader kBigInt = [](Dezunarizer& d) {
  return Show<std::optional<support::BigInt>>(d.DezunarizeBigInt(),
                                              [](auto v) { return v ? v->str() : std::string("absent"); });
};
const Reader kNull = [](Dezunarizer& d) {
  auto st = d.DezunarizeNull();
  return st ? std::string("ok") : "error: " + st.error().Message();
};
// Only opens the pack and reports whether elements remain, so the empty pack 0E 0F and the empty
// document 0D 0F both print "done".
const Reader kPacked = [](Dezunarizer& d) {
  auto p = d.DezunarizePacked();
  return p ? std::string(p->Done() ? "done" : "pending") : "error: " + p.error().Message();
};

// A failure to open and a failure to read get the same prefix, so the table rows need not tell
// which step refused the input.
std::string ReadOne(std::string_view hex, const Reader& read) {
  auto d = NewDezunarizer(H(hex));
  if (!d) return "error: " + d.error().Message();
  return read(*d);
}

TEST(Dezunarizer, TypedReaders) {
  struct Case {
    std::string hex;
    const Reader& read;
    std::string want;
  };
  // Nine bytes whose value is just 1. They are still refused as a 64-bit integer, since the limit
  // applies to the byte count and leading zeros are included in it.
  const std::string nine = "00 00 00 00 00 00 00 00 01";
  // In a tag the low four bits are the wire type and the bits above them the offset, so 13 is a
  // posint at offset 1; it reads like 03 here and comes back from kAny as 03. Integers are
  // big-endian magnitudes: 01 FF is 256 + 255 = 511, and under tag 04 the magnitude is negated, so
  // 01 00 gives -256. Excess length is reported ahead of a wrong wire type: tag 06 with nine bytes
  // gives the length error, while 06 61 gives the type error.
  const Case cases[] = {
      {"03", kUint, "0"},
      {"00", kUint, "0"},
      {"03 01 FF", kUint, "511"},  // every byte after the tag is data
      {"13 05", kUint, "5"},       // the offset bits of a standalone tag are ignored
      {"03 00 00 01", kUint, "1"},
      {"03 " + nine, kUint, "error: incompatible value error: excess data for 64-bit integer"},
      {"06 " + nine, kUint, "error: incompatible value error: excess data for 64-bit integer"},
      {"06 61", kUint, "error: incompatible wire: unexpected wiretype 'word'. expected one of: {null, posint}"},
      {"04 80 00 00 00 00 00 00 00", kInt, "-9223372036854775808"},
      {"03 7F FF FF FF FF FF FF FF", kInt, "9223372036854775807"},
      {"03 80 00 00 00 00 00 00 00", kInt, "error: incompatible value error: overflow for signed integer"},
      {"04 80 00 00 00 00 00 00 01", kInt, "error: incompatible value error: overflow for signed integer"},
      {"04", kInt, "0"},
      {"04 01 00", kInt, "-256"},
      {"04 " + nine, kInt, "error: incompatible value error: excess data for 64-bit integer"},
      {"02", kInt,
       "error: incompatible wire: unexpected wiretype 'true'. expected one of: {null, posint, negint}"},
      {"02", kBool, "true"},
      {"01", kBool, "false"},
      {"00", kBool, "false"},
      {"03", kBool,
       "error: incompatible wire: unexpected wiretype 'posint'. expected one of: {null, true, false}"},
      {"07 3F C0 00 00", kFloat32, "1.500000"},
      {"00", kFloat32, "0.000000"},
      {"07 3F F8 00 00 00 00 00 00", kFloat32, "error: incompatible wire: malformed data for 32-bit float"},
      {"07 7F C0 00 00", kFloat32, "error: incompatible value error: float is not a number"},
      {"07 3F F8 00 00 00 00 00 00", kFloat64, "1.500000"},
      {"07 3F C0 00 00", kFloat64, "error: incompatible wire: malformed data for 64-bit float"},
      {"07 7F F8 00 00 00 00 00 00", kFloat64, "error: incompatible value error: float is not a number"},
      {"06 68 69", kString, "'hi'"},
      {"06 FF FE", kString, "'\xFF\xFE'"},  // texts are not checked for UTF-8
      {"00", kString, "''"},
      {"03", kString, "error: incompatible wire: unexpected wiretype 'posint'. expected one of: {null, word}"},
      {"00", kBytes, "absent"},
      {"06", kBytes, "[]"},
      {"06 01 02", kBytes, "[01 02]"},
      {"05 03 01", kRaw, "[03 01]"},
      {"05", kRaw, "[]"},
      {"00", kRaw, "error: incompatible wire: unexpected wiretype 'null'. expected one of: {raw}"},
      {"08 AA BB", kAny, "[08 AA BB]"},  // reserved wire types pass through
      {"00 FF", kAny, "[00]"},
      {"13 05", kAny, "[03 05]"},
      {"0E 0F", kAny, "[0E 0F]"},
      {"03 01 00 00 00 00 00 00 00 00", kBigInt, "18446744073709551616"},
      {"04 00 00 01", kBigInt, "-1"},
      {"04", kBigInt, "0"},
      {"00", kBigInt, "absent"},
      {"06", kBigInt, "error: incompatible wire: unexpected wiretype 'word'. expected one of: {null, posint, negint}"},
      {"00", kNull, "ok"},
      {"03", kNull, "error: incompatible wire: unexpected wiretype 'posint'. expected one of: {null}"},
      {"00", kPacked, "error: null pack element"},
      {"03", kPacked, "error: incompatible wire: unexpected wiretype 'posint'. expected one of: {null, pack, document}"},
      {"0E 0F", kPacked, "done"},
      {"0D 0F", kPacked, "done"},
      {"", kUint, "error: incompatible wire: malformed tag: varint terminated prematurely"},
      {"FF FF FF FF FF FF FF FF FF FF", kUint,
       "error: incompatible wire: malformed tag: varint overflows 64-bit integer"},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadOne(c.hex, c.read), c.want) << c.hex;
}

TEST(Dezunarizer, OneElementIsReadOnce) {
  auto d = NewDezunarizer(H("03 05"));
  ASSERT_TRUE(d);
  EXPECT_FALSE(d->Done());
  EXPECT_EQ(*d->DezunarizeUint(), 5u);
  EXPECT_TRUE(d->Done());
  auto again = d->DezunarizeUint();
  ASSERT_FALSE(again);
  EXPECT_TRUE(again.error().Is(ErrInsufficientWire));
  // A default-constructed decoder holds no element at all, so even a null read fails instead of
  // succeeding on nothing.
  EXPECT_FALSE(Dezunarizer().DezunarizeNull());
}

TEST(Dezunarizer, WalksAPack) {
  // 3F announces three head bytes, the tags 02, 00 and 04. True and null need no body, so the
  // single body byte 02 belongs to the negint and reads as -2.
  auto d = NewDezunarizer(H("0E 3F 02 00 04 02"));
  ASSERT_TRUE(d);
  auto p = d->DezunarizePacked();
  ASSERT_TRUE(p);
  EXPECT_EQ(*p->DezunarizeBool(), true);
  EXPECT_TRUE(p->DezunarizeNull());
  EXPECT_FALSE(p->Done());
  EXPECT_EQ(*p->DezunarizeInt(), -2);
  EXPECT_TRUE(p->Done());
  // Reading past the last element returns an error and does not wrap around or yield a zero.
  auto past = p->DezunarizeInt();
  ASSERT_FALSE(past);
  EXPECT_EQ(past.error().Message(), "insufficient data in wire for decode");
}

TEST(Dezunarizer, AFailedReadStillConsumesTheElement) {
  auto d = NewDezunarizer(H("0E 2F 06 13 61 05"));
  auto p = d->DezunarizePacked();
  ASSERT_TRUE(p);
  // The first element is the word "a", so an unsigned read refuses it. The cursor has moved on all
  // the same, and the next read finds the 5 at offset 1.
  EXPECT_FALSE(p->DezunarizeUint());
  EXPECT_EQ(*p->DezunarizeUint(), 5u);
}

TEST(Dezunarizer, FirstOffsetSkipsBodyBytes) {
  // The first tag has offset 2: AA BB belong to no element.
  auto d = NewDezunarizer(H("0E 1F 23 AA BB 05"));
  auto p = d->DezunarizePacked();
  ASSERT_TRUE(p);
  EXPECT_EQ(*p->DezunarizeUint(), 5u);
}

TEST(Dezunarizer, RefusesMalformedLoads) {
  struct Case {
    std::string_view hex;
    std::string_view want;  // from opening, or from the first read
  };
  // A load tag carries the head's byte length above its low four bits: 8F 01 is the varint 143,
  // and 143 >> 4 asks for 8 head bytes where one is left. The head holds the element tags, and the
  // body follows. F3 01 is 243, which puts the second element at offset 15 of a one-byte body. A
  // bad second tag already fails the first read, because an element ends where the next one
  // starts.
  const Case cases[] = {
      {"0E", "load convert fail: malformed tag: varint terminated prematurely"},
      {"0E 0E", "load convert fail: missing load tag"},
      {"0E 8F 01 03", "load convert fail: missing head: insufficient data in reader"},
      {"0E FF FF FF FF FF FF FF FF 7F", "load convert fail: missing head: insufficient data in reader"},
      {"0E 1F 80", "malformed tag: varint terminated prematurely"},
      {"0E 2F 03 80 05", "malformed tag: varint terminated prematurely"},
      {"0E 2F 13 03 05", "load offsets decrease or pass the end of the body"},  // 1 then 0
      {"0E 1F 53 01", "load offsets decrease or pass the end of the body"},     // 5 > 1 byte of body
      {"0E 3F 03 F3 01 05", "load offsets decrease or pass the end of the body"},
  };
  for (const auto& c : cases) {
    auto d = NewDezunarizer(H(c.hex));
    ASSERT_TRUE(d);
    auto p = d->DezunarizePacked();
    std::string got;
    if (!p) {
      got = p.error().Message();
    } else {
      auto v = p->DezunarizeUint();
      got = v ? "ok" : v.error().Message();
    }
    EXPECT_EQ(got, c.want) << c.hex;
  }
  auto d = NewDezunarizer(H("0E"));
  // The kind can still be matched although the message has gained the "load convert fail" prefix.
  EXPECT_TRUE(d->DezunarizePacked().error().Is(KindMalformedTag));
}

// ---------------------------------------------------------------------------
// Generic decoding.

template <class T>
std::string Into(std::string_view hex, T& target) {
  // Returns the bare message, without the "error: " prefix that ReadOne adds, so the expected
  // strings of the two helpers are not interchangeable.
  auto st = Dezunarize(target, H(hex));
  return st ? "ok" : st.error().Message();
}

// Field c has the document key "see", which differs from its name, so a lookup by the wrong one of
// the two shows up in the document test. Error messages print the name, as in [Triple.c <uint64>].
struct Triple {
  std::uint64_t a = 0;
  std::string b;
  std::uint64_t c = 0;
  static constexpr auto ZunaRecord() {
    return Record("Triple", Field("a", &Triple::a), Field("b", &Triple::b), Field("c", &Triple::c, "see"));
  }
  friend bool operator==(const Triple&, const Triple&) = default;
};

// Covers null as the whole input. Null inside a record or a collection follows other rules, tested
// further down.
TEST(Dezunarize, NullLeavesScalarsAndRecordsButEmptiesCollections) {
  std::uint64_t u = 7;
  std::string s = "keep";
  Triple t{1, "x", 2};
  support::BigInt big(9);
  std::vector<int> list{1};
  std::map<int, int> map{{1, 1}};
  Bytes bytes{1};
  // The targets start out non-empty and non-zero; otherwise "left alone" and "reset" would look
  // the same.
  std::array<std::uint16_t, 2> arr{1, 2};
  std::optional<int> opt = 3;
  EXPECT_EQ(Into("00", u), "ok");
  EXPECT_EQ(Into("00", s), "ok");
  EXPECT_EQ(Into("00", t), "ok");
  EXPECT_EQ(Into("00", big), "ok");
  EXPECT_EQ(Into("00", list), "ok");
  EXPECT_EQ(Into("00", map), "ok");
  EXPECT_EQ(Into("00", bytes), "ok");
  EXPECT_EQ(Into("00", arr), "ok");
  EXPECT_EQ(Into("00", opt), "ok");
  EXPECT_EQ(u, 7u);
  EXPECT_EQ(s, "keep");
  // The extra parentheses stop the macro from splitting the braced list at its commas.
  EXPECT_EQ(t, (Triple{1, "x", 2}));
  EXPECT_EQ(big, 9);
  EXPECT_TRUE(list.empty());
  EXPECT_TRUE(map.empty());
  EXPECT_TRUE(bytes.empty());
  // A fixed array cannot shrink, so being emptied means that its elements become zero.
  EXPECT_EQ(arr, (std::array<std::uint16_t, 2>{0, 0}));
  EXPECT_FALSE(opt.has_value());
}

// The limit is the number of bytes the type has, whatever the value: 00 01 fits a uint16, while 00
// 00 01 00 00 is refused for a uint32 although 65536 would fit.
TEST(Dezunarize, IntegerWidths) {
  std::int32_t i32 = 0;
  std::int8_t i8 = 0;
  std::uint16_t u16 = 0;
  std::uint32_t u32 = 0;
  EXPECT_EQ(Into("03 FF FF FF FF", i32), "ok");
  EXPECT_EQ(i32, -1);  // narrowed without a range check
  EXPECT_EQ(Into("03 01 00", i8), "incompatible value error: excess data for 8-bit integer");
  EXPECT_EQ(Into("03 01 00 00", u16), "incompatible value error: excess data for 16-bit integer");
  EXPECT_EQ(Into("03 00 00 01 00 00", u32), "incompatible value error: excess data for 32-bit integer");
  EXPECT_EQ(Into("03 00 01", u16), "ok");
  EXPECT_EQ(u16, 1);
}

// A byte array is read from a word of exactly its own size. Null counts as length 0 and is
// refused, unlike the uint16 array above, which null sets to zeros.
TEST(Dezunarize, FixedByteArrays) {
  std::array<std::uint8_t, 4> a{};
  EXPECT_EQ(Into("06 01 02 03 04", a), "ok");
  EXPECT_EQ(a, (std::array<std::uint8_t, 4>{1, 2, 3, 4}));
  EXPECT_EQ(Into("06 01 02 03", a), "incompatible wire: mismatched data length for byte array");
  EXPECT_EQ(Into("00", a), "incompatible wire: mismatched data length for byte array");
  EXPECT_EQ(Into("03 01", a), "incompatible wire: unexpected wiretype 'posint'. expected one of: {null, word}");
  EXPECT_EQ(a, (std::array<std::uint8_t, 4>{1, 2, 3, 4}));
}

// A pack may hold more elements than the record has fields, but not fewer. A null element is
// refused for a scalar field, where a null for the whole record is accepted.
TEST(Dezunarize, RecordsFromPacks) {
  Triple t;
  EXPECT_EQ(Into("0E 2F 03 16 01 61", t),
            "incompatible wire: struct field [Triple.c <uint64>]: insufficient data in wire for decode");
  EXPECT_EQ(t, Triple{});
  EXPECT_EQ(Into("0E 4F 03 16 23 33 01 61 02 03", t), "ok");  // the fourth element is ignored
  EXPECT_EQ(t, (Triple{1, "a", 2}));
  EXPECT_EQ(Into("0E 3F 00 06 03", t), "incompatible wire: struct field [Triple.a <uint64>]: nil value");
  EXPECT_EQ(Into("0E 3F 03 03 03", t),
            "incompatible wire: struct field [Triple.b <string>]: incompatible wire: unexpected wiretype "
            "'posint'. expected one of: {null, word}");
  EXPECT_EQ(Into("06", t),
            "incompatible wire: unexpected wiretype 'word'. expected one of: {null, pack, document}");
  // The failed decodes since the last success changed nothing, not even field a, which had already
  // been read when b was refused.
  EXPECT_EQ(t, (Triple{1, "a", 2}));
}

TEST(Dezunarize, RecordsFromDocumentsMatchFieldsByKey) {
  Document d;
  ASSERT_TRUE(d.Set("see", std::uint64_t{3}));   // the key given for c
  ASSERT_TRUE(d.Set("a", std::uint64_t{1}));
  ASSERT_TRUE(d.Set("other", std::string("ignored")));
  // The preset values show that the failing decodes below write nothing, although the document
  // holds usable entries for a and c.
  Triple t{9, "keep", 9};
  Triple fresh;
  ASSERT_EQ(Into(Hex(d.Bytes()), fresh), "ok");
  EXPECT_EQ(fresh, (Triple{1, "", 3}));  // a missing key leaves the field zero

  // An entry's raw bytes are decoded as a value with its own tag. With no bytes there is no tag to
  // read, so the decode fails.
  d.SetRaw("b", Raw(Bytes{}));
  EXPECT_EQ(Into(Hex(d.Bytes()), t), "incompatible wire: malformed tag: varint terminated prematurely");
  // A key that is present but holds null is an error for a scalar field, whereas a missing key is
  // accepted and gives zero.
  d.SetRaw("b", Raw(H("00")));
  EXPECT_EQ(Into(Hex(d.Bytes()), t), "incompatible wire: struct field [Triple.b <string>]: nil value");
  EXPECT_EQ(t, (Triple{9, "keep", 9}));
  // Duplicate keys: the last entry wins.
  EXPECT_EQ(Into("0D 4F 06 15 36 45 61 03 01 61 03 02", fresh), "ok");
  // The four tags pair up as key, value, key, value: "a" with the bytes 03 01, then "a" again with
  // 03 02, so the field ends as 2.
  EXPECT_EQ(fresh.a, 2u);
}

// Here null stands for the element's zero value and keeps its place: posint, null, posint with
// body 01 02 gives {1, 0, 2}.
TEST(Dezunarize, NullElementsOfScalarCollectionsReadAsZero) {
  std::vector<std::uint64_t> nums;
  EXPECT_EQ(Into("0E 3F 03 10 13 01 02", nums), "ok");
  EXPECT_EQ(nums, (std::vector<std::uint64_t>{1, 0, 2}));
  std::vector<std::string> texts;
  EXPECT_EQ(Into("0E 2F 00 06 61", texts), "ok");
  EXPECT_EQ(texts, (std::vector<std::string>{"", "a"}));
  std::vector<bool> bits;
  EXPECT_EQ(Into("0E 3F 02 00 01", bits), "ok");
  EXPECT_EQ(bits, (std::vector<bool>{true, false, false}));
  // The null was read as false and is written as false (01), so re-encoding does not reproduce the
  // original bytes.
  EXPECT_EQ(Hex(*Zunarize(bits)), "0E 3F 02 01 01");
  std::array<bool, 2> flags{};
  EXPECT_EQ(Into("0E 2F 00 02", flags), "ok");
  EXPECT_EQ(flags, (std::array<bool, 2>{false, true}));
  std::map<std::string, std::uint64_t> m;
  // Keys and values alternate: null and 7, then "a" and null. The null key becomes the empty text,
  // and the null value becomes 0.
  EXPECT_EQ(Into("0E 4F 00 03 16 20 07 61", m), "ok");
  EXPECT_EQ(m, (std::map<std::string, std::uint64_t>{{"", 7}, {"a", 0}}));
}

// A map is a pack of alternating keys and values, so an odd count leaves the last key without a
// value and the decode fails.
TEST(Dezunarize, Maps) {
  std::map<std::string, std::uint64_t> m;
  EXPECT_EQ(Into("0E 4F 06 13 26 33 61 01 61 02", m), "ok");
  EXPECT_EQ(m, (std::map<std::string, std::uint64_t>{{"a", 2}}));  // a later key wins
  EXPECT_EQ(Into("0E 3F 06 13 26 61 01 62", m), "insufficient data in wire for decode");
  std::map<support::BigInt, std::uint64_t> keyed;
  // A null key is refused for BigInt, while the string map above takes it as the empty text.
  EXPECT_EQ(Into("0E 2F 00 03 01", keyed), "incompatible value error: map key decodes to no value");
  EXPECT_EQ(Into("03", m), "incompatible wire: unexpected wiretype 'posint'. expected one of: {null, pack}");
}

// Same rule as for records: too few elements is an error, and surplus ones are ignored.
TEST(Dezunarize, FixedArraysNeedEveryElement) {
  std::array<std::uint64_t, 3> a{};
  EXPECT_EQ(Into("0E 2F 03 13 01 02", a), "insufficient data in wire for decode");
  EXPECT_EQ(Into("0E 4F 03 13 23 33 01 02 03 04", a), "ok");
  EXPECT_EQ(a, (std::array<std::uint64_t, 3>{1, 2, 3}));
}

TEST(Dezunarize, FailureLeavesTheTargetUnchanged) {
  // The first element decodes as 1 before the second is refused, so v would show a partial result
  // if elements were written straight into it.
  std::vector<std::uint64_t> v{9};
  EXPECT_EQ(Into("0E 2F 03 16 01 61",
                 v),
            "incompatible wire: unexpected wiretype 'word'. expected one of: {null, posint}");
  EXPECT_EQ(v, (std::vector<std::uint64_t>{9}));
}

// Reads two texts from a pack, or nothing from null.
struct Pair {
  std::string first, second;
  bool sawNull = false;
  // A type with this member reads itself from the decoder. The hook has to turn the null-pack
  // error into success on its own; passing it on would make the whole decode fail.
  support::Status Dezunarize(Dezunarizer& d) {
    auto p = d.DezunarizePacked();
    if (!p) {
      if (p.error().Is(ErrNullPack)) {
        sawNull = true;
        return {};
      }
      return support::Fail(p.error());
    }
    if (auto st = p->Dezunarize(first); !st) return st;
    return p->Dezunarize(second);
  }
};

TEST(Dezunarize, HooksReadTheirOwnForm) {
  std::vector<Pair> pairs;
  // The outer head has two tags, a pack at offset 0 and a null at offset 5. The inner pack's body
  // starts at its load tag 2F, because its own tag 0E sits in the outer head.
  EXPECT_EQ(Into("0E 2F 0E 50 2F 06 16 61 62", pairs), "ok");
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_EQ(pairs[0].first, "a");
  EXPECT_EQ(pairs[0].second, "b");
  EXPECT_TRUE(pairs[1].sawNull);  // the hook sees the null element
  Pair p;
  EXPECT_EQ(Into("0E 1F 06 61", p), "insufficient data in wire for decode");
  // Starts engaged, so the test proves that null clears the optional. Had the hook handled the
  // null, a Pair with sawNull set would remain.
  std::optional<Pair> none = Pair{};
  EXPECT_EQ(Into("00", none), "ok");
  EXPECT_FALSE(none.has_value());
}

// Keeps the decoder it is handed, to read later.
struct Lazy {
  std::shared_ptr<Dezunarizer> kept;
  support::Status Dezunarize(Dezunarizer& d) {
    auto p = d.DezunarizePacked();
    if (!p) return support::Fail(p.error());
    // The pack decoder is a local of this hook and is moved into shared storage so that it
    // survives the return.
    kept = std::make_shared<Dezunarizer>(std::move(*p));
    return {};
  }
};

TEST(Dezunarize, HandedOutDecodersOutliveTheInput) {
  Lazy lazy;
  std::optional<Dezunarizer> walker;
  {
    Bytes input = H("0E 2F 06 16 61 62");
    ASSERT_TRUE(Dezunarize(lazy, input));
    auto d = NewDezunarizer(input);
    walker = *d->DezunarizePacked();
    // Overwriting the input before it is freed makes a decoder that still pointed into it return
    // wrong bytes, rather than happen to read the old ones.
    std::fill(input.begin(), input.end(), 0xEE);
  }
  EXPECT_EQ(*lazy.kept->DezunarizeString(), "a");
  EXPECT_EQ(*walker->DezunarizeString(), "a");
  // The first dereference unwraps the result, the second the optional that tells null from empty.
  EXPECT_EQ(**walker->DezunarizeBytes(), Bytes{'b'});
}

// Naming its own type in the vector is allowed while Node is still incomplete, and this is what
// gives the tests unlimited nesting.
struct Node {
  std::vector<Node> kids;
  static constexpr auto ZunaRecord() { return Record("Node", Field("kids", &Node::kids)); }
};

// Each added level costs two bytes, so the result is 2 * depth long; Nest(2) is 0E 1F 0E 0F. The
// depth has to be even for a Node: levels alternate between a record and its kids list, and an
// innermost record would lack its field.
Bytes Nest(int depth) {
  // Each level is a pack holding the next one; the innermost is empty.
  Bytes out = H("0E 0F");
  for (int i = 1; i < depth; ++i) {
    Bytes b = H("0E 1F 0E");
    // Skips the inner value's tag byte, because the 0E just written into the head already serves
    // as its tag.
    b.insert(b.end(), out.begin() + 1, out.end());
    out = std::move(b);
  }
  return out;
}

TEST(Dezunarize, NestingIsBounded) {
  // A record inside a list inside a record...: two levels per node.
  Node shallow;
  // 100 levels are 50 nodes, with the last node's list empty.
  ASSERT_TRUE(Dezunarize(shallow, Nest(100)));
  Node deep;
  auto st = Dezunarize(deep, Nest(5000));
  ASSERT_FALSE(st);
  // Each record level names its field in the message.
  EXPECT_TRUE(st.error().Message().starts_with("incompatible wire: struct field [Node.kids <[]Node>]: "));
  // Only the start and the end are compared, since the field prefix repeats once per record level
  // and the count depends on the limit.
  EXPECT_TRUE(st.error().Message().ends_with(support::Error(ErrMaxDepth).Message()));

  // The walker refuses the same depth.
  const Bytes bytes = Nest(5000);
  auto d = NewDezunarizer(bytes);
  Dezunarizer cur = *d;
  // Reads opposite to its name: a Status is true while nothing has gone wrong, so the loop runs
  // until it turns false or the levels run out.
  support::Status failed;
  for (int i = 0; i < 5000 && failed; ++i) {
    auto p = cur.DezunarizePacked();
    if (!p) failed = support::Fail(p.error());
    else cur = std::move(*p);
  }
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().Is(ErrMaxDepth));
}

// ---------------------------------------------------------------------------
// Round trips.

struct Inner {
  std::int16_t small = 0;
  std::optional<std::string> note;
  static constexpr auto ZunaRecord() {
    return Record("Inner", Field("small", &Inner::small), Field("note", &Inner::note));
  }
  friend bool operator==(const Inner&, const Inner&) = default;
};

// Has one field per supported kind, and optional ones that stay unset. It has no operator==,
// because the unique_ptr would compare addresses, so the test checks the fields one by one.
struct Everything {
  bool flag = false;
  std::uint8_t u8 = 0;
  std::int64_t i64 = 0;
  float f32 = 0;
  double f64 = 0;
  std::string text;
  Bytes bytes;
  std::optional<Bytes> noBytes;
  std::array<std::uint8_t, 4> addr{};
  std::array<std::int32_t, 2> pair{};
  std::vector<std::optional<std::string>> maybeTexts;
  std::optional<std::vector<std::uint64_t>> noList;
  std::map<std::int64_t, Inner> byKey;
  std::map<std::array<std::uint8_t, 2>, bool> byBytes;
  support::BigInt big;
  std::optional<support::BigInt> noBig;
  Any any;
  Raw raw;
  Document doc;
  std::optional<Document> noDoc;
  std::unique_ptr<Inner> boxed;
  Inner inner;

  static constexpr auto ZunaRecord() {
    using E = Everything;
    return Record("Everything", Field("flag", &E::flag), Field("u8", &E::u8), Field("i64", &E::i64),
                  Field("f32", &E::f32), Field("f64", &E::f64), Field("text", &E::text), Field("bytes", &E::bytes),
                  Field("noBytes", &E::noBytes), Field("addr", &E::addr), Field("pair", &E::pair),
                  Field("maybeTexts", &E::maybeTexts), Field("noList", &E::noList), Field("byKey", &E::byKey),
                  Field("byBytes", &E::byBytes), Field("big", &E::big), Field("noBig", &E::noBig),
                  Field("any", &E::any), Field("raw", &E::raw), Field("doc", &E::doc), Field("noDoc", &E::noDoc),
                  Field("boxed", &E::boxed), Field("inner", &E::inner));
  }
};

TEST(RoundTrip, EveryKindComesBackEqual) {
  Everything e;
  e.flag = true;
  // The numbers sit where a wrong width or sign would show: 200 exceeds a signed byte, the
  // smallest int64 has no positive counterpart, and 1e300 is beyond the range of a float.
  e.u8 = 200;
  e.i64 = std::numeric_limits<std::int64_t>::min();
  e.f32 = -0.25f;
  e.f64 = 1e300;
  e.text = "text";
  e.bytes = Bytes{0, 1, 2};
  e.addr = {9, 8, 7, 6};
  e.pair = {-5, 5};
  // An absent text and an empty one stand in the same list, and they have to come back as
  // different things.
  e.maybeTexts = {std::nullopt, "x", ""};
  e.byKey = {{-3, Inner{-1, "n"}}, {4, Inner{}}};
  e.byBytes = {{{1, 2}, true}, {{0, 9}, false}};
  // Needs 101 bits of magnitude, so it cannot pass through a 64-bit integer on the way.
  e.big = -(support::BigInt(1) << 100);
  e.any = Any(H("06 61"));
  e.raw = Raw(H("03 07"));
  ASSERT_TRUE(e.doc.Set("k", std::uint64_t{1}));
  e.boxed = std::make_unique<Inner>(Inner{7, std::nullopt});
  e.inner = Inner{3, "y"};

  auto bytes = Zunarize(e);
  ASSERT_TRUE(bytes) << bytes.error().Message();
  Everything back;
  auto st = Dezunarize(back, *bytes);
  ASSERT_TRUE(st) << st.error().Message();
  EXPECT_EQ(back.flag, e.flag);
  EXPECT_EQ(back.u8, e.u8);
  EXPECT_EQ(back.i64, e.i64);
  EXPECT_EQ(back.f32, e.f32);
  EXPECT_EQ(back.f64, e.f64);
  EXPECT_EQ(back.text, e.text);
  EXPECT_EQ(back.bytes, e.bytes);
  EXPECT_FALSE(back.noBytes.has_value());
  EXPECT_EQ(back.addr, e.addr);
  EXPECT_EQ(back.pair, e.pair);
  EXPECT_EQ(back.maybeTexts, e.maybeTexts);
  EXPECT_FALSE(back.noList.has_value());
  EXPECT_EQ(back.byKey, e.byKey);
  EXPECT_EQ(back.byBytes, e.byBytes);
  EXPECT_EQ(back.big, e.big);
  EXPECT_FALSE(back.noBig.has_value());
  EXPECT_EQ(back.any, e.any);
  EXPECT_EQ(back.raw, e.raw);
  EXPECT_EQ(back.doc, e.doc);
  EXPECT_FALSE(back.noDoc.has_value());
  // Stops the test here on null, since the next line dereferences the pointer to compare contents.
  ASSERT_NE(back.boxed, nullptr);
  EXPECT_EQ(*back.boxed, *e.boxed);
  EXPECT_EQ(back.inner, e.inner);
  // Encoding the decoded value again must give identical bytes, which also catches differences
  // that the comparisons above treat as equal.
  EXPECT_EQ(*Zunarize(back), *bytes);
}

}  // namespace
}  // namespace zuna
