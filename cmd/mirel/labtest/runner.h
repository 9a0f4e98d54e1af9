#pragma once
// A module's test comments run against the lab program: the manifest is
// loaded as the logic TEST in a private lab directory, then every
// invocation runs in a lab process of its own and is judged.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cmd/mirel/labtest/declared_outputs.h"
#include "support/error.h"

namespace mirel::labtest {

// One test: the trimmed source line of an invocation comment and that of
// the expectation comment of the same rank, markers included.
struct TestCase {
  std::string invocation;
  std::string expected;
};

// What one lab run may take: a lab that hangs or floods is stopped, and
// the test fails; after a lab that hung, the module's later tests fail
// without a run.
inline constexpr std::chrono::milliseconds kLabTimeLimit = std::chrono::seconds(120);
inline constexpr std::size_t kLabOutputLimit = std::size_t{64} << 20;

struct LabLimits {
  std::chrono::milliseconds time = kLabTimeLimit;
  // Standard output and standard error together.
  std::size_t output_bytes = kLabOutputLimit;
  // Readable once the run must stop (a signal came); -1 for none.
  int stop_fd = -1;
};

// The module as the lab gets it: its manifest in the ZUNA form, and the
// outputs that each routine declares, by routine name ("Total", "Setup!").
struct LabModule {
  using Outputs = std::map<std::string, std::vector<DeclaredOutput>, std::less<>>;

  std::vector<std::uint8_t> manifest;
  Outputs outputs;
};

// The lab call of one cleaned invocation: the called routine's name (from
// "TEST." to the first "("), and the formula: the invocation line, and an
// "exit" line (which makes the lab save the call's changes) when the name
// ends in "!" or "$". None when the invocation is no
// `invoke|deploy TEST.<name>(`.
struct TestCall {
  std::string routine;
  std::string formula;

  friend bool operator==(const TestCall&, const TestCall&) = default;
};
std::optional<TestCall> test_call(std::string_view invocation);

// Runs the tests against the lab program vornel_cmd (a path holding "/",
// taken from the current folder, or a name looked up in PATH) and answers
// how many passed. Each verdict and the summary "P / N tests passed, F
// failed" are logged. A lab run counts only when the lab exited with status
// 0 by itself; any other run fails its test, saying why. The temporary
// folder is removed on every way out, and this process's working folder
// never changes. Every lab run ends with its whole process group stopped.
// An error ends the module's run: a file or the lab program that fails,
// named, with the system's text; "lab init failed: " or "compiler error: "
// with the lab's whole output; "the lab's output ended early" and the lab's
// last line of standard error when its output stopped before it answered
// the start or the compile line; why the lab's start or the manifest's load
// did not count; a stop; or an expectation that cannot be parsed.
support::Result<std::size_t> run_lab_tests(const LabModule& module, const std::vector<TestCase>& tests,
                                           std::string_view vornel_cmd, const LabLimits& limits = {});

}  // namespace mirel::labtest
