#include "cmd/mirel/labtest/judge.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "cmd/mirel/labtest/exceptions.h"
#include "cmd/mirel/labtest/lines.h"
#include "support/format.h"
#include "support/log.h"

namespace mirel::labtest {

namespace {

using support::logging::Logger;

// The lab's markers, each a pattern that finds its lines; made once.
struct Markers {
  LinePatterns complete{{literal_pattern(kCompleteMarker)}};
  LinePatterns failed{{literal_pattern(kFailedMarker)}};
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
                                           std::string_view head, std::string_view output) {
  const std::vector<std::string> data_lines = markers().error_data.lines(head);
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

// What the lab printed for the call: the lines before its outputs, and the
// outputs exactly as printed, to the end of the answer.
struct Answer {
  std::string_view head;
  std::optional<std::string_view> outputs;
};

Answer answer_of(std::string_view output) {
  std::string_view answer = output;
  // The lab echoes the call on a line of its own and then answers it; the
  // run ends with the line feed after the answer.
  if (answer.starts_with(">> ")) {
    const std::size_t feed = answer.find('\n');
    answer = feed == std::string_view::npos ? std::string_view() : answer.substr(feed + 1);
  }
  if (answer.ends_with('\n')) answer.remove_suffix(1);
  for (std::size_t start = 0; start <= answer.size();) {
    const std::size_t feed = std::min(answer.find('\n', start), answer.size());
    if (const std::size_t at = answer.substr(start, feed - start).find(kOutputsMarker); at != std::string_view::npos) {
      return Answer{answer.substr(0, start), answer.substr(start + at + kOutputsMarker.size())};
    }
    start = feed + 1;
  }
  return Answer{answer, std::nullopt};
}

// The printed outputs as a verdict shows them: trimmed, on one line.
std::string shown(std::string_view printed) {
  std::string out;
  for (const char c : trim_white_space(printed)) {
    if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

// The call completed and printed the named values it returned.
support::Result<TestVerdict> judge_outputs(Logger& log, std::string_view invocation, std::string_view expectation,
                                           std::string_view printed, const DeclaredOutputs& declared) {
  const std::string text = shown(printed);
  if (names_exception(expectation)) {
    auto expected = parse_expected_exception(expectation);
    if (!expected) return std::unexpected(expected.error());
    log.Error("Test failed: {} => {}\nexpected exception => {}", invocation, text, expected->text());
    return TestVerdict::NotPassed;
  }
  auto compared = compare_declared_outputs(printed, expectation, declared);
  if (!compared) return std::unexpected(compared.error());
  switch (compared->kind) {
    case OutputsCompared::Kind::Same: log.Info("Test passed: {} => {}", invocation, text); return TestVerdict::Passed;
    case OutputsCompared::Kind::Differ:
      log.Error("Test failed: {} => {}\n{}", invocation, text, compared->reason);
      return TestVerdict::NotPassed;
    case OutputsCompared::Kind::Unread:
      log.Error("Error parsing output in test `{}`: {}, {}", invocation, text, compared->reason);
      return TestVerdict::NotPassed;
  }
  return TestVerdict::NotPassed;
}

}  // namespace

support::Result<TestVerdict> judge_test_output(std::string_view invocation, std::string_view expectation,
                                               std::string_view output, const DeclaredOutputs& declared) {
  Logger& log = support::logging::GetLogger(kLogTarget);
  const Answer answer = answer_of(output);
  const bool completed = !markers().complete.lines(answer.head).empty();
  const bool failed = !markers().failed.lines(answer.head).empty();
  if (!completed && !failed) return error_running_command(log, invocation, output);
  // A failure line wins over a completion line.
  if (failed) return judge_failure(log, invocation, expectation, answer.head, output);
  if (answer.outputs) return judge_outputs(log, invocation, expectation, *answer.outputs, declared);
  if (expectation.empty()) {
    log.Info("Test passed: {}", invocation);
    return TestVerdict::Passed;
  }
  log.Error("Test failed: {} => (empty)\nexpected => {}", invocation, expectation);
  return TestVerdict::NotPassed;
}

}  // namespace mirel::labtest
