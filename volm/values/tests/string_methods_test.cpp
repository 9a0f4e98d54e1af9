/*
 * Exercises the string type's methods the way a caller reaches them, by numeric code through the
 * method table rather than through the C++ class. Invoke places the receiver in front of the
 * arguments and passes the list to Call; what comes back is either a register, which the tests
 * unwrap, or an error, which ExpectRaises checks by class and text. The layout test fixes the
 * codes that the later tests use as bare numbers. The rest are tables of inputs covering byte
 * positions, address and number parsing, Unicode classes, case mapping and splitting.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/strconv.h"
#include "volm/values/address.h"
#include "volm/values/bytes.h"
#include "volm/values/int256.h"
#include "volm/values/string.h"
#include "volm/values/tests/bytes_string_util.h"
#include "volm/values/tests/methods_testing.h"

namespace volm::values {
namespace {

using support::BigInt;
using testing::Call;
using testing::ExpectNamedLayout;
using testing::ExpectRaises;

Register S(std::string text) { return Register(NewString(std::move(text))); }

// Takes args by value, so adding the receiver leaves the caller's list alone. Invoke(17, S("abc"),
// {U64(1), S("XYZ")}) sends the three registers "abc", 1, "XYZ". A failure comes back in the
// Expected and is not thrown.
Expected<Register> Invoke(std::uint8_t code, const Register& self, std::vector<Register> args = {}) {
  args.insert(args.begin(), self);
  return Call(StringMethods(), code, args);
}

// Folds an error into the returned text, so a call that unexpectedly raises shows its message in
// the failed comparison instead of being dereferenced.
std::string TextOf(const Expected<Register>& r) {
  if (!r) return "raised " + r.error().Error();
  return std::string(r->As<String>()->Text());
}

TEST(StringMethods, Layout) {
  // Each row gives a method's code, its name, a number, the parameters and the result. The tests
  // below call by code alone, so renumbering a method means changing them as well.
  ExpectNamedLayout(StringMethods(), "string",
                    {
                        {1, "__throw__", 20, {}, {"except", "string"}},
                        {3, "__join__", 20, {{"other", "string"}}, {"result", "string"}},
                        {6, "__eq__", 10, {{"other", "string"}}, {"result", "bool"}},
                        {7, "__bool__", 10, {}, {"result", "bool"}},
                        {8, "__str__", 10, {}, {"result", "string"}},
                        {9, "__addr__", 10, {}, {"result", "address"}},
                        {10, "__len__", 10, {}, {"length", "u64"}},
                        {16, "Get", 10, {{"position", "u64"}}, {"result", "string"}},
                        {17, "Set", 15, {{"position", "u64"}, {"update_string", "string"}}, {"result", "string"}},
                        {18, "IsAlpha", 10, {}, {"ok", "bool"}},
                        {19, "IsNumeric", 10, {}, {"ok", "bool"}},
                        {20, "IsLower", 10, {}, {"ok", "bool"}},
                        {21, "IsUpper", 10, {}, {"ok", "bool"}},
                        {22, "HasPrefix", 10, {{"prefix", "string"}}, {"ok", "bool"}},
                        {23, "HasSuffix", 10, {{"suffix", "string"}}, {"ok", "bool"}},
                        {24, "Contains", 30, {{"contains", "string"}}, {"ok", "bool"}},
                        {25, "Split", 30, {{"delim", "string"}}, {"result", "[]string"}},
                        {26, "Slice", 30, {{"idx1", "u64"}, {"idx2", "u64"}}, {"ok", "string"}},
                        {27, "ToLower", 20, {}, {"res", "string"}},
                        {28, "ToUpper", 20, {}, {"res", "string"}},
                        {29, "ToBytes", 10, {}, {"result", "bytes"}},
                        {30, "ToU64", 10, {}, {"result", "u64"}},
                        {31, "ToI64", 10, {}, {"result", "i64"}},
                        {32, "ToU256", 10, {}, {"result", "u256"}},
                        {33, "ToI256", 10, {}, {"result", "i256"}},
                    });
  // Compares addresses: a string register hands out this very table, so calling through
  // StringMethods() tests what a register's own methods would run.
  EXPECT_EQ(S("").Methods(), &StringMethods());
}

TEST(StringMethods, SpecialsAndPlainOperations) {
  // Code 1 returns the text as an ordinary value; the call itself does not fail.
  EXPECT_EQ(TextOf(Invoke(1, S("boom"))), "boom");
  EXPECT_EQ(TextOf(Invoke(8, S("x\xFF"))), "x\xFF");
  EXPECT_EQ(TextOf(Invoke(3, S("ab"), {S("cd")})), "abcd");
  EXPECT_TRUE(Invoke(6, S("ab"), {S("ab")})->AsBool().Value());
  EXPECT_FALSE(Invoke(6, S("ab"), {S("abc")})->AsBool().Value());
  EXPECT_FALSE(Invoke(7, S(""))->AsBool().Value());
  // Truth depends on the length and not on the content, so a lone space is true.
  EXPECT_TRUE(Invoke(7, S(" "))->AsBool().Value());
  EXPECT_EQ(Invoke(10, S("\xC3\xA9"))->AsU64().Value(), 2u) << "bytes, not characters";

  // Positions count bytes too, so this returns the second half of a two-byte character, which is
  // not valid UTF-8 by itself.
  EXPECT_EQ(TextOf(Invoke(16, S("\xC3\xA9"), {U64(1)})), "\xA9");
  ExpectRaises(Invoke(16, S("ab"), {U64(2)}), "builtin.AccessError", "index out of bounds");
  // Set swaps one byte for the whole replacement, so the result may be longer: 3 bytes become 5.
  EXPECT_EQ(TextOf(Invoke(17, S("abc"), {U64(1), S("XYZ")})), "aXYZc");
  // A position equal to the length is refused, so Set cannot be used to append.
  ExpectRaises(Invoke(17, S("abc"), {U64(3), S("XYZ")}), "builtin.AccessError", "index out of bounds");
  // The stop index is exclusive: bytes 1 and 2 are taken.
  EXPECT_EQ(TextOf(Invoke(26, S("hello"), {U64(1), U64(3)})), "el");
  // A start above the stop raises instead of giving an empty string.
  ExpectRaises(Invoke(26, S("hello"), {U64(3), U64(1)}), "builtin.AccessError", "index out of bounds");

  EXPECT_TRUE(Invoke(22, S("hello"), {S("he")})->AsBool().Value());
  // A prefix longer than the text is simply no match, not an error.
  EXPECT_FALSE(Invoke(22, S("he"), {S("hello")})->AsBool().Value());
  EXPECT_TRUE(Invoke(23, S("hello"), {S("")})->AsBool().Value());
  EXPECT_FALSE(Invoke(23, S("hello"), {S("he")})->AsBool().Value());
  EXPECT_TRUE(Invoke(24, S("hello"), {S("ell")})->AsBool().Value());
  EXPECT_TRUE(Invoke(24, S(""), {S("")})->AsBool().Value());
  // All three letters occur in the text in this order, but not side by side.
  EXPECT_FALSE(Invoke(24, S("hello"), {S("elo")})->AsBool().Value());

  auto bytes = Invoke(29, S(""));
  ASSERT_TRUE(bytes);
  EXPECT_EQ(support::HexEncode(bytes->Data()), "06") << "never null";
  EXPECT_EQ(support::HexEncode(Invoke(29, S("a\xFF"))->As<Bytes>()->View()), "61ff");
}

TEST(StringMethods, Addr) {
  // 40 hex digits, which make 20 bytes.
  const std::string h20 = "00112233445566778899aabbccddeeff00112233";
  // 64 hex digits, a full 32 bytes. Upper case on purpose: the expected output is lower case,
  // which shows that digits of either case are accepted.
  const std::string h32(64, 'A');
  struct Case {
    std::string self;
    std::string want;  // 64 hex digits, or the ValueError text
    // Needed because want holds both kinds of text, so its content alone does not tell success
    // from failure.
    bool fails = false;
  };
  // The 0x prefix is optional and shorter input is padded with zeros on the left: 20 bytes get 24
  // zero digits in front. Empty input, with or without the prefix, gives the zero address. An
  // upper-case 0X is not taken as a prefix, so its X fails as a digit; "abc" fails because three
  // digits do not make whole bytes; 33 bytes are too long.
  const Case cases[] = {
      {"", std::string(64, '0')},
      {"0x", std::string(64, '0')},
      {"0x" + h20, std::string(24, '0') + h20},
      {h20, std::string(24, '0') + h20},
      {"0x" + h32, std::string(64, 'a')},
      {"0X12", "string hex decode failed", true},
      {"abc", "string hex decode failed", true},
      {"0xzz", "string hex decode failed", true},
      {"0x" + h32 + "00", "data too long for address", true},
  };
  for (const Case& c : cases) {
    auto r = Invoke(9, S(c.self));
    if (c.fails) {
      ExpectRaises(r, "builtin.ValueError", c.want);
    } else {
      ASSERT_TRUE(r) << c.self << ": " << r.error().Error();
      EXPECT_EQ(support::HexEncode(r->As<Address>()->Value()), c.want) << c.self;
    }
  }
}

TEST(StringMethods, CharacterClasses) {
  struct Case {
    std::string text;
    // The rows below fill these in this order, which is also the order of codes 18 to 21.
    bool alpha, numeric, lower, upper;
  };
  // IsAlpha and IsNumeric need at least one character and want every one to be of the class, so ""
  // fails both. IsLower and IsUpper only reject letters that are not of that case, so text without
  // letters, even "", passes both. Letters that are neither, such as title case, modifier letters
  // and Chinese characters, fail both. A character not counted as a letter cannot make the case
  // checks fail, which is why "a\xFF" is still lower.
  const Case cases[] = {
      {"", false, false, true, true},
      {"abc", true, false, true, false},
      {"ABC", true, false, false, true},
      {"aBc", true, false, false, false},
      {"abc1", false, false, true, false},
      {"123", false, true, true, true},
      {"-1", false, false, true, true},
      {"1.5", false, false, true, true},
      {"1 2", false, false, true, true},
      {"\xC2\xBD", false, true, true, true},              // ½ (No)
      {"\xD9\xA3", false, true, true, true},              // Arabic-Indic three (Nd)
      {"\xE2\x85\xAB", false, true, true, true},          // Roman numeral twelve (Nl): no letter
      {"\xC2\xB2", false, true, true, true},              // superscript two
      {"\xC3\xA9t\xC3\xA9", true, false, true, false},    // été
      {"\xC3\x89T\xC3\x89", true, false, false, true},    // ÉTÉ
      {"\xC7\x85", true, false, false, false},            // ǅ (Lt)
      {"\xCA\xB0", true, false, false, false},            // ʰ (Lm)
      {"\xE4\xB8\xAD", true, false, false, false},        // 中 (Lo)
      {"\xE0\xA1\xB0", false, false, true, true},         // U+0870: assigned after 13.0
      {"a\xFF", false, false, true, false},               // a stray byte is no letter
      {"\xEF\xBF\xBD", false, false, true, true},         // U+FFFD itself
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Invoke(18, S(c.text))->AsBool().Value(), c.alpha) << "IsAlpha " << c.text;
    EXPECT_EQ(Invoke(19, S(c.text))->AsBool().Value(), c.numeric) << "IsNumeric " << c.text;
    EXPECT_EQ(Invoke(20, S(c.text))->AsBool().Value(), c.lower) << "IsLower " << c.text;
    EXPECT_EQ(Invoke(21, S(c.text))->AsBool().Value(), c.upper) << "IsUpper " << c.text;
  }
}

TEST(StringMethods, CaseMapping) {
  struct Case {
    // Upper comes before lower here, the reverse of the codes: 28 is ToUpper and 27 is ToLower.
    std::string text, upper, lower;
  };
  // Mapping works on decoded characters, so the output can differ in length from the input. A
  // stray byte becomes the three-byte U+FFFD, turning the 4 bytes of the third row into 6. Dotless
  // i shrinks from two bytes to one when raised. A character without a single-character
  // counterpart stays as it is, so ß does not become SS.
  const Case cases[] = {
      {"Hello, World 1", "HELLO, WORLD 1", "hello, world 1"},
      {"", "", ""},
      {"a\xFF\xC3\xA9", "A\xEF\xBF\xBD\xC3\x89", "a\xEF\xBF\xBD\xC3\xA9"},  // é, a stray byte
      {"\xEF\xBF\xBD", "\xEF\xBF\xBD", "\xEF\xBF\xBD"},                    // a real U+FFFD stays
      {"\xC7\x85", "\xC7\x84", "\xC7\x86"},                                // ǅ: Ǆ and ǆ
      {"\xC3\x9F", "\xC3\x9F", "\xC3\x9F"},                                // ß: no one-to-one upper
      {"\xC8\xBA", "\xC8\xBA", "\xE2\xB1\xA5"},                            // Ⱥ lowers to ⱥ: 2 to 3 bytes
      {"\xC4\xB1", "I", "\xC4\xB1"},                                       // dotless i
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TextOf(Invoke(28, S(c.text))), c.upper) << c.text;
    EXPECT_EQ(TextOf(Invoke(27, S(c.text))), c.lower) << c.text;
  }
}

TEST(StringMethods, IntegerLiterals) {
  struct Case {
    std::uint8_t code;
    std::string text;
    // Code 30 rows hold an unsigned number and code 31 rows a signed one, matching the result
    // types of ToU64 and ToI64.
    support::HostValue want;
    const char* reason = nullptr;
  };
  // The prefix picks the base: 0x, 0b, 0o or a bare leading 0 for octal, so "010" is 8 and "08"
  // has an invalid digit. An underscore may stand between digits or after a prefix, but not first.
  // ToI64 parses an unsigned number as well and reinterprets its 64 bits: 2^64 - 1 becomes -1 and
  // 2^63 becomes the minimum, while a written minus sign is a syntax error.
  const Case cases[] = {
      {30, "0x10", std::uint64_t{16}},
      {30, "010", std::uint64_t{8}},
      {30, "0", std::uint64_t{0}},
      {30, "1_000", std::uint64_t{1000}},
      {30, "0b_1", std::uint64_t{1}},
      {30, "0o17", std::uint64_t{15}},
      {30, "18446744073709551615", std::uint64_t{UINT64_MAX}},
      {30, "08", {}, "invalid syntax"},
      {30, "_1", {}, "invalid syntax"},
      {30, "+1", {}, "invalid syntax"},
      {30, "", {}, "invalid syntax"},
      {30, "18446744073709551616", {}, "value out of range"},
      {31, "18446744073709551615", std::int64_t{-1}},
      {31, "9223372036854775807", std::int64_t{INT64_MAX}},
      {31, "9223372036854775808", std::int64_t{INT64_MIN}},
      {31, "0x_ff", std::int64_t{255}},
      {31, "-1", {}, "invalid syntax"},
  };
  for (const Case& c : cases) {
    auto r = Invoke(c.code, S(c.text));
    if (c.reason) {
      // The message quotes the input, and names the unsigned parser for ToI64 too.
      ExpectRaises(r, "builtin.ValueError", "strconv.ParseUint: parsing " + support::Quote(c.text) + ": " + c.reason);
    } else {
      ASSERT_TRUE(r) << c.text << ": " << r.error().Error();
      EXPECT_EQ(r->Norm(), c.want) << c.text;
    }
  }
  // Quoting escapes what is not plain text: the byte 0xFF, the quotation mark and the newline. The
  // raw literal holds those backslashes as they appear in the message.
  ExpectRaises(Invoke(30, S("\xFF\"\n")), "builtin.ValueError",
               R"(strconv.ParseUint: parsing "\xff\"\n": invalid syntax)");
}

TEST(StringMethods, HexLiterals) {
  struct Case {
    std::uint8_t code;
    std::string text;
    BigInt want;
    const char* error = nullptr;
  };
  // The size of the most negative i256; the largest positive one is one less.
  const BigInt two255 = BigInt(1) << 255;
  // Stricter than the 64-bit parsers: a prefix is required, in either case, and leading zeros are
  // refused, so zero must be written "0x0". 64 digits fit, and a 1 followed by 64 zeros is 2^256,
  // just too large. ToI256 reads the same 256 bits as two's complement: 64 f digits are -1, and 8
  // followed by 63 zeros is -2^255.
  const Case cases[] = {
      {32, "0x0", 0},
      {32, "0X1F", 31},
      {32, "0xabcDEF", 0xABCDEF},
      {32, "0x" + std::string(64, 'f'), (BigInt(1) << 256) - 1},
      {32, "", 0, "empty hex string"},
      {32, "1F", 0, "hex string without 0x prefix"},
      {32, "0", 0, "hex string without 0x prefix"},
      {32, "x1", 0, "hex string without 0x prefix"},
      {32, "0x", 0, R"(hex string "0x")"},
      {32, "0x00", 0, "hex number with leading zero digits"},
      {32, "0x01", 0, "hex number with leading zero digits"},
      {32, "0x1" + std::string(64, '0'), 0, "hex number > 256 bits"},
      {32, "0xg", 0, "invalid hex string"},
      {32, "0x1g", 0, "invalid hex string"},
      {33, "0x" + std::string(64, 'f'), -1},
      {33, "0x8" + std::string(63, '0'), -two255},
      {33, "0x7" + std::string(63, 'f'), two255 - 1},
      {33, "0x10", 16},
      {33, "0x00", 0, "hex number with leading zero digits"},
  };
  for (const Case& c : cases) {
    auto r = Invoke(c.code, S(c.text));
    if (c.error) {
      ExpectRaises(r, "builtin.ValueError", c.error);
    } else {
      ASSERT_TRUE(r) << c.text << ": " << r.error().Error();
      EXPECT_EQ(r->Norm(), support::HostValue(c.want)) << c.text;
    }
  }
}

// The pieces of a []string result.
std::vector<std::string> Pieces(const Register& r) {
  std::vector<std::string> out;
  Collection* c = r.AsCollection();
  if (c == nullptr) {
    // Records the failure without stopping, since the fatal macros cannot be used in a function
    // that returns a value.
    ADD_FAILURE() << "not a collection: " << r.Type()->String();
    return out;
  }
  for (std::uint64_t i = 0; i < c->Size().Value(); ++i) {
    auto e = c->Get(Register(U64(i)));
    if (!e || e->As<String>() == nullptr) {
      ADD_FAILURE() << "element " << i << " is no text";
      continue;
    }
    out.emplace_back(e->As<String>()->Text());
  }
  return out;
}

TEST(StringMethods, Split) {
  using V = std::vector<std::string>;
  struct Case {
    std::string text, delim;
    V want;
  };
  // Empty pieces are kept, so n separators give n + 1 pieces and "" split at "," gives one empty
  // piece. Matches are taken from the left without overlap: in "b---c" the first two dashes
  // separate and the third stays with "c". An empty delimiter cuts between characters, with a
  // stray byte as its own piece, and empty text then gives no pieces at all.
  const Case cases[] = {
      {"a,b,,c", ",", {"a", "b", "", "c"}},
      {"", ",", {""}},
      {"", "", {}},
      {",x,", ",", {"", "x", ""}},
      {"a--b---c", "--", {"a", "b", "-c"}},
      {"a\xC3\xA9\xFF", "", {"a", "\xC3\xA9", "\xFF"}},
  };
  for (const Case& c : cases) {
    auto r = Invoke(25, S(c.text), {S(c.delim)});
    ASSERT_TRUE(r) << c.text;
    EXPECT_EQ(r->Type()->String(), "[]string");
    EXPECT_EQ(Pieces(*r), c.want) << c.text << " at " << c.delim;
  }
}

}  // namespace
}  // namespace volm::values
