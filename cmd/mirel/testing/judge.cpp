/*
 * Turns what the lab printed for one invocation into a verdict by looking for marker lines.
 * judge_test_output picks the case from the markers, and judge_failure or judge_outputs then
 * decodes the printed data and compares it with the expectation. A test that does not hold is
 * reported and gives NotPassed, while an expectation that fails to parse is returned as an error
 * to the caller. An expectation is parsed only in the cases that need its content.
 */
#include "cmd/mirel/testing/judge.h"

#include <cstdio>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "cmd/mirel/testing/exceptions.h"
#include "cmd/mirel/testing/lines.h"
#include "cmd/mirel/testing/named_values.h"
#include "support/format.h"
#include "support/log.h"

namespace mirel::testing {

namespace {

using support::logging::Logger;

std::vector<std::string> lines_with(std::string_view output, std::string_view marker) {
  return marked_lines(output, {literal_pattern(marker)});
}

// Separates the two kinds of expectation: "!builtin.OverflowError::multiplication overflow" is an
// exception, "r: 6" is named values.
bool names_exception(std::string_view expectation) { return expectation.starts_with('!'); }

TestVerdict error_running_command(Logger& log, std::string_view invocation, std::string_view output) {
  log.Error("Error running command: {}\n{}", invocation, output);
  return TestVerdict::NotPassed;
}

// The call failed: its error data holds the exception it raised.
support::Result<TestVerdict> judge_failure(Logger& log, std::string_view invocation, std::string_view expectation,
                                           std::string_view output) {
  const std::vector<std::string> data_lines = lines_with(output, kErrorDataMarker);
  // Without error data there is no exception to compare, so the test does not pass even if an
  // exception was expected.
  if (data_lines.empty()) return error_running_command(log, invocation, output);

  // When several lines carry error data, the last one counts.
  const std::string hex = clean_test_line(data_lines.back());
  const auto bytes = support::HexDecode(hex);
  // Bad hex and bytes that do not decode both end as an error in raised, so one branch below
  // reports either.
  const auto raised = bytes ? dezunarize(*bytes) : std::unexpected(bytes.error());
  if (!raised) {
    fmt::print(stdout, "Couldn't dezunarize returned error: {}\n", hex);
    std::fflush(stdout);
    return TestVerdict::NotPassed;
  }

  // Values were expected, so whatever exception was raised, the test does not pass.
  if (!names_exception(expectation)) {
    log.Error("Exception when running command: {} => {}::{}", invocation, raised->class_name, raised->error);
    return TestVerdict::NotPassed;
  }
  auto expected = parse_expected_exception(expectation);
  if (!expected) return std::unexpected(expected.error());
  // Both parts must be equal: the right class with another error text is still a mismatch.
  if (raised->class_name == expected->class_name && raised->error == expected->error) {
    log.Info("Test passed: {} => {}", invocation, expected->text());
    return TestVerdict::Passed;
  }
  log.Error("Test failed: {} => {}\nexpected => {}", invocation, raised->text(), expected->text());
  return TestVerdict::NotPassed;
}

// The call completed; its one output line holds the named values it returned.
support::Result<TestVerdict> judge_outputs(Logger& log, std::string_view invocation, std::string_view expectation,
                                           std::string_view output_line) {
  const std::string printed = clean_test_line(output_line);
  if (names_exception(expectation)) {
    // The verdict is already settled here. Parsing still supplies the text for the message and
    // turns a malformed exception into an error.
    auto expected = parse_expected_exception(expectation);
    if (!expected) return std::unexpected(expected.error());
    log.Error("Test failed: {} => {}\nexpected exception => {}", invocation, printed, expected->text());
    return TestVerdict::NotPassed;
  }
  // The printed side is parsed first. If it is unreadable only this test is lost, whereas an
  // unreadable expectation below is returned as an error.
  auto actual = parse_named_values(printed);
  if (!actual) {
    log.Error("Error parsing output in test `{}`: {}, {}", invocation, printed, actual.error().Message());
    return TestVerdict::NotPassed;
  }
  auto expected = parse_named_values(expectation);
  if (!expected) return std::unexpected(expected.error());
  if (auto same = compare_named_values(*actual, *expected); !same) {
    log.Error("Test failed: {} => {}\n{}", invocation, printed, same.error().Message());
    return TestVerdict::NotPassed;
  }
  log.Info("Test passed: {} => {}", invocation, printed);
  return TestVerdict::Passed;
}

}  // namespace

support::Result<TestVerdict> judge_test_output(std::string_view invocation, std::string_view expectation,
                                               std::string_view output) {
  Logger& log = support::logging::GetLogger(kLogTarget);
  const bool completed = !lines_with(output, kCompleteMarker).empty();
  const bool failed = !lines_with(output, kFailedMarker).empty();
  // With neither marker the output does not say how the call ended, so the whole of it is logged.
  if (!completed && !failed) return error_running_command(log, invocation, output);
  // A failure line wins over a completion line.
  if (failed) return judge_failure(log, invocation, expectation, output);

  // Output lines are looked for only once a failure is ruled out, so those of a failed call play
  // no part.
  const std::vector<std::string> output_lines = lines_with(output, kOutputsMarker);
  if (output_lines.size() == 1) return judge_outputs(log, invocation, expectation, output_lines.front());
  if (output_lines.size() > 1) {
    log.Error("Expected exactly one '{}', got {}", kOutputsMarker, output_lines.size());
    return TestVerdict::NotPassed;
  }
  // A completed call without an output line passes only if nothing was expected. An expectation
  // such as "r: 6" or an exception fails below without being parsed.
  if (expectation.empty()) {
    log.Info("Test passed: {}", invocation);
    return TestVerdict::Passed;
  }
  log.Error("Test failed: {} => (empty)\nexpected => {}", invocation, expectation);
  return TestVerdict::NotPassed;
}

}  // namespace mirel::testing
