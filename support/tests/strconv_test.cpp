/*
 * Pins ParseUint with an explicit base, and Quote, to the results and error texts of Go's strconv
 * package. The tests are tables of input and expected output, run in a loop that names the failing
 * input. Quote is also used to build the expected parse errors, so a fault in it can show up in
 * both places.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/strconv.h"

namespace support {
namespace {

// Base 0 takes the base from the prefix: "0x10" is 16, "0b101" is 5, and a bare leading zero means
// octal, so "010" is 8 and "08" has a bad digit. Underscores may stand between digits or right
// after a prefix, but not doubled or at either end.
TEST(Strconv, ParseUintBaseZero) {
  struct Case {
    const char* text;
    // Read only when fault is null; the failing rows put 0 here as a filler.
    std::uint64_t want;
    const char* fault = nullptr;  // the error's reason
  };
  const Case cases[] = {
      {"0", 0},
      {"42", 42},
      {"0x10", 16},
      {"0X1f", 31},
      {"010", 8},
      {"0o17", 15},
      {"0O17", 15},
      {"0b101", 5},
      {"0B_1", 1},
      {"1_000", 1000},
      {"0x_ff_ff", 0xFFFF},
      {"0_7", 7},
      {"18446744073709551615", UINT64_MAX},
      {"0xffffffffffffffff", UINT64_MAX},
      {"0xFFFF_FFFF_FFFF_FFFF", UINT64_MAX},
      {"", 0, "invalid syntax"},
      {"08", 0, "invalid syntax"},
      {"0x", 0, "invalid syntax"},
      {"0b", 0, "invalid syntax"},
      {"0b2", 0, "invalid syntax"},
      {"0xg", 0, "invalid syntax"},
      {"+1", 0, "invalid syntax"},
      {"-1", 0, "invalid syntax"},
      {" 1", 0, "invalid syntax"},
      {"_1", 0, "invalid syntax"},
      {"1_", 0, "invalid syntax"},
      {"1__0", 0, "invalid syntax"},
      {"0x_", 0, "invalid syntax"},
      {"18446744073709551616", 0, "value out of range"},
      {"0x1_0000_0000_0000_0000", 0, "value out of range"},
      {"0x10000000000000000", 0, "value out of range"},
      // Underscores are judged after the digits: the overflow is met first.
      {"_18446744073709551616", 0, "value out of range"},
      {"184467440737095516160x", 0, "value out of range"},
  };
  for (const Case& c : cases) {
    auto r = ParseUint(c.text, 0);
    if (c.fault == nullptr) {
      ASSERT_TRUE(r) << c.text << ": " << r.error().Message();
      EXPECT_EQ(*r, c.want) << c.text;
    } else {
      ASSERT_FALSE(r) << c.text << " gave " << *r;
      // The message quotes the input as it was given, with prefix and underscores.
      EXPECT_EQ(r.error().Message(), "strconv.ParseUint: parsing " + Quote(c.text) + ": " + c.fault);
    }
  }
}

TEST(Strconv, ParseUintOtherBases) {
  // The digit z is worth 35, so "zz" is 35 * 36 + 35 = 1295.
  EXPECT_EQ(ParseUint("zz", 36).value(), 35u * 36 + 35);
  EXPECT_EQ(ParseUint("FF", 16).value(), 255u);
  EXPECT_EQ(ParseUint("0x10", 16).error().Message(), "strconv.ParseUint: parsing \"0x10\": invalid syntax")
      << "prefixes only in base 0";
  EXPECT_EQ(ParseUint("1_0", 10).error().Message(), "strconv.ParseUint: parsing \"1_0\": invalid syntax")
      << "underscores only in base 0";
}

TEST(Strconv, QuoteLikeGo) {
  struct Case {
    std::string text;
    const char* want;
  };
  // The row with a zero byte passes its length, 3, since a plain literal would end at that byte.
  const Case cases[] = {
      {"abc", R"("abc")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {std::string("\x00\x1f\x7f", 3), R"("\x00\x1f\x7f")"},
      {"caf\xC3\xA9 \xE2\x82\xAC", "\"caf\xC3\xA9 \xE2\x82\xAC\""},  // printable: kept
      {"\xFF", R"("\xff")"},                                         // not UTF-8
      {"\xC3", R"("\xc3")"},                                         // cut short
      {"\xED\xA0\x80", R"("\xed\xa0\x80")"},                         // a surrogate
      {"\xEF\xBF\xBD", "\"\xEF\xBF\xBD\""},                          // a real U+FFFD
      {"\xC2\xA0", R"("\u00a0")"},                                   // no-break space
      {"\xC2\xAD", R"("\u00ad")"},                                   // format character
      {"\xE0\xA1\xB0", R"("\u0870")"},                               // unassigned in 13.0
      {"\xF3\xA0\x80\x81", R"("\U000e0001")"},                       // a tag
      {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},                  // an emoji
  };
  for (const Case& c : cases) EXPECT_EQ(Quote(c.text), c.want) << c.want;
}

}  // namespace
}  // namespace support
