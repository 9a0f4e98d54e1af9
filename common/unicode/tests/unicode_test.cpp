#include <gtest/gtest.h>

#include "common/unicode/unicode.h"

namespace common::unicode {
namespace {

TEST(Unicode, ClassesFollowVersion13) {
  EXPECT_TRUE(IsLetter(U'é'));
  EXPECT_TRUE(IsDigit(U'٣'));
  EXPECT_TRUE(IsNumber(U'½'));
  EXPECT_FALSE(IsDigit(U'½'));
  EXPECT_FALSE(IsLetter(0x0870));  // assigned only after 13.0
  EXPECT_TRUE(IsTitle(0x01C5));
  EXPECT_TRUE(IsSpace(0x85));
  EXPECT_TRUE(IsSpace(0x3000));
  EXPECT_FALSE(IsSpace(0x200B));
  EXPECT_TRUE(IsPrint(' '));
  EXPECT_FALSE(IsPrint(0xA0));  // a space, but not the ASCII one
  EXPECT_TRUE(IsGraphic(0xA0));
  EXPECT_FALSE(IsPrint(0x7F));
  EXPECT_FALSE(IsPrint(0x2028));
  EXPECT_EQ(GetCategory(0x10FFFF), Category::Cn);
}

TEST(Unicode, SimpleCaseMappings) {
  EXPECT_EQ(ToUpper(0x01C5), 0x01C4u);
  EXPECT_EQ(ToLower(0x01C5), 0x01C6u);
  EXPECT_EQ(ToTitle(0x01C6), 0x01C5u);
  EXPECT_EQ(ToUpper(U'é'), U'É');
  EXPECT_EQ(ToUpper(U'ß'), U'ß');  // no one-to-one mapping
  EXPECT_EQ(ToLower('A'), U'a');
}

TEST(Unicode, Utf8DecodingReplacesEachInvalidByte) {
  struct Case {
    std::string in;
    std::u32string want;
  };
  const Case cases[] = {
      {"a\xC3\xA9", U"aé"},
      {"\xFF", U"\uFFFD"},
      {"\xC3", U"\uFFFD"},                          // cut short
      {"\xE0\x80\x80", U"\uFFFD\uFFFD\uFFFD"},      // overlong
      {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},      // surrogate
      {"\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},  // beyond U+10FFFF
      {"\xF0\x9F\x98\x80", U"\U0001F600"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DecodeUtf8(c.in), c.want) << c.in;
    // Valid exactly when no byte was replaced (none of the inputs holds U+FFFD).
    EXPECT_EQ(IsValidUtf8(c.in), c.want.find(kReplacement) == std::u32string::npos) << c.in;
  }
  EXPECT_TRUE(IsValidUtf8("\xEF\xBF\xBD"));  // a real U+FFFD
  EXPECT_TRUE(IsValidUtf8(""));
  // Long ASCII runs around the multibyte sequences.
  const std::string run(9, 'a');
  EXPECT_TRUE(IsValidUtf8(run + "\xC3\xA9" + run + "\xF0\x9F\x98\x80" + run));
  EXPECT_FALSE(IsValidUtf8(run + run + "\xC3"));
  EXPECT_FALSE(IsValidUtf8(run + "\xFF" + run));
  // A stray byte or a sequence at every place of a run longer than the
  // stretches of ASCII that are checked at once.
  const std::string long_run(70, 'a');
  for (std::size_t at = 0; at <= long_run.size(); ++at) {
    const std::string head = long_run.substr(0, at), tail = long_run.substr(at);
    EXPECT_FALSE(IsValidUtf8(head + "\xFF" + tail)) << at;
    EXPECT_FALSE(IsValidUtf8(head + "\xC3" + tail)) << at;
    EXPECT_TRUE(IsValidUtf8(head + "\xC3\xA9" + tail)) << at;
  }
  EXPECT_EQ(RuneCount("a\xC3\xA9\xFF"), 3u);
  EXPECT_EQ(EncodeUtf8(U"aé\U0001F600"), "a\xC3\xA9\xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace common::unicode
