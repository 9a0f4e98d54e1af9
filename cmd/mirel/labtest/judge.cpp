#include "cmd/mirel/labtest/judge.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "cmd/mirel/labtest/exceptions.h"
#include "cmd/mirel/labtest/lines.h"
#include "cmd/mirel/labtest/shown.h"
#include "support/format.h"
#include "support/log.h"
#include "support/strconv.h"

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

// The lab ran no call: its whole answer says why, over its lines.
TestVerdict error_running_command(Logger& log, std::string_view invocation, std::string_view expectation,
                                  std::string_view output) {
  std::string answer = shown_lines(output);
  if (!answer.empty() && !answer.ends_with('\n')) answer += '\n';
  log.Error("Error running command: {}\n{}{}", shown(invocation), answer, expected_line(expectation));
  return TestVerdict::NotPassed;
}

// The exception as a verdict shows it: its class and error on the first
// line, each trace entry on a line of its own.
std::string shown_exception(const LabException& raised) {
  LabException out{shown(raised.class_name), shown(raised.error), std::nullopt};
  if (raised.trace) {
    out.trace.emplace();
    for (const std::string& entry : *raised.trace) out.trace->push_back(shown(entry));
  }
  return out.text();
}

// What a thrown text can be written as instead.
constexpr std::string_view kShowableText = "throw a text that a test comment can show";

// Why the exception is not the one expected, where the two texts would
// look alike: an error that no comment line can show, or a class or error
// that differs only in white space or in what shown() escapes. Empty where
// the texts show it.
std::string why_not_expected(const LabException& raised, const ExpectedException& expected) {
  if (raised.error.find('\n') != std::string::npos) {
    return fmt::format("the error holds a line feed ({}), which a test comment cannot show on its one line: {}",
                       support::Quote(raised.error), kShowableText);
  }
  if (look_alike(raised.class_name, expected.class_name)) {
    return fmt::format("the exception has class {}, {} expected", support::Quote(raised.class_name),
                       support::Quote(expected.class_name));
  }
  if (raised.class_name != expected.class_name) return {};
  if (ends_in_white_space(raised.error) && trim_white_space(raised.error) == trim_white_space(expected.error)) {
    return fmt::format("the error ends in white space ({}), which the end of a test comment cannot show: {}",
                       support::Quote(raised.error), kShowableText);
  }
  if (look_alike(raised.error, expected.error)) {
    return fmt::format("the exception has error {}, {} expected", support::Quote(raised.error),
                       support::Quote(expected.error));
  }
  return {};
}

// The call failed: its error data holds the exception it raised.
support::Result<TestVerdict> judge_failure(Logger& log, std::string_view invocation, std::string_view expectation,
                                           std::string_view head, std::string_view output) {
  const std::vector<std::string> data_lines = markers().error_data.lines(head);
  if (data_lines.empty()) return error_running_command(log, invocation, expectation, output);

  const std::string hex = clean_test_line(data_lines.back());
  const auto bytes = support::HexDecode(hex);
  const auto raised = bytes ? dezunarize(*bytes) : std::unexpected(bytes.error());
  if (!raised) {
    fmt::print(stdout, "Couldn't dezunarize returned error: {}\n", shown(hex));
    std::fflush(stdout);
    return TestVerdict::NotPassed;
  }

  if (!names_exception(expectation)) {
    log.Error("Exception when running command: {} => {}::{}\n{}", shown(invocation), shown(raised->class_name),
              shown(raised->error), expected_line(expectation));
    return TestVerdict::NotPassed;
  }
  auto expected = parse_expected_exception(expectation);
  if (!expected) return std::unexpected(expected.error());
  if (raised->class_name == expected->class_name && raised->error == expected->error) {
    log.Info("Test passed: {} => {}", shown(invocation), shown(expected->text()));
    return TestVerdict::Passed;
  }
  std::string why = why_not_expected(*raised, *expected);
  if (!why.empty()) why.insert(0, "\n");
  log.Error("Test failed: {} => {}\n{}{}", shown(invocation), shown_exception(*raised), expected_line(expected->text()),
            why);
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
std::string shown_outputs(std::string_view printed) { return shown(trim_white_space(printed)); }

// The call completed and printed the named values it returned.
support::Result<TestVerdict> judge_outputs(Logger& log, std::string_view invocation, std::string_view expectation,
                                           std::string_view printed, const DeclaredOutputs& declared) {
  const std::string text = shown_outputs(printed);
  const std::string call = shown(invocation);
  if (names_exception(expectation)) {
    auto expected = parse_expected_exception(expectation);
    if (!expected) return std::unexpected(expected.error());
    log.Error("Test failed: {} => {}\nexpected exception => {}", call, text, shown(expected->text()));
    return TestVerdict::NotPassed;
  }
  auto compared = compare_declared_outputs(printed, expectation, declared);
  if (!compared) return std::unexpected(compared.error());
  switch (compared->kind) {
    case OutputsCompared::Kind::Same: log.Info("Test passed: {} => {}", call, text); return TestVerdict::Passed;
    case OutputsCompared::Kind::Differ:
      log.Error("Test failed: {} => {}\n{}", call, text, compared->reason);
      return TestVerdict::NotPassed;
    case OutputsCompared::Kind::Unread:
      log.Error("Error parsing output in test `{}`: {}, {}\n{}", call, text, compared->reason,
                expected_line(expectation));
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
  if (!completed && !failed) return error_running_command(log, invocation, expectation, output);
  // A failure line wins over a completion line.
  if (failed) return judge_failure(log, invocation, expectation, answer.head, output);
  if (answer.outputs) return judge_outputs(log, invocation, expectation, *answer.outputs, declared);
  if (expectation.empty()) {
    log.Info("Test passed: {}", shown(invocation));
    return TestVerdict::Passed;
  }
  log.Error("Test failed: {} => (empty)\n{}", shown(invocation), expected_line(expectation));
  return TestVerdict::NotPassed;
}

}  // namespace mirel::labtest
