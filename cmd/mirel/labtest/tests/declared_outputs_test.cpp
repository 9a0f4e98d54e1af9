#include "cmd/mirel/labtest/declared_outputs.h"

#include <gtest/gtest.h>

#include "cmd/mirel/labtest/tests/slips.h"

namespace mirel::labtest {
namespace {

struct Difference {
  std::string_view expectation;
  std::string difference;  // empty: the same outputs
};

// Compares each expectation with what the lab printed (its line, the
// closing blank included): the same outputs, or the first difference named.
template <std::size_t N>
void expect_differences(std::string_view printed, const Difference (&cases)[N], const DeclaredOutputs& routine) {
  for (const Difference& c : cases) {
    SCOPED_TRACE(std::string(printed) + " / " + std::string(c.expectation));
    const auto same = compare_declared_outputs(printed, c.expectation, routine);
    ASSERT_TRUE(same.has_value()) << same.error().Message();
    if (c.difference.empty()) {
      EXPECT_EQ(same->kind, OutputsCompared::Kind::Same) << same->reason;
    } else {
      EXPECT_EQ(same->kind, OutputsCompared::Kind::Differ);
      EXPECT_EQ(same->reason, c.difference);
    }
  }
}

// s holds text, total a U64.
const std::vector<DeclaredOutput> kSwap = {{"s", PrintedAs::Text}, {"total", PrintedAs::Unsigned}};

TEST(CompareDeclaredOutputs, NameByNameInAnyOrder) {
  const DeclaredOutputs swap{"Swap", kSwap};
  const Difference cases[] = {
      {"s: total: 7 total: 5", ""},
      {"total: 5 s: total: 7", ""},
      // Around a number any white space is only spacing.
      {"  s:total: 7\ttotal:  5", ""},
      {"s: total: 5 total: 7", "name s: has value total: 7 in output, total: 5 expected"},
      {"total: 5", "2 values returned 1 expected"},
      {"s: total: 7", "2 values returned 1 expected"},
      {"amount: 5", "name amount: is not an output of Swap"},
      {"amount: 5 s: total: 7 total: 5", "name amount: is not an output of Swap"},
      // Past the first pair, a "word:" may belong to a value: the output
      // whose value it joins is named.
      {"s: total: 7 total: 5 extra: 1", "name total: has value 5 in output, 5 extra: 1 expected"},
  };
  expect_differences("s: total: 7 total: 5 ", cases, swap);
  // What cannot be read at all ends the run.
  for (const std::string_view bad : {"", "  ", "hello"}) {
    const auto same = compare_declared_outputs("s: total: 7 total: 5 ", bad, swap);
    ASSERT_FALSE(same.has_value()) << bad;
    EXPECT_EQ(same.error().Message(),
              "last name '" + std::string(bad == "hello" ? "hello" : "") + ":' has no expected value");
  }
}

TEST(CompareDeclaredOutputs, APrintedLineThatIsNotTheOutputs) {
  const DeclaredOutputs swap{"Swap", kSwap};
  for (const std::string_view printed :
       {"amount: 1 ", "s: x ", " s: x total: 1 ", "s: x total: 1", "s: x total: 1 2: 3 "}) {
    SCOPED_TRACE(printed);
    const auto same = compare_declared_outputs(printed, "s: x total: 1", swap);
    ASSERT_TRUE(same.has_value());
    EXPECT_EQ(same->kind, OutputsCompared::Kind::Unread);
    EXPECT_EQ(same->reason, "not the outputs of Swap: s: total:");
  }
  const auto none = compare_declared_outputs("s: x ", "s: x", DeclaredOutputs{"Ping", {}});
  ASSERT_TRUE(none.has_value());
  EXPECT_EQ(none->reason, "Ping declares no outputs");
}

TEST(CompareDeclaredOutputs, AValueHoldingWordColonNamesItsOutput) {
  // Maps and class values print as "map[key:value ...]"; a text may hold
  // "word: ".
  const std::vector<DeclaredOutput> outputs = {{"a", PrintedAs::Unsigned},
                                               {"m", PrintedAs::Collection},
                                               {"p", PrintedAs::Collection},
                                               {"s", PrintedAs::Text}};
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
  expect_differences("a: 1 m: map[n:1] p: map[x:1 y:2] s: note: here ", cases, DeclaredOutputs{"Four", outputs});
}

// A text is compared byte for byte, blanks at its ends included; an empty
// one may leave its name straight before the next.
TEST(CompareDeclaredOutputs, TextsAreComparedExactly) {
  const std::vector<DeclaredOutput> v = {{"v", PrintedAs::Text}};
  const std::vector<DeclaredOutput> nv = {{"n", PrintedAs::Unsigned}, {"v", PrintedAs::Text}};
  const std::vector<DeclaredOutput> eft = {{"e", PrintedAs::Text}, {"f", PrintedAs::Text}, {"t", PrintedAs::Text}};
  const std::string_view at_end = "which the end of a test comment cannot show: ";
  const std::string one_blank_after = std::string("v: ends in white space (\"x \"), ") + std::string(at_end);
  const std::string inside = "compare the value inside the logic and return a Bool, or return it as Bytes";
  const struct {
    std::vector<DeclaredOutput> outputs;
    std::string_view printed, expectation;
    std::string difference;
  } cases[] = {
      {v, "v:  x ", "v:  x", ""},
      // Values that differ only in white space are quoted.
      {v, "v:  x ", "v: x", "name v: has value \" x\" in output, \"x\" expected"},
      {v, "v: x ", "v:  x", "name v: has value \"x\" in output, \" x\" expected"},
      {v, "v: a  b ", "v: a b", "name v: has value \"a  b\" in output, \"a b\" expected"},
      {v, "v:  ", "v:", ""},
      {v, "v:  ", "v: x", "name v: has value  in output, x expected"},
      {v, "v: x  ", "v: x", one_blank_after + inside},
      {v, "v:   ", "v:", std::string("v: ends in white space (\" \"), ") + std::string(at_end) + inside},
      // Not at the end of the expectation, blanks at the end show.
      {nv, "n: 1 v: x  ", "v: x  n: 1", ""},
      {nv, "n: 1 v:    ", "v:    n: 1", ""},
      {nv, "n: 1 v: x  ", "n: 1 v: x", one_blank_after + "write it before another output, or " + inside},
      {nv, "n: 1 v: x  ", "v: x n: 1", "name v: has value \"x \" in output, \"x\" expected"},
      {nv, "n: 1 v: x  ", "n: 1 v: y", "name v: has value x  in output, y expected"},
      // An empty text: its name and the next, with one blank or two.
      {eft, "e:  f: b t: a ", "e: f: b t: a", ""},
      {eft, "e:  f: b t: a ", "e:  f: b t: a", ""},
      {eft, "e:  f: b t: a ", "t: a e: f: b", ""},
      {eft, "e:  f: b t: a ", "e: f: b t: z", "name t: has value a in output, z expected"},
      {eft, "e:  f: b t: a ", "t: a e: f: c", "name f: has value b in output, c expected"},
      {eft, "e:  f: b t: a ", "e: x f: b t: a", "name e: has value  in output, x expected"},
      {eft, "e:  f: b t: a ", "e: f: b", "3 values returned 2 expected"},
      {eft, "e: x f: b t: a ", "e: f: b t: a", "name e: has value x in output,  expected"},
      {eft, "e: x f: b t: a ", "e: x f: t: a", "name f: has value b in output,  expected"},
  };
  for (const auto& c : cases) {
    const Difference d[] = {{c.expectation, c.difference}};
    expect_differences(c.printed, d, DeclaredOutputs{"Text", c.outputs});
  }
}

// A line feed cannot stand in a comment line: whatever the expectation, the
// test fails and says how to test such a value.
TEST(CompareDeclaredOutputs, ALineFeedFailsWithHowToTestIt) {
  const std::vector<DeclaredOutput> ab = {{"a", PrintedAs::Text}, {"b", PrintedAs::Unsigned}};
  const std::string reason =
      "a: holds a line feed (\"x\\ny\"), which a test comment cannot show on its one line: compare the value inside "
      "the logic and return a Bool, or return it as Bytes";
  const Difference cases[] = {
      {"a: x", reason.c_str()},
      {"a: x y b: 2", reason.c_str()},
      {"b: 2 a: x", reason.c_str()},
      {"b: 2", reason.c_str()},
  };
  expect_differences("a: x\ny b: 2 ", cases, DeclaredOutputs{"Lf", ab});
}

// A text holding another output's "name: " is read by the value types: a
// U64 holds no "b: ", so a text before it may.
TEST(CompareDeclaredOutputs, ATextHoldingAnotherOutputsName) {
  const std::vector<DeclaredOutput> ab = {{"a", PrintedAs::Text}, {"b", PrintedAs::Unsigned}};
  const Difference cases[] = {
      {"a: x b: 1 b: 2", ""},
      {"b: 2 a: x b: 1", ""},
      {"a: x b: 2", "name a: has value x b: 1 in output, x expected"},
      {"a: x b: 1", "2 values returned 1 expected"},
      {"b: 1 b: 2 a: x", "name a: has value x b: 1 in output, x expected"},
  };
  expect_differences("a: x b: 1 b: 2 ", cases, DeclaredOutputs{"Row", ab});
}

// When two texts can hold each other's names, the lab's line may not tell
// the values; and an expectation may not tell which values it means.
TEST(CompareDeclaredOutputs, TextsThatCannotBeToldApart) {
  const std::vector<DeclaredOutput> ab = {{"a", PrintedAs::Text}, {"b", PrintedAs::Text}};
  const std::string apart =
      "the lab's outputs read in more than one way (a text value holds another output's name and colon), so a: and b: "
      "of Two cannot be told apart: compare them inside the logic and return a Bool";
  const Difference printed_twice[] = {
      {"a: x b: 1 b: 2", apart.c_str()},
      {"b: 2 a: x b: 1", apart.c_str()},
      {"a: x b: 2", apart.c_str()},
  };
  expect_differences("a: x b: 1 b: 2 ", printed_twice, DeclaredOutputs{"Two", ab});

  // a holds "x", b "1 a: 2": the lab prints a first, so its line tells.
  const Difference expected_twice[] = {
      {"a: x b: 1 a: 2", ""},
      {"b: 1 a: 2 a: x",
       "the expectation reads in more than one way (a text value holds another output's name and colon): write the "
       "outputs in the order the lab prints them"},
  };
  expect_differences("a: x b: 1 a: 2 ", expected_twice, DeclaredOutputs{"Two", ab});
}

// The lab prints every name as " name: ". Where the expectation reads with
// its names written so, a "name:" written otherwise belongs to a value, as
// it does in the lab's line; and nothing else is taken for such a name.
TEST(CompareDeclaredOutputs, ANameStandsAsTheLabPrintsIt) {
  const std::string reason = "name reason: has value \"pipe burst, status:urgent\" in output, ";
  const Difference claim[] = {
      {"reason: pipe burst, status:urgent status: filed", ""},
      {"status: filed reason: pipe burst, status:urgent", ""},
      // A blank too many or too few, or another white space for a blank.
      {"reason:  pipe burst, status:urgent status: filed", reason + "\" pipe burst, status:urgent\" expected"},
      {"reason: pipe burst, status:urgent  status: filed", reason + "\"pipe burst, status:urgent \" expected"},
      {"reason: pipe burst,status:urgent status: filed", reason + "\"pipe burst,status:urgent\" expected"},
      {"reason: pipe burst,\tstatus:urgent status: filed", reason + "\"pipe burst,\\tstatus:urgent\" expected"},
      {"reason: pipe burst,\u00a0status:urgent status: filed", reason + "\"pipe burst,\\u00a0status:urgent\" expected"},
      {"reason: pipe burst, status: urgent status: filed", reason + "\"pipe burst, status: urgent\" expected"},
      // No name stands as the lab prints it where the other should: the
      // expectation reads in two ways, and the slip is named.
      {"reason: pipe burst, status:urgent status:filed", unblanked("status:", "filed")},
      {"reason: pipe burst, status:urgent\tstatus: filed", after_blank("status:", "\"\\t\"")},
      {"reason: pipe burst, status:urgent\rstatus: filed", after_blank("status:", "\"\\r\"")},
      {"reason: pipe burst, status:urgent\u00a0status: filed", after_blank("status:", "\"\\u00a0\"")},
      // Names given twice.
      {"reason: pipe burst, status:urgent status: filed status: filed",
       "name status: has value filed in output, filed status: filed expected"},
      {"reason: pipe burst, status:urgent reason: x status: filed",
       "name reason: has value pipe burst, status:urgent in output, pipe burst, status:urgent reason: x expected"},
      {"status: filed", "2 values returned 1 expected"},
  };
  const std::vector<DeclaredOutput> two_texts = {{"reason", PrintedAs::Text}, {"status", PrintedAs::Text}};
  expect_differences("reason: pipe burst, status:urgent status: filed ", claim, DeclaredOutputs{"Claim", two_texts});

  // A class value or a map that holds a text.
  const Difference fields[] = {
      {"claim: map[amount:120 status:filed] status: filed", ""},
      {"status: filed claim: map[amount:120 status:filed]", ""},
      {"claim: map[amount:120 status: filed] status: filed",
       "name claim: has value \"map[amount:120 status:filed]\" in output, \"map[amount:120 status: filed]\" "
       "expected"},
      {"claim: map[amount:120 status:filed] status:filed", unblanked("status:", "filed")},
  };
  expect_differences(
      "claim: map[amount:120 status:filed] status: filed ", fields,
      DeclaredOutputs{"Filed", std::vector<DeclaredOutput>{{"claim", PrintedAs::Text}, {"status", PrintedAs::Text}}});
  const Difference counts[] = {
      {"counts: map[alice:3 name:2] name: bob", ""},
      {"name: bob counts: map[alice:3 name:2]", ""},
      {"counts: map[alice:3 name:2] name:bob", unblanked("name:", "bob")},
      {"counts: map[alice:3 name:2 ] name: bob",
       "name counts: has value \"map[alice:3 name:2]\" in output, \"map[alice:3 name:2 ]\" expected"},
  };
  expect_differences(
      "counts: map[alice:3 name:2] name: bob ", counts,
      DeclaredOutputs{"Counts", std::vector<DeclaredOutput>{{"counts", PrintedAs::Text}, {"name", PrintedAs::Text}}});

  // Where no name stands so, a name without its blank still counts.
  const Difference loose[] = {{"n:1 s:x", ""}, {"s:x n: 1", ""}, {"s:x\tn:1", ""}, {"n:\t1  s: x", ""}};
  expect_differences(
      "n: 1 s: x ", loose,
      DeclaredOutputs{"Loose", std::vector<DeclaredOutput>{{"n", PrintedAs::Unsigned}, {"s", PrintedAs::Text}}});
}

// A value of a kind other than a text prints only in its kind's forms, so
// "1 st:" is no U64 and a text holding "st: " ends where the lab's line
// says. Only texts side by side can leave a line that reads in two ways.
TEST(CompareDeclaredOutputs, KindsTellWhereATextEnds) {
  const std::string n_st = "n: 1 st: st: x ";
  const std::vector<DeclaredOutput> n_then_st = {{"n", PrintedAs::Unsigned}, {"st", PrintedAs::Text}};
  const std::string ab_n = "a: n: x b:  n: 2 ";
  const std::vector<DeclaredOutput> texts_then_n = {{"a", PrintedAs::Text},
                                                    {"b", PrintedAs::Text},
                                                    {"n", PrintedAs::Unsigned}};
  const std::string apart = "the lab's outputs read in more than one way";
  const struct {
    std::vector<DeclaredOutput> outputs;
    std::string printed, expectation, difference;  // difference: empty for the same outputs
  } cases[] = {
      {n_then_st, n_st, "n: 1 st: st: x", ""},
      {n_then_st, n_st, "st: st: x n: 1", ""},
      {n_then_st, n_st, "n: 2 st: st: x", "name n: has value 1 in output, 2 expected"},
      {n_then_st, n_st, "n: 1 st: x", "name st: has value st: x in output, x expected"},
      {n_then_st, n_st, "n: 1 st: st: y", "name st: has value st: x in output, st: y expected"},
      {texts_then_n, ab_n, "a: n: x b:  n: 2", ""},
      {texts_then_n, ab_n, "a: n: x b: n: 2", ""},
      {texts_then_n, ab_n, "n: 2 a: n: x b:", ""},
      {texts_then_n, ab_n, "b: a: n: x n: 2", ""},
      {texts_then_n, ab_n, "a: n: x b:  n: 3", "name n: has value 2 in output, 3 expected"},
      {texts_then_n, ab_n, "a: n: y b:  n: 2", "name a: has value n: x in output, n: y expected"},
      // Each kind's own forms.
      {{{"ok", PrintedAs::Bool}, {"s", PrintedAs::Text}}, "ok: true s: ok: false ", "ok: true s: ok: false", ""},
      {{{"h", PrintedAs::BigInteger}, {"s", PrintedAs::Text}},
       "h: big(0x2a) s: h: big() ",
       "s: h: big() h: big(0x2a)",
       ""},
      {{{"i", PrintedAs::Signed}, {"s", PrintedAs::Text}}, "i: -1 s: i: 2 ", "i: -1 s: i: 2", ""},
      {{{"b", PrintedAs::Bytes}, {"s", PrintedAs::Text}}, "b: 0x6869 s: b: ", "b: 0x6869 s: b:", ""},
      {{{"xs", PrintedAs::Collection}, {"s", PrintedAs::Text}}, "xs: [1 2] s: xs: [3] ", "xs: [1 2] s: xs: [3]", ""},
      // Two texts still cannot be told apart.
      {{{"a", PrintedAs::Text}, {"b", PrintedAs::Text}},
       "a: x b: 1 b: 2 ",
       "a: x b: 1 b: 2",
       apart + " (a text value holds another output's name and colon), so a: and b: of Kinds cannot be told apart: "
               "compare them inside the logic and return a Bool"},
      // A lab that prints a number in a form of its own is read as before.
      {{{"n", PrintedAs::Unsigned}}, "n: +1 ", "n: +1", ""},
  };
  for (const auto& c : cases) {
    const Difference d[] = {{c.expectation, c.difference}};
    expect_differences(c.printed, d, DeclaredOutputs{"Kinds", c.outputs});
  }
}

// A comment line is UTF-8 text: a printed byte that is not UTF-8 never
// equals U+FFFD, another byte or its escape typed out; the reason shows it
// escaped. A control character and its escape typed out are quoted apart.
TEST(CompareDeclaredOutputs, BytesThatShowAlikeAreToldApart) {
  const std::vector<DeclaredOutput> t = {{"t2", PrintedAs::Text}};
  const std::string not_utf8 =
      "t2: holds a byte that is not UTF-8 (\"a\\xffb\"), which a test comment cannot show: compare the value inside the "
      "logic and return a Bool, or return it as Bytes";
  const struct {
    std::string printed, expectation, difference;
  } cases[] = {
      {"t2: a\xff"
       "b ",
       "t2: a\uFFFDb", not_utf8},
      {"t2: a\xff"
       "b ",
       "t2: a\\xffb", not_utf8},
      {"t2: a\uFFFDb ", "t2: a\uFFFDb", ""},
      {"t2: a\x01"
       "b ",
       "t2: a\\x01b", "name t2: has value \"a\\x01b\" in output, \"a\\\\x01b\" expected"},
      {"t2: a\x01"
       "b ",
       "t2: a\x01"
       "b",
       ""},
      {"t2: a\\x01b ",
       "t2: a\x01"
       "b",
       "name t2: has value \"a\\\\x01b\" in output, \"a\\x01b\" expected"},
      {"t2: a\x01"
       "b ",
       "t2: ab", "name t2: has value a\\x01b in output, ab expected"},
  };
  for (const auto& c : cases) {
    const Difference d[] = {{c.expectation, c.difference}};
    expect_differences(c.printed, d, DeclaredOutputs{"Raw", t});
  }
}

TEST(CompareDeclaredOutputs, ManyOutputsAndManyWays) {
  // Forty texts, each named once: one way, found without trying the ways
  // that leave a name out.
  std::vector<DeclaredOutput> outputs;
  std::string line;
  for (int i = 0; i < 40; ++i) outputs.push_back({"n" + std::to_string(i), PrintedAs::Text});
  for (const DeclaredOutput& o : outputs) line += o.name + ": a b ";
  const auto one = compare_declared_outputs(line, line, DeclaredOutputs{"Forty", outputs});
  ASSERT_TRUE(one.has_value());
  EXPECT_EQ(one->kind, OutputsCompared::Kind::Same) << one->reason;

  // Every text holds every other name: the ways multiply past the steps a
  // search may take, and the line counts as one that does not tell.
  outputs.clear();
  line.clear();
  for (char c = 'a'; c <= 'l'; ++c) outputs.push_back({std::string(1, c), PrintedAs::Text});
  for (int round = 0; round < 3; ++round) {
    for (const DeclaredOutput& o : outputs) line += o.name + ": 1 ";
  }
  const auto many = compare_declared_outputs(line, line, DeclaredOutputs{"Many", outputs});
  ASSERT_TRUE(many.has_value());
  EXPECT_EQ(many->kind, OutputsCompared::Kind::Differ);
  EXPECT_TRUE(many->reason.starts_with("the lab's outputs read in more than one way")) << many->reason;
}

}  // namespace
}  // namespace mirel::labtest
