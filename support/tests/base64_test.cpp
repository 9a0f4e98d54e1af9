/*
 * Checks base64 in both directions: bytes to padded text and back, and malformed text refused with
 * the position of the fault in the message.
 */
#include <gtest/gtest.h>

#include "support/base64.h"

namespace support {
namespace {

TEST(Base64, EncodesWithPaddingAndDecodesBack) {
  const std::pair<Bytes, std::string> cases[] = {
      {{}, ""},
      {{0x66}, "Zg=="},
      {{0x66, 0x6f}, "Zm8="},
      {{0x66, 0x6f, 0x6f}, "Zm9v"},
      {{0xfb, 0xff, 0xbf}, "+/+/"},
      {{0x66, 0x6f, 0x6f, 0x62}, "Zm9vYg=="},
  };
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(Base64Encode(bytes), text);
    EXPECT_EQ(*Base64Decode(text), bytes) << text;
  }
  // Line breaks are skipped both between groups and at the end of the text.
  EXPECT_EQ(*Base64Decode("Zm9v\r\nYg==\n"), (Bytes{0x66, 0x6f, 0x6f, 0x62}));
}

TEST(Base64, RefusesMalformedText) {
  // An incomplete last group is reported at the group's start, so "Zg" gives 0. A misplaced
  // character is reported at its own index, so "Zm9-" gives 3.
  const std::pair<std::string, std::string> cases[] = {
      {"Zg", "illegal base64 data at input byte 0"},       // padding missing
      {"Zg=", "illegal base64 data at input byte 0"},      // padding cut short
      {"Z===", "illegal base64 data at input byte 1"},     // too much padding
      {"Zg==Zg==", "illegal base64 data at input byte 4"},  // data after padding
      {"Zm9-", "illegal base64 data at input byte 3"},     // URL alphabet
      {"=AAA", "illegal base64 data at input byte 0"},
  };
  for (const auto& [text, want] : cases) {
    auto r = Base64Decode(text);
    ASSERT_FALSE(r) << text;
    EXPECT_EQ(r.error().Message(), want) << text;
  }
}

}  // namespace
}  // namespace support
