#include "cmd/mirel/labtest/declared_outputs.h"

#include <gtest/gtest.h>

namespace mirel::labtest {
namespace {

const std::vector<std::string> kSwap = {"s", "total"};

struct Difference {
  std::string_view expectation;
  std::string_view difference;  // empty: the same outputs
};

// Compares each expectation with what the lab printed: the same outputs, or
// the first difference named.
template <std::size_t N>
void expect_differences(const std::vector<NamedValues>& printed, const Difference (&cases)[N],
                        const DeclaredOutputs& routine) {
  for (const Difference& c : cases) {
    SCOPED_TRACE(c.expectation);
    const auto same = compare_declared_outputs(printed, c.expectation, routine);
    ASSERT_TRUE(same.has_value()) << same.error().Message();
    if (c.difference.empty()) {
      EXPECT_TRUE(same->has_value()) << same->error().Message();
    } else {
      ASSERT_FALSE(same->has_value());
      EXPECT_EQ(same->error().Message(), c.difference);
    }
  }
}

TEST(ReadPrintedOutputs, DeclaredNamesAloneSplitTheLine) {
  const struct {
    std::string_view line;
    std::vector<std::string> names;
    NamedValues first;
  } cases[] = {
      {"s: total: 7 total: 5", kSwap, {{"s:", "total: 7"}, {"total:", "5"}}},
      {"total: 5 s: total: 7", kSwap, {{"total:", "5"}, {"s:", "total: 7"}}},
      {"amount: 12:30 x: 1", {"amount"}, {{"amount:", "12:30 x: 1"}}},
      // An empty text prints as two blanks.
      {"s:  total: 1", kSwap, {{"s:", ""}, {"total:", "1"}}},
      {"total:", kSwap, {{"total:", ""}}},
      {"a: x b: y b: z", {"a", "b"}, {{"a:", "x"}, {"b:", "y b: z"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const auto readings = read_printed_outputs(c.line, c.names);
    ASSERT_FALSE(readings.empty());
    EXPECT_EQ(readings.front(), c.first);
  }
  // A line that does not begin with a declared name cannot be read so.
  EXPECT_TRUE(read_printed_outputs("amount: 1", kSwap).empty());
  EXPECT_TRUE(read_printed_outputs(" s: 1", kSwap).empty());
  EXPECT_TRUE(read_printed_outputs("", kSwap).empty());
}

TEST(ReadPrintedOutputs, ManyWaysAreCutShort) {
  // Every value holds every other name: the readings multiply.
  std::vector<std::string> names;
  std::string line;
  for (char c = 'a'; c <= 'l'; ++c) names.emplace_back(1, c);
  for (int round = 0; round < 3; ++round) {
    for (const std::string& n : names) line += n + ": 1 ";
  }
  line.pop_back();
  EXPECT_EQ(read_printed_outputs(line, names).size(), kMaxOutputReadings);
}

TEST(CompareDeclaredOutputs, NameByNameInAnyOrder) {
  const auto printed = read_printed_outputs("s: total: 7 total: 5", kSwap);
  const DeclaredOutputs swap{"Swap", kSwap};
  const Difference cases[] = {
      {"s: total: 7 total: 5", ""},
      {"total: 5 s: total: 7", ""},
      {"  s:total: 7\ttotal:5", ""},
      {"s: total: 5 total: 7", "name s: has value total: 7 in output, total: 5 expected"},
      {"total: 5", "2 values returned 1 expected"},
      {"s: total: 7", "2 values returned 1 expected"},
      {"amount: 5", "name amount: is not an output of Swap"},
      {"amount: 5 s: total: 7 total: 5", "name amount: is not an output of Swap"},
      // Past the first pair, a "word:" may belong to a value: the output
      // whose value it joins is named.
      {"s: total: 7 total: 5 extra: 1", "name total: has value 5 in output, 5 extra: 1 expected"},
  };
  expect_differences(printed, cases, swap);
  // What cannot be read at all ends the run, as without declared names.
  for (const std::string_view bad : {"", "  ", "hello"}) {
    const auto same = compare_declared_outputs(printed, bad, swap);
    ASSERT_FALSE(same.has_value()) << bad;
    EXPECT_EQ(same.error().Message(),
              "last name '" + std::string(bad == "hello" ? "hello" : "") + ":' has no expected value");
  }
}

TEST(CompareDeclaredOutputs, AValueHoldingWordColonNamesItsOutput) {
  // Maps and class values print as "map[key:value ...]"; a text may hold
  // "word: ".
  const std::vector<std::string> names = {"a", "m", "p", "s"};
  const DeclaredOutputs four{"Four", names};
  const auto printed = read_printed_outputs("a: 1 m: map[n:1] p: map[x:1 y:2] s: note: here", names);
  const Difference cases[] = {
      {"a: 1 m: map[n:1] p: map[x:1 y:2] s: note: here", ""},
      {"s: note: here p: map[x:1 y:2] m: map[n:1] a: 1", ""},
      {"a: 1 m: map[n:2] p: map[x:1 y:2] s: note: here", "name m: has value map[n:1] in output, map[n:2] expected"},
      {"a: 1 m: map[k:0 n:1] p: map[x:1 y:2] s: note: here",
       "name m: has value map[n:1] in output, map[k:0 n:1] expected"},
      {"a: 1 m: map[n:1] p: map[x:1 y:3] s: note: here",
       "name p: has value map[x:1 y:2] in output, map[x:1 y:3] expected"},
      {"a: 1 m: map[n:1] p: map[x:1 y:2] s: note: there",
       "name s: has value note: here in output, note: there expected"},
      {"a: 1 m: map[n:1] p: map[x:1 y:2] s: here", "name s: has value note: here in output, here expected"},
      {"s: note: here a: 2 m: map[n:1] p: map[x:1 y:2]", "name a: has value 1 in output, 2 expected"},
  };
  expect_differences(printed, cases, four);
}

// An expected empty text leaves its name straight before the next one: a
// mismatch still names the output that differs, not a count.
TEST(CompareDeclaredOutputs, AnExpectedEmptyTextKeepsItsOutput) {
  const std::vector<std::string> names = {"e", "f", "t"};
  const DeclaredOutputs three{"Three", names};
  const auto empty = read_printed_outputs("e:  f: b t: a", names);
  const Difference withEmpty[] = {
      {"e: f: b t: a", ""},
      {"e: f: b t: z", "name t: has value a in output, z expected"},
      {"t: a e: f: c", "name f: has value b in output, c expected"},
      {"e: x f: b t: a", "name e: has value  in output, x expected"},
      {"e: f: b", "3 values returned 2 expected"},
  };
  expect_differences(empty, withEmpty, three);
  const auto full = read_printed_outputs("e: x f: b t: a", names);
  const Difference expectingEmpty[] = {
      {"e: f: b t: a", "name e: has value x in output,  expected"},
      {"e: x f: t: a", "name f: has value b in output,  expected"},
  };
  expect_differences(full, expectingEmpty, three);
}

TEST(CompareDeclaredOutputs, AnyWayOfReadingThatFits) {
  const std::vector<std::string> names = {"a", "b"};
  const DeclaredOutputs two{"Two", names};
  const struct {
    std::string_view line, expectation;
    bool same;
  } cases[] = {
      // a holds "x b: y", b holds "z": or a "x", b "y b: z"; either fits.
      {"a: x b: y b: z", "a: x b: y b: z", true},
      {"a: x b: y b: z", "b: z a: x b: y", true},
      {"a: x b: y b: z", "b: y b: z a: x", true},
      {"a: x b: y b: z", "b: y a: x b: z", false},
      // A "word:" in a text value that fits is no name.
      {"a: note: 1 b: 2", "b: 2 a: note: 1", true},
      // Empty values.
      {"a:  b: 1", "a: b: 1", true},
      {"a:  b: 1", "b: 1 a:", true},
      {"a:  b: 1", "b: 1 a: 0", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.line) + " / " + std::string(c.expectation));
    const auto same = compare_declared_outputs(read_printed_outputs(c.line, names), c.expectation, two);
    ASSERT_TRUE(same.has_value());
    EXPECT_EQ(same->has_value(), c.same);
  }
}

}  // namespace
}  // namespace mirel::labtest
