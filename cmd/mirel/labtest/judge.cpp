#include "cmd/mirel/labtest/judge.h"

#include <cstdio>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "cmd/mirel/labtest/exceptions.h"
#include "cmd/mirel/labtest/lines.h"
#include "cmd/mirel/labtest/named_values.h"
#include "support/format.h"
#include "support/log.h"

namespace mirel::labtest {

namespace {

using support::logging::Logger;

// The lab's markers, each a pattern that finds its lines; made once.
struct Markers {
  LinePatterns complete{{literal_pattern(kCompleteMarker)}};
  LinePatterns failed{{literal_pattern(kFailedMarker)}};
  LinePatterns outputs{{literal_pattern(kOutputsMarker)}};
  LinePatterns error_data{{literal_pattern(kErrorDataMarker)}};
};

const Markers& markers() {
  static const Markers m;
  return m;
}

bool names_exception(std::string_view expectation) { return expectation.starts_with('!'); }

TestVerdict error_running_command(Logger& log, std::string_view invocation, std::string_view output) {
  log.Error("Error running command: {}\n{}", invocation, output);
  return TestVerdict::NotPassed;
}

// The call failed: its error data holds the exception it raised.
support::Result<TestVerdict> judge_failure(Logger& log, std::string_view invocation, std::string_view expectation,
                                           std::string_view output) {
  const std::vector<std::string> data_lines = markers().error_data.lines(output);
  if (data_lines.empty()) return error_running_command(log, invocation, output);

  const std::string hex = clean_test_line(data_lines.back());
  const auto bytes = support::HexDecode(hex);
  const auto raised = bytes ? dezunarize(*bytes) : std::unexpected(bytes.error());
  if (!raised) {
    fmt::print(stdout, "Couldn't dezunarize returned error: {}\n", hex);
    std::fflush(stdout);
    return TestVerdict::NotPassed;
  }

  if (!names_exception(expectation)) {
    log.Error("Exception when running command: {} => {}::{}", invocation, raised->class_name, raised->error);
    return TestVerdict::NotPassed;
  }
  auto expected = parse_expected_exception(expectation);
  if (!expected) return std::unexpected(expected.error());
  if (raised->class_name == expected->class_name && raised->error == expected->error) {
    log.Info("Test passed: {} => {}", invocation, expected->text());
    return TestVerdict::Passed;
  }
  log.Error("Test failed: {} => {}\nexpected => {}", invocation, raised->text(), expected->text());
  return TestVerdict::NotPassed;
}

TestVerdict outputs_verdict(Logger& log, std::string_view invocation, std::string_view printed,
                            const support::Status& same) {
  if (!same) {
    log.Error("Test failed: {} => {}\n{}", invocation, printed, same.error().Message());
    return TestVerdict::NotPassed;
  }
  log.Info("Test passed: {} => {}", invocation, printed);
  return TestVerdict::Passed;
}

// The call completed; its one output line holds the named values it returned.
support::Result<TestVerdict> judge_outputs(Logger& log, std::string_view invocation, std::string_view expectation,
                                           std::string_view output_line,
                                           const std::optional<DeclaredOutputs>& declared) {
  const std::string printed = clean_test_line(output_line);
  if (names_exception(expectation)) {
    auto expected = parse_expected_exception(expectation);
    if (!expected) return std::unexpected(expected.error());
    log.Error("Test failed: {} => {}\nexpected exception => {}", invocation, printed, expected->text());
    return TestVerdict::NotPassed;
  }
  if (declared) {
    const std::vector<NamedValues> readings = read_printed_outputs(printed, declared->names);
    if (!readings.empty()) {
      auto same = compare_declared_outputs(readings, expectation, *declared);
      if (!same) return std::unexpected(same.error());
      return outputs_verdict(log, invocation, printed, *same);
    }
  }
  auto actual = parse_named_values(printed);
  if (!actual) {
    log.Error("Error parsing output in test `{}`: {}, {}", invocation, printed, actual.error().Message());
    return TestVerdict::NotPassed;
  }
  auto expected = parse_named_values(expectation);
  if (!expected) return std::unexpected(expected.error());
  return outputs_verdict(log, invocation, printed, compare_named_values(*actual, *expected));
}

}  // namespace

support::Result<TestVerdict> judge_test_output(std::string_view invocation, std::string_view expectation,
                                               std::string_view output,
                                               const std::optional<DeclaredOutputs>& declared) {
  Logger& log = support::logging::GetLogger(kLogTarget);
  const bool completed = !markers().complete.lines(output).empty();
  const bool failed = !markers().failed.lines(output).empty();
  if (!completed && !failed) return error_running_command(log, invocation, output);
  // A failure line wins over a completion line.
  if (failed) return judge_failure(log, invocation, expectation, output);

  const std::vector<std::string> output_lines = markers().outputs.lines(output);
  if (output_lines.size() == 1) return judge_outputs(log, invocation, expectation, output_lines.front(), declared);
  if (output_lines.size() > 1) {
    log.Error("Expected exactly one '{}', got {}", kOutputsMarker, output_lines.size());
    return TestVerdict::NotPassed;
  }
  if (expectation.empty()) {
    log.Info("Test passed: {}", invocation);
    return TestVerdict::Passed;
  }
  log.Error("Test failed: {} => (empty)\nexpected => {}", invocation, expectation);
  return TestVerdict::NotPassed;
}

}  // namespace mirel::labtest
