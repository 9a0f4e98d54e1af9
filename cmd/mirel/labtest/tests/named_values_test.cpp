/*
 * Checks that a line of outputs splits into name and value pairs, and that two such lists are
 * compared without regard to order. Names keep their colon throughout, in the parsed pairs as in
 * the lists handed to the comparison. Both functions return a result whose error message ends up
 * in front of the test's author, so the messages are checked word for word.
 */
#include "cmd/mirel/labtest/named_values.h"

#include <gtest/gtest.h>

namespace mirel::labtest {
namespace {

TEST(ParseNamedValues, SplitsAtNamesBeforeColons) {
  // The last colon in a run without blanks ends the name: "a:b:" is one name, and "12:30" splits
  // into "12:" and "30", leaving t with an empty value.
  const struct {
    std::string_view text;
    NamedValues want;
  } cases[] = {
      {"x: 1 y: two words", {{"x:", "1"}, {"y:", "two words"}}},
      {"a: 1 b: hello world ", {{"a:", "1"}, {"b:", "hello world"}}},  // the lab's own line
      {"t: 12:30", {{"t:", ""}, {"12:", "30"}}},                       // a colon in a value shifts pairs
      {"a:b: 1", {{"a:b:", "1"}}},
      {"k:1", {{"k:", "1"}}},
      {"k:\u00a0v\u3000", {{"k:", "v"}}},
      {"  k: \n v  ", {{"k:", "v"}}},
      {"s: \"a b\" n: -3", {{"s:", "\"a b\""}, {"n:", "-3"}}},
  };
  for (const auto& c : cases) {
    auto got = parse_named_values(c.text);
    ASSERT_TRUE(got) << c.text << ": " << got.error().Message();
    EXPECT_EQ(*got, c.want) << c.text;
  }
}

// Only the last name must have a value. Text with no colon is taken as a name and gets one in the
// message, so "" is reported as ':'.
TEST(ParseNamedValues, NameWithoutValueFails) {
  const struct {
    std::string_view text, message;
  } cases[] = {
      {"x: 1 y:", "last name 'y:' has no expected value"},
      {"", "last name ':' has no expected value"},
      {"  ", "last name ':' has no expected value"},
      {"just words", "last name 'just words:' has no expected value"},
  };
  for (const auto& c : cases) {
    auto got = parse_named_values(c.text);
    ASSERT_FALSE(got) << c.text;
    EXPECT_EQ(got.error().Message(), c.message);
  }
}

TEST(CompareNamedValues, OrderNeverMatters) {
  EXPECT_TRUE(compare_named_values({{"b:", "2"}, {"a:", "1"}}, {{"a:", "1"}, {"b:", "2"}}));
  // Repeated names pair up by value.
  EXPECT_TRUE(compare_named_values({{"a:", "2"}, {"a:", "1"}}, {{"a:", "1"}, {"a:", "2"}}));
  EXPECT_TRUE(compare_named_values({}, {}));
}

// The number of pairs is compared first, then, after sorting, each name before its value: {z: 9,
// b: 1} against {b: 2, z: 8} reports b.
TEST(CompareNamedValues, ReportsTheFirstDifference) {
  const struct {
    NamedValues actual, expected;
    std::string_view message;
  } cases[] = {
      {{{"a:", "1"}}, {{"a:", "1"}, {"b:", "2"}}, "1 values returned 2 expected"},
      {{{"a:", "1"}, {"b:", "1"}}, {{"a:", "1"}, {"b:", "1"}, {"c:", "1"}}, "2 values returned 3 expected"},
      {{{"a:", "1"}}, {{"c:", "1"}}, "name a: in output, c: expected"},
      {{{"x:", "1"}}, {{"x:", "2"}}, "name x: has value 1 in output, 2 expected"},
      // Sorted first: the difference reported is the first in name order.
      {{{"z:", "9"}, {"b:", "1"}}, {{"b:", "2"}, {"z:", "8"}}, "name b: has value 1 in output, 2 expected"},
      // Bytes, not letters: "B:" sorts before "a:".
      {{{"a:", "1"}, {"B:", "1"}}, {{"a:", "1"}, {"b:", "1"}}, "name B: in output, a: expected"},
      // Case and blanks count in values.
      {{{"s:", "Hi"}}, {{"s:", "hi"}}, "name s: has value Hi in output, hi expected"},
  };
  for (const auto& c : cases) {
    auto got = compare_named_values(c.actual, c.expected);
    ASSERT_FALSE(got) << c.message;
    EXPECT_EQ(got.error().Message(), c.message);
  }
}

}  // namespace
}  // namespace mirel::labtest
