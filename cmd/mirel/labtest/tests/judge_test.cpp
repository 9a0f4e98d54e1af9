/*
 * Feeds made-up lab answers to judge_test_output() and checks where its findings go: a verdict, a
 * log record, a line on standard output, or an error. The fixture's judge() runs one call with
 * both streams captured, echoed() and failed_with() build the answers, and expect_verdict() checks
 * a verdict with the one record that explains it. Answers with a result or a failure yield a
 * verdict and a record; error data that cannot be decoded yields a verdict and printed text; an
 * expectation that cannot be parsed yields an error alone. Rows name their own outputs where the
 * default k does not fit.
 */
#include "cmd/mirel/labtest/judge.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cmd/mirel/labtest/lines.h"
#include "cmd/mirel/labtest/tests/error_data.h"
#include "cmd/mirel/labtest/tests/log_records.h"
#include "common/unicode/unicode.h"
#include "support/format.h"
#include "support/log.h"

namespace mirel::labtest {
namespace {

constexpr std::string_view kInvocation = "invoke TEST.Ping()";

// A result without a value means the expectation could not be parsed; NotPassed is an ordinary
// verdict, so tests have to look at both.
struct Judged {
  support::Result<TestVerdict> verdict;
  std::vector<Record> records;  // what reached the log
  std::string printed;          // what reached standard output
};

class Judge : public ::testing::Test {
 protected:
  // Passed verdicts are logged at INFO. Under a stricter filter their records would not be
  // written, and expect_verdict(), which wants exactly one, would fail.
  void SetUp() override { support::logging::SetFilter(support::logging::ParseFilter("info")); }

  // Ping returns k, a U64, unless other outputs are given.
  static Judged judge(std::string_view expectation, std::string_view output,
                      const std::vector<DeclaredOutput>& outputs = {{"k", PrintedAs::Unsigned}}) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // Nothing may be checked while the streams are held, since gtest reports failures on standard
    // output and they would end up in printed. Both captures have to be ended before the next
    // call, as gtest allows one per stream at a time.
    auto verdict = judge_test_output(kInvocation, expectation, output, DeclaredOutputs{"Ping", outputs});
    std::string printed = ::testing::internal::GetCapturedStdout();
    const std::string log = ::testing::internal::GetCapturedStderr();
    return Judged{std::move(verdict), records_of(log), std::move(printed)};
  }

  // The verdict, and one record of the testing target that says why; its
  // level.
  static std::string expect_verdict(const Judged& j, TestVerdict verdict, std::string_view message) {
    // Fatal assertions need a function that returns void, and this one returns the level, so it
    // uses EXPECT and guards each access by hand: without the checks a failed result or an empty
    // list would be read.
    EXPECT_TRUE(j.verdict) << j.verdict.error().Message();
    if (j.verdict) {
      EXPECT_EQ(*j.verdict, verdict);
    }
    EXPECT_EQ(j.records.size(), 1u);
    if (j.records.empty()) return "";
    EXPECT_EQ(j.records[0].target, "mirel::testing");
    EXPECT_EQ(j.records[0].message, message);
    return j.records[0].level;
  }
};

// The answer starts after this echo line, and one line feed closes the whole text; results of
// several lines are passed in without their last one.
std::string echoed(std::string_view result) { return ">>  invoke TEST.Ping()\n" + std::string(result) + "\n"; }

// The hex is put in as given, so a test can pass digits that do not decode, or text with a line
// feed that goes on to a second error data line.
std::string failed_with(std::string_view hex) {
  return echoed("Execution Failed! [9 FUEL]\nError Data: 0x" + std::string(hex));
}

constexpr std::string_view kComplete = "Execution Complete! [5 FUEL]";

// Routines of other outputs: a U64 and a text; a text alone.
const std::vector<DeclaredOutput> kAB = {{"a", PrintedAs::Unsigned}, {"b", PrintedAs::Text}};
// The declared kind decides how characters read: "two words" is a value for a Text, while "1 x: 2"
// is refused for an Unsigned.
const std::vector<DeclaredOutput> kS = {{"s", PrintedAs::Text}};

TEST_F(Judge, VerdictsAndTheirLogRecords) {
  // The trace shows in a record only if an exception was expected: then "-> main" and "-> pay"
  // follow the error. Where nothing was expected, the record stops at class and error.
  const std::string traced =
      support::HexEncode(error_data("Err", "balance too low", std::vector<std::string_view>{"main", "pay"}, true));
  // The lab ends each value with a blank, which is no part of it: "s:  " has one blank after the
  // name, an empty value and the closing blank.
  const std::string k1 = echoed(std::string(kComplete) + "\nExecution Outputs ||| k: 1 ");
  // Rows run from completed calls, over answers with no result to read, to failures. Undecodable
  // outputs count as no outputs, so an empty expectation passes; outputs that do not fit the
  // declaration fail. If both marker lines are there, failure wins over completion, and of several
  // error data lines the last is taken. The default member value lets rows leave the outputs off.
  const struct {
    std::string_view name;
    std::string_view expectation;
    std::string output;
    TestVerdict verdict;
    std::string_view level, message;
    std::vector<DeclaredOutput> outputs = {{"k", PrintedAs::Unsigned}};
  } cases[] = {
      {"no outputs, none expected", "", echoed(kComplete), TestVerdict::Passed, "INFO",
       "Test passed: invoke TEST.Ping()"},
      {"outputs the lab could not decode", "",
       echoed(std::string(kComplete) + "\nerror: failed to decode execution outputs"), TestVerdict::Passed, "INFO",
       "Test passed: invoke TEST.Ping()"},
      {"no outputs, some expected", "k: 1", echoed(kComplete), TestVerdict::NotPassed, "ERROR",
       "Test failed: invoke TEST.Ping() => (empty)\nexpected => k: 1"},
      {"no outputs, exception expected", "!Err", echoed(kComplete), TestVerdict::NotPassed, "ERROR",
       "Test failed: invoke TEST.Ping() => (empty)\nexpected => !Err"},
      {"outputs as expected", "k: 1", k1, TestVerdict::Passed, "INFO", "Test passed: invoke TEST.Ping() => k: 1"},
      {"outputs in another order", "b: two words a: 1",
       echoed(std::string(kComplete) + "\nExecution Outputs ||| a: 1 b: two words "), TestVerdict::Passed, "INFO",
       "Test passed: invoke TEST.Ping() => a: 1 b: two words", kAB},
      {"a value differs", "k: 2", k1, TestVerdict::NotPassed, "ERROR",
       "Test failed: invoke TEST.Ping() => k: 1\nname k: has value 1 in output, 2 expected"},
      {"an output left out", "a: 1", echoed(std::string(kComplete) + "\nExecution Outputs ||| a: 1 b: x "),
       TestVerdict::NotPassed, "ERROR", "Test failed: invoke TEST.Ping() => a: 1 b: x\n2 values returned 1 expected",
       kAB},
      {"outputs where an exception is expected", "!string::x", k1, TestVerdict::NotPassed, "ERROR",
       "Test failed: invoke TEST.Ping() => k: 1\nexpected exception => !string::x"},
      {"an empty text", "s: x", echoed(std::string(kComplete) + "\nExecution Outputs ||| s:  "), TestVerdict::NotPassed,
       "ERROR", "Test failed: invoke TEST.Ping() => s:\nname s: has value  in output, x expected", kS},
      {"outputs the routine does not declare", "k: 1", echoed(std::string(kComplete) + "\nExecution Outputs ||| j: 1 "),
       TestVerdict::NotPassed, "ERROR",
       "Error parsing output in test `invoke TEST.Ping()`: j: 1, not the outputs of Ping: k:\nexpected => k: 1"},
      {"a value that cannot be a U64", "k: 1", echoed(std::string(kComplete) + "\nExecution Outputs ||| k: 1 x: 2 "),
       TestVerdict::NotPassed, "ERROR",
       "Error parsing output in test `invoke TEST.Ping()`: k: 1 x: 2, not the outputs of Ping: k:\nexpected => k: 1"},
      {"the lab ran no call", "k: 1", echoed("logic 'TEST' does not exist"), TestVerdict::NotPassed, "ERROR",
       "Error running command: invoke TEST.Ping()\n>>  invoke TEST.Ping()\nlogic 'TEST' does not exist\n"
       "expected => k: 1"},
      {"failure without error data", "", echoed("Execution Failed! [9 FUEL]"), TestVerdict::NotPassed, "ERROR",
       "Error running command: invoke TEST.Ping()\n>>  invoke TEST.Ping()\nExecution Failed! [9 FUEL]\n"
       "expected => (empty)"},
      {"an exception where outputs are expected", "k: 1", failed_with(kCallErrorHex), TestVerdict::NotPassed, "ERROR",
       "Exception when running command: invoke TEST.Ping() => builtin.CallError::boom\nexpected => k: 1"},
      {"an exception where nothing is expected", "", failed_with(traced), TestVerdict::NotPassed, "ERROR",
       "Exception when running command: invoke TEST.Ping() => Err::balance too low\nexpected => (empty)"},
      {"the exception expected", "!builtin.CallError::boom", failed_with(kCallErrorHex), TestVerdict::Passed, "INFO",
       "Test passed: invoke TEST.Ping() => !builtin.CallError::boom"},
      {"another error text", "!Err::balance low", failed_with(traced), TestVerdict::NotPassed, "ERROR",
       "Test failed: invoke TEST.Ping() => Err::balance too low\n-> main\n    -> pay\nexpected => !Err::balance low"},
      {"a blank ends the expected class", "!Err ::balance too low", failed_with(traced), TestVerdict::NotPassed,
       "ERROR",
       "Test failed: invoke TEST.Ping() => Err::balance too low\n-> main\n    -> pay\n"
       "expected => !Err ::balance too low\nthe exception has class \"Err\", \"Err \" expected"},
      {"failure and completion: the failure counts", "k: 1",
       echoed(std::string(kComplete) + "\nExecution Failed! [9 FUEL]\nError Data: 0x" + std::string(kCallErrorHex)),
       TestVerdict::NotPassed, "ERROR",
       "Exception when running command: invoke TEST.Ping() => builtin.CallError::boom\nexpected => k: 1"},
      {"the last error data line counts", "!builtin.CallError::boom",
       failed_with("zz\nError Data: 0x" + std::string(kCallErrorHex)), TestVerdict::Passed, "INFO",
       "Test passed: invoke TEST.Ping() => !builtin.CallError::boom"},
  };
  for (const auto& c : cases) {
    // Names the row in failures reported from inside expect_verdict(), whose own lines are the
    // same for all rows.
    SCOPED_TRACE(c.name);
    const Judged j = judge(c.expectation, c.output, c.outputs);
    EXPECT_EQ(expect_verdict(j, c.verdict, c.message), c.level);
    EXPECT_EQ(j.printed, "");
  }
}

// A thrown text that no comment line can show, or that differs from the
// expected one only in white space, fails saying why; control characters
// in any text of a record are escaped, so the log holds none.
TEST_F(Judge, ExceptionsAndValuesThatWouldLookAlike) {
  // The error travels as hex inside the error data, so line feeds, escapes and control characters
  // reach the decoder unchanged and cannot break up the lab's text.
  const auto thrown = [](std::string_view error) {
    return failed_with(support::HexEncode(error_data("string", error, std::nullopt)));
  };
  const std::string how = "which the end of a test comment cannot show: throw a text that a test comment can show";
  // A reason follows where the record would otherwise not show why: "boom " against "boom" gets
  // one, "boom\t" against "bang" does not, as they plainly differ. Quoted texts double their
  // backslashes, so a control character prints as a\x01b and its typed-out escape as a\\x01b.
  // Literals such as "a\x01" "b" are split because a hex escape takes in following hex digits, and
  // b is one. The message owns its text, as a row may build it with +.
  const struct {
    std::string_view name, expectation;
    std::string output;
    TestVerdict verdict;
    std::string message;
    std::vector<DeclaredOutput> outputs = {{"k", PrintedAs::Unsigned}};
  } cases[] = {
      {"an error that ends in a blank", "!string::boom", thrown("boom "), TestVerdict::NotPassed,
       "Test failed: invoke TEST.Ping() => string::boom \nexpected => !string::boom\n"
       "the error ends in white space (\"boom \"), " +
           how},
      {"an error that ends in a tab, expected otherwise", "!string::bang", thrown("boom\t"), TestVerdict::NotPassed,
       "Test failed: invoke TEST.Ping() => string::boom\\t\nexpected => !string::bang"},
      {"an error over two lines", "!string::a", thrown("a\nb"), TestVerdict::NotPassed,
       "Test failed: invoke TEST.Ping() => string::a\\nb\nexpected => !string::a\n"
       "the error holds a line feed (\"a\\nb\"), which a test comment cannot show on its one line: throw a text "
       "that a test comment can show"},
      {"an error with a blank too many", "!string::a b", thrown("a  b"), TestVerdict::NotPassed,
       "Test failed: invoke TEST.Ping() => string::a  b\nexpected => !string::a b\n"
       "the exception has error \"a  b\", \"a b\" expected"},
      {"an error with a no-break space", "!string::a b", thrown("a\u00a0b"), TestVerdict::NotPassed,
       "Test failed: invoke TEST.Ping() => string::a\u00a0b\nexpected => !string::a b\n"
       "the exception has error \"a\\u00a0b\", \"a b\" expected"},
      {"an error that clears the screen", "!string::x", thrown("\x1b[2J\rx"), TestVerdict::NotPassed,
       "Test failed: invoke TEST.Ping() => string::\\x1b[2J\\rx\nexpected => !string::x"},
      {"an error where outputs are expected", "k: 1", thrown("\x1b[31mred"), TestVerdict::NotPassed,
       "Exception when running command: invoke TEST.Ping() => string::\\x1b[31mred\nexpected => k: 1"},
      {"a value with a carriage return", "s: x", echoed(std::string(kComplete) + "\nExecution Outputs ||| s: a\rb "),
       TestVerdict::NotPassed,
       "Test failed: invoke TEST.Ping() => s: a\\rb\nname s: has value a\\rb in output, x expected", kS},
      {"a value with an escape, as expected", "s: \x1b[1mx",
       echoed(std::string(kComplete) + "\nExecution Outputs ||| s: \x1b[1mx "), TestVerdict::Passed,
       "Test passed: invoke TEST.Ping() => s: \\x1b[1mx", kS},
      // Escaped, a control character and its escape typed out would read
      // alike; a printed byte that is not UTF-8 no comment line can hold.
      {"an error with a control character, its escape expected", "!string::a\\x01b",
       thrown("a\x01"
              "b"),
       TestVerdict::NotPassed,
       "Test failed: invoke TEST.Ping() => string::a\\x01b\nexpected => !string::a\\x01b\n"
       "the exception has error \"a\\x01b\", \"a\\\\x01b\" expected"},
      {"a value with a byte that is not UTF-8", "s: a\\xffb",
       echoed(std::string(kComplete) + "\nExecution Outputs ||| s: a\xff"
                                       "b "),
       TestVerdict::NotPassed,
       "Test failed: invoke TEST.Ping() => s: a\\xffb\ns: holds a byte that is not UTF-8 (\"a\\xffb\"), which a "
       "test comment cannot show: compare the value inside the logic and return a Bool, or return it as Bytes",
       kS},
      {"a lab answer with a byte that is not UTF-8", "k: 1", echoed("error: \xfe"), TestVerdict::NotPassed,
       "Error running command: invoke TEST.Ping()\n>>  invoke TEST.Ping()\nerror: \\xfe\nexpected => k: 1"},
      {"a lab answer with a carriage return", "k: 1", echoed("error: half\rwritten"), TestVerdict::NotPassed,
       "Error running command: invoke TEST.Ping()\n>>  invoke TEST.Ping()\nerror: half\\rwritten\n"
       "expected => k: 1"},
      {"a lab answer that ends without a line feed", "", ">>  invoke TEST.Ping()\nno answer", TestVerdict::NotPassed,
       "Error running command: invoke TEST.Ping()\n>>  invoke TEST.Ping()\nno answer\n"
       "expected => (empty)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Judged j = judge(c.expectation, c.output, c.outputs);
    expect_verdict(j, c.verdict, c.message);
    // expect_verdict() does not stop the test on an empty list, so this has to before records[0]
    // is read.
    ASSERT_FALSE(j.records.empty());
    // Line feeds part the record's lines; no other control character, and
    // only UTF-8.
    for (const char ch : j.records[0].message) {
      // char may be signed; without the cast, bytes of a multi-byte character would compare as
      // negative and fail.
      EXPECT_TRUE(ch == '\n' || static_cast<unsigned char>(ch) >= 0x20) << static_cast<int>(ch);
    }
    EXPECT_TRUE(common::unicode::IsValidUtf8(j.records[0].message));
  }
}

TEST_F(Judge, AnExpectationCopiedFromTheLabsLinePasses) {
  // clean_test_line() takes off the comment mark and then the outputs marker, leaving "k: 1", so
  // the lab's line can be pasted in as it stands.
  const Judged j = judge(clean_test_line("// > Execution Outputs ||| k: 1"),
                         echoed(std::string(kComplete) + "\nExecution Outputs ||| k: 1 "));
  ASSERT_TRUE(j.verdict);
  EXPECT_EQ(*j.verdict, TestVerdict::Passed);
}

// The answer runs from the line after the lab's echo of the call to the
// end, and its outputs from their marker to the end of it: a value holding
// a line feed, or the lab's own lines, is read whole.
TEST_F(Judge, TheAnswerIsReadWhole) {
  const std::string call_error(kCallErrorHex);
  // Read line by line, this value would look like a failed call with the very exception the row
  // expects, and would pass. Read whole, it is the output s, so the row must fail.
  const std::string held_failure = "x\nExecution Failed! [9 FUEL]\nError Data: 0x" + call_error;
  // A value that no comment can show is reported ahead of a differing number of outputs: "a: 2 b:
  // x\ny" against "b: x" names the line feed and not the count. The echo in "markers in the echoed
  // call" holds failure text and differs from kInvocation, and is still skipped. An answer without
  // an echo is read from its first line.
  const struct {
    std::string_view name, expectation;
    std::string output;
    std::vector<DeclaredOutput> outputs;
    TestVerdict verdict;
    std::string message;
  } cases[] = {
      {"a text over two lines", "s: x", echoed(std::string(kComplete) + "\nExecution Outputs ||| s: x\ny "), kS,
       TestVerdict::NotPassed,
       "Test failed: invoke TEST.Ping() => s: x\\ny\ns: holds a line feed (\"x\\ny\"), which a test comment cannot "
       "show on its one line: compare the value inside the logic and return a Bool, or return it as Bytes"},
      {"the output after it left out", "b: x", echoed(std::string(kComplete) + "\nExecution Outputs ||| a: 2 b: x\ny "),
       kAB, TestVerdict::NotPassed,
       "Test failed: invoke TEST.Ping() => a: 2 b: x\\ny\nb: holds a line feed (\"x\\ny\"), which a test comment "
       "cannot show on its one line: compare the value inside the logic and return a Bool, or return it as Bytes"},
      {"a text holding the lab's failure lines", "!builtin.CallError::boom",
       echoed(std::string(kComplete) + "\nExecution Outputs ||| s: " + held_failure + " "), kS, TestVerdict::NotPassed,
       "Test failed: invoke TEST.Ping() => s: x\\nExecution Failed! [9 FUEL]\\nError Data: 0x" + call_error +
           "\nexpected exception => !builtin.CallError::boom"},
      {"markers in the echoed call",
       "k: 1",
       ">>  invoke TEST.Ping(note: \"Execution Failed! Error Data: 0x00\")\n" + std::string(kComplete) +
           "\nExecution Outputs ||| k: 1 \n",
       {{"k", PrintedAs::Unsigned}},
       TestVerdict::Passed,
       "Test passed: invoke TEST.Ping() => k: 1"},
      {"no echo",
       "k: 1",
       std::string(kComplete) + "\nExecution Outputs ||| k: 1 \n",
       {{"k", PrintedAs::Unsigned}},
       TestVerdict::Passed,
       "Test passed: invoke TEST.Ping() => k: 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_verdict(judge(c.expectation, c.output, c.outputs), c.verdict, c.message);
  }
}

// A verdict without a record: the hex goes to standard output as the lab printed it, and the test
// does not pass.
TEST_F(Judge, UndecodableErrorDataGoesToStandardOutput) {
  // The rows fail at different steps: "zz" and "0e7" are no hex, while "0601" is but holds no
  // exception. In the last row the first error data line could be decoded, yet it is not used when
  // the last one cannot.
  const struct {
    std::string_view name, output_hex, printed;
  } cases[] = {
      {"not hex", "zz", "Couldn't dezunarize returned error: zz\n"},
      {"odd length", "0e7", "Couldn't dezunarize returned error: 0e7\n"},
      {"no exception", "0601", "Couldn't dezunarize returned error: 0601\n"},
      {"the last line counts", "0e7f069602d002d1026275696c74696e2e43616c6c4572726f72626f6f6d\nError Data: 0x0601",
       "Couldn't dezunarize returned error: 0601\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An exception expectation that could not even be parsed is not reached.
    const Judged j = judge("!Err", failed_with(c.output_hex));
    ASSERT_TRUE(j.verdict) << j.verdict.error().Message();
    EXPECT_EQ(*j.verdict, TestVerdict::NotPassed);
    EXPECT_EQ(j.printed, c.printed);
    EXPECT_TRUE(j.records.empty());
  }
}

// An expectation is parsed only once there is something to compare it with. In the verdict table
// above, "!Err" against a call without outputs is simply not passed, and an empty one passes;
// against outputs both are errors, and so is "!Err" against a decoded exception.
TEST_F(Judge, AnExpectationThatCannotBeParsedEndsTheRun) {
  const std::string k1 = echoed(std::string(kComplete) + "\nExecution Outputs ||| k: 1 ");
  // Parsing comes before any comparison of names: "m: 1 k:" fails for its last name, although m is
  // not an output of Ping either.
  const struct {
    std::string_view name, expectation;
    std::string output;
    std::string_view message;
  } cases[] = {
      {"empty against outputs", "", k1, "last name ':' has no expected value"},
      {"another name, then a name without value", "m: 1 k:", k1, "last name 'k:' has no expected value"},
      {"no '::' against outputs", "!Err", k1, "missing expected exception"},
      {"no '::' against an exception", "!Err", failed_with(kCallErrorHex), "missing expected exception"},
      {"no class", "!::boom", failed_with(kCallErrorHex), "missing expected exception class"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Judged j = judge(c.expectation, c.output);
    ASSERT_FALSE(j.verdict);
    EXPECT_EQ(j.verdict.error().Message(), c.message);
    EXPECT_TRUE(j.records.empty());
    EXPECT_EQ(j.printed, "");
  }
}

}  // namespace
}  // namespace mirel::labtest
