#include <gtest/gtest.h>

#include <re2/re2.h>

#include <string>

#include "common/unicode/unicode.h"
#include "support/regex_classes.h"

namespace support {
namespace {

// The class matches exactly the characters that the pinned Unicode data
// calls white space (every space character lies below U+10000).
TEST(RegexClasses, SpaceClassIsUnicodeWhiteSpace) {
  const RE2 space{std::string(kUnicodeSpaceClass)};
  ASSERT_TRUE(space.ok()) << space.error();
  for (char32_t c = 0; c < 0x10000; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    std::string text;
    common::unicode::AppendUtf8(text, c);
    ASSERT_EQ(RE2::FullMatch(text, space), common::unicode::IsSpace(c)) << std::hex << static_cast<unsigned>(c);
  }
  EXPECT_FALSE(RE2::FullMatch("\xF0\x9F\x98\x80", space));
}

}  // namespace
}  // namespace support
