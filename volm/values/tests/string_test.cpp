/*
 * Tests the string value class directly, without the method table: its encoded form, access by
 * byte position and the sharing of storage between slices. Each table builds its values up front
 * and the loop below it compares them with the expected hex or text. The operations return new
 * strings, and the tests also check that the receiver keeps its content.
 */
#include <gtest/gtest.h>

#include <string>

#include "volm/values/string.h"
#include "volm/values/tests/bytes_string_util.h"
#include "zuna/encoder.h"

namespace volm::values {
namespace {

using testing::Decode;

TEST(String, DataAndDecoding) {
  struct Case {
    const char* name;
    Ref<String> value;
    const char* data;
    std::string text;
  };
  // The encoding is the byte 06 followed by the raw text, with no UTF-8 check: "hi" is 06 68 69. A
  // decoded null turns into an ordinary empty string and encodes as 06, so it does not come back
  // as 00.
  const Case cases[] = {
      {"empty", MakeRef<String>(), "06", ""},
      {"made", NewString("hi"), "066869", "hi"},
      {"not UTF-8 is kept", NewString(std::string("\xC3\x28", 2)), "06c328", "\xC3\x28"},
      {"decoded", Decode<String>("066869").value(), "066869", "hi"},
      {"decoded null is empty", Decode<String>("00").value(), "06", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(support::HexEncode(c.value->Data()), c.data) << c.name;
    EXPECT_EQ(c.value->Norm(), support::HostValue(c.text)) << c.name;
    // A fresh encoder for each case, because its whole output must equal Data().
    zuna::Zunarizer z;
    ASSERT_TRUE(c.value->Zunarize(z));
    EXPECT_EQ(z.Bytes(), c.value->Data()) << c.name;
  }
  EXPECT_EQ(Register(NewString("x")).Type()->String(), "string");
  EXPECT_FALSE(Decode<String>("0301"));
}

TEST(String, GetSetSlice) {
  const auto abc = NewString("abc");
  struct Case {
    const char* name;
    Expected<Ref<String>> got;
    const char* want;  // nullptr for "index out of bounds"
  };
  // Get and Set need a position below the length, so nothing can be set on an empty string. Slice
  // also accepts the length itself as start and stop, giving "".
  const Case cases[] = {
      {"Get a byte of a character", NewString("\xC3\xA9")->Get(U64(1)), "\xA9"},
      {"Get past the end", NewString("\xC3\xA9")->Get(U64(2)), nullptr},
      {"Set grows", abc->Set(U64(1), *NewString("XYZ")), "aXYZc"},
      {"Set removes", abc->Set(U64(1), *NewString("")), "ac"},
      {"Set first", abc->Set(U64(0), *NewString("_")), "_bc"},
      {"Set last", abc->Set(U64(2), *NewString("!!")), "ab!!"},
      {"Set past the end", abc->Set(U64(3), *NewString("XYZ")), nullptr},
      {"Set on empty", NewString("")->Set(U64(0), *NewString("x")), nullptr},
      {"Slice", NewString("hello")->Slice(U64(1), U64(3)), "el"},
      {"Slice at the end", NewString("hello")->Slice(U64(5), U64(5)), ""},
      {"Slice start above stop", NewString("hello")->Slice(U64(3), U64(2)), nullptr},
      {"Slice past the end", NewString("hello")->Slice(U64(0), U64(6)), nullptr},
  };
  for (const Case& c : cases) {
    if (c.want == nullptr) {
      ASSERT_FALSE(c.got) << c.name;
      EXPECT_EQ(c.got.error().Class(), "builtin.AccessError") << c.name;
      EXPECT_EQ(c.got.error().Error(), "index out of bounds") << c.name;
    } else {
      ASSERT_TRUE(c.got) << c.name << ": " << c.got.error().Error();
      EXPECT_EQ((*c.got)->Text(), c.want) << c.name;
    }
  }
  // All five Set calls above have run on abc by now, and none may have changed it.
  EXPECT_EQ(abc->Text(), "abc");
  EXPECT_EQ(NewString("ab")->Concat(*NewString("cd"))->Text(), "abcd");
}

TEST(String, PiecesShareButNeverChangeTheirSource) {
  const auto text = NewString(std::string(20, 'a') + std::string(20, 'b'));
  // Bytes 10 to 39 of the source: 10 a and 20 b.
  const auto tail = text->Slice(U64(10), U64(40)).value();
  // Indices are relative to tail, so this is source bytes 15 to 34: 5 a and 15 b.
  const auto part = tail->Slice(U64(5), U64(25)).value();
  ASSERT_TRUE(part->SharesStorage());
  EXPECT_EQ(part->Text(), std::string(5, 'a') + std::string(15, 'b'));
  // Replaces the first a, leaving 4. Writing in place would show up in text or tail, which are
  // compared below.
  const auto changed = part->Set(U64(0), *NewString("XYZ")).value();
  EXPECT_EQ(changed->Text(), "XYZ" + std::string(4, 'a') + std::string(15, 'b'));
  EXPECT_EQ(text->Text(), std::string(20, 'a') + std::string(20, 'b'));
  EXPECT_EQ(tail->Text(), std::string(10, 'a') + std::string(20, 'b'));
}

}  // namespace
}  // namespace volm::values
