/*
 * Checks the two ways an exception comes into being, from the text of an expectation such as
 * "!Err::low" and from the error data bytes of a failed call, and how text() prints the result.
 * Both parsers return a result that holds either a value or an error, so the tests assert success
 * before they look inside. Bytes come from the lab's own hex, from error_data(), or from packs
 * filled by hand where a field has to be of another type, absent or extra.
 */
#include "cmd/mirel/labtest/exceptions.h"

#include <gtest/gtest.h>

#include "cmd/mirel/labtest/tests/error_data.h"
#include "support/format.h"
#include "zuna/zuna.h"

namespace mirel::labtest {
namespace {

// The first "::" is the split and later ones belong to the error, so "!A::b::c" gives "A" and
// "b::c"; a single colon stays in the class. White space after "!" is dropped, the no-break space
// included.
TEST(ParseExpectedException, ClassUpToTheFirstDoubleColon) {
  const struct {
    std::string_view text, class_name, error;
  } cases[] = {
      {"!A::b::c", "A", "b::c"},
      {"! Err ::x", "Err ", "x"},  // the blank before "::" stays in the class
      {"!E::", "E", ""},
      {"!Err::balance too low", "Err", "balance too low"},
      {"!\u00a0Err::x", "Err", "x"},
      {"!a:b::c", "a:b", "c"},
  };
  for (const auto& c : cases) {
    auto got = parse_expected_exception(c.text);
    ASSERT_TRUE(got) << c.text << ": " << got.error().Message();
    EXPECT_EQ(got->class_name, c.class_name) << c.text;
    EXPECT_EQ(got->error, c.error) << c.text;
  }
  // text() writes the "!" itself and rebuilds the line from the parsed fields, so the blanks after
  // "!" are gone.
  EXPECT_EQ(parse_expected_exception("!  Err::low").value().text(), "!Err::low");
}

TEST(ParseExpectedException, Failures) {
  const struct {
    std::string_view text, message;
  } cases[] = {
      {"!::x", "missing expected exception class"}, {"!   ::x", "missing expected exception class"},
      {"!Err", "missing expected exception"},       {"!Err:x", "missing expected exception"},
      {"!", "missing expected exception"},
  };
  for (const auto& c : cases) {
    auto got = parse_expected_exception(c.text);
    ASSERT_FALSE(got) << c.text;
    EXPECT_EQ(got.error().Message(), c.message) << c.text;
  }
}

TEST(Dezunarize, ReadsTheLabsErrorData) {
  // A fixed sample, not built by error_data(), so a layout mistake shared by that builder and the
  // decoder would show here.
  const auto bytes = support::HexDecode(kCallErrorHex).value();
  auto e = dezunarize(bytes);
  ASSERT_TRUE(e) << e.error().Message();
  EXPECT_EQ(e->class_name, "builtin.CallError");
  EXPECT_EQ(e->error, "boom");
  EXPECT_FALSE(e->trace.has_value());
  EXPECT_EQ(e->text(), "builtin.CallError::boom");

  e = dezunarize(error_data("Err", "balance too low", std::vector<std::string_view>{"main", "pay", "check"}, true));
  ASSERT_TRUE(e) << e.error().Message();
  EXPECT_EQ(e->text(), "Err::balance too low\n-> main\n    -> pay\n        -> check");

  // An empty trace pack is a trace with no entries.
  e = dezunarize(error_data("E", "", std::vector<std::string_view>{}));
  ASSERT_TRUE(e) << e.error().Message();
  // Compared with a present but empty vector: a null trace would give no value at all, though both
  // print alike.
  EXPECT_EQ(e->trace, std::vector<std::string>{});
  EXPECT_EQ(e->text(), "E::");
}

// Only class, error and trace are read: a word where the flag belongs and a fifth field change
// nothing.
TEST(Dezunarize, IgnoresWhatFollowsTheTrace) {
  zuna::Zunarizer fields;
  fields.ZunarizeString("E");
  fields.ZunarizeString("m");
  fields.ZunarizeNull();
  fields.ZunarizeString("not a flag");
  fields.ZunarizeUint(7);
  zuna::Zunarizer top;
  top.ZunarizePacked(fields);
  auto e = dezunarize(top.Bytes());
  ASSERT_TRUE(e) << e.error().Message();
  EXPECT_EQ(e->text(), "E::m");
}

TEST(LabException, TraceLinesIndentStepByStep) {
  const LabException e{"E", "m", std::vector<std::string>{"a", "b"}};
  EXPECT_EQ(e.text(), "E::m\n-> a\n    -> b");
}

TEST(Dezunarize, Failures) {
  auto word = [](std::string_view s) {
    zuna::Zunarizer z;
    z.ZunarizeString(s);
    return z.Bytes();
  };
  auto pack_of = [](auto fill) {
    zuna::Zunarizer fields;
    fill(fields);
    zuna::Zunarizer top;
    top.ZunarizePacked(fields);
    return top.Bytes();
  };
  // "\xff" never occurs in UTF-8, "\xc3" lacks its second byte and "\xed\xa0\x80" encodes a
  // surrogate. In "no trace" the pack ends after two fields, which fails, while a null in third
  // place is accepted as no trace.
  const struct {
    std::string_view name;
    support::Bytes bytes;
  } cases[] = {
      {"no bytes", {}},
      {"short data", support::HexDecode("0601").value()},
      {"a word, no pack", word("E")},
      {"class not a word", pack_of([](zuna::Zunarizer& z) {
         z.ZunarizeUint(1);
         z.ZunarizeString("m");
         z.ZunarizeNull();
       })},
      {"no error", pack_of([](zuna::Zunarizer& z) { z.ZunarizeString("E"); })},
      {"no trace", pack_of([](zuna::Zunarizer& z) {
         z.ZunarizeString("E");
         z.ZunarizeString("m");
       })},
      {"trace a word", pack_of([](zuna::Zunarizer& z) {
         z.ZunarizeString("E");
         z.ZunarizeString("m");
         z.ZunarizeString("t");
       })},
      {"trace entry no word", pack_of([](zuna::Zunarizer& z) {
         z.ZunarizeString("E");
         z.ZunarizeString("m");
         zuna::Zunarizer t;
         t.ZunarizeUint(3);
         z.ZunarizePacked(t);
       })},
      {"class not UTF-8", error_data("E\xff", "m", std::nullopt)},
      {"error not UTF-8", error_data("E", "\xc3", std::nullopt)},
      {"trace not UTF-8", error_data("E", "m", std::vector<std::string_view>{"ok", "\xed\xa0\x80"})},
  };
  for (const auto& c : cases) {
    auto got = dezunarize(c.bytes);
    EXPECT_FALSE(got) << c.name << ": " << (got ? got->text() : "");
  }
}

}  // namespace
}  // namespace mirel::labtest
