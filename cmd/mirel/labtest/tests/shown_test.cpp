#include "cmd/mirel/labtest/shown.h"

#include <gtest/gtest.h>

namespace mirel::labtest {
namespace {

TEST(Shown, ControlCharactersAreEscaped) {
  const struct {
    std::string_view text, shown, lines;
  } cases[] = {
      {"plain text: 1", "plain text: 1", "plain text: 1"},
      {"a\rb", "a\\rb", "a\\rb"},
      {"x\ny\n", "x\\ny\\n", "x\ny\n"},
      {"\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m", "\\x1b[31mred\\x1b[0m"},
      {"a\tb\x7f\x01", "a\\tb\\x7f\\x01", "a\\tb\\x7f\\x01"},
      // A C1 control: some terminals take it for the start of a sequence.
      {"\u009b2J", "\\u009b2J", "\\u009b2J"},
      // Not control characters: they stay, as do quotes and backslashes.
      {"a\u00a0b \u3000\"q\\", "a\u00a0b \u3000\"q\\", "a\u00a0b \u3000\"q\\"},
      // A byte that is not UTF-8 would show as U+FFFD, like the character.
      {"bad \xff byte", "bad \\xff byte", "bad \\xff byte"},
      {"a\xe2\x82"
       "b\n\xc2",
       "a\\xe2\\x82b\\n\\xc2", "a\\xe2\\x82b\n\\xc2"},
      {"\uFFFD", "\uFFFD", "\uFFFD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(shown(c.text), c.shown);
    EXPECT_EQ(shown_lines(c.text), c.lines);
  }
}

// Two values that differ only in white space would look alike side by side.
TEST(Shown, ValuesThatLookAlikeAreQuoted) {
  const struct {
    std::string_view actual, expected, shown_actual, shown_expected;
  } cases[] = {
      {" x", "x", "\" x\"", "\"x\""},
      {"x ", "x", "\"x \"", "\"x\""},
      {"a  b", "a b", "\"a  b\"", "\"a b\""},
      {"a\u00a0b", "a b", "\"a\\u00a0b\"", "\"a b\""},
      {"a\tb", "a b", "\"a\\tb\"", "\"a b\""},
      {" ", "", "\" \"", "\"\""},
      {"a \"b\"", "a  \"b\"", "\"a \\\"b\\\"\"", "\"a  \\\"b\\\"\""},
      // Escaped, a control character or a byte that is not UTF-8 would
      // look like its escape typed out: quoted, the typed backslash shows.
      {"a\x01"
       "b",
       "a\\x01b", "\"a\\x01b\"", "\"a\\\\x01b\""},
      {"a\\nb", "a\nb", "\"a\\\\nb\"", "\"a\\nb\""},
      {"a\xff"
       "b",
       "a\\xffb", "\"a\\xffb\"", "\"a\\\\xffb\""},
      {"a\xff"
       "b",
       "a\uFFFDb", "a\\xffb", "a\uFFFDb"},
      {"a\xff"
       "b",
       "a\xfe"
       "b",
       "a\\xffb", "a\\xfeb"},
      // Texts that differ otherwise, or not at all, show as they are.
      {"x", "y", "x", "y"},
      {"", "x", "", "x"},
      {"x ", "y", "x ", "y"},
      {"a\rb", "a b c", "a\\rb", "a b c"},
      {"same", "same", "same", "same"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.actual) + " / " + std::string(c.expected));
    EXPECT_EQ(look_alike(c.actual, c.expected), c.shown_actual.starts_with('"'));
    const auto [actual, expected] = shown_apart(c.actual, c.expected);
    EXPECT_EQ(actual, c.shown_actual);
    EXPECT_EQ(expected, c.shown_expected);
  }
}

TEST(Shown, TheExpectedLine) {
  EXPECT_EQ(expected_line("r: 10"), "expected => r: 10");
  EXPECT_EQ(expected_line(""), "expected => (empty)");
  EXPECT_EQ(expected_line("!string::a\x1b[2J"), "expected => !string::a\\x1b[2J");
}

}  // namespace
}  // namespace mirel::labtest
