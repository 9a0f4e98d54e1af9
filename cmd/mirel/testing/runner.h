#pragma once
// A module's test comments run against the lab program: the manifest is
// loaded as the logic TEST in a private lab directory, then every
// invocation runs in a lab process of its own and is judged.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/error.h"

namespace mirel::testing {

// One test: the trimmed source line of an invocation comment and that of
// the expectation comment of the same rank, markers included.
struct TestCase {
  std::string invocation;
  std::string expected;
};

// The formula that runs one cleaned invocation: the invocation line, and an
// "exit" line (which makes the lab save the call's changes) when the called
// name ends in "!" or "$". The name is everything between "TEST." and the
// last "("; none when the invocation is no `invoke|deploy TEST.<name>(`.
std::optional<std::string> test_formula(std::string_view invocation);

// Runs the tests against the lab program vornel_cmd (a path holding "/",
// taken from the current folder, or a name looked up in PATH). manifest is
// the module's manifest in its ZUNA form. Each verdict and the summary
// "P / N tests passed, F failed" are logged. The temporary folder is removed
// on every way out, and this process's working folder never changes. An
// error ends the module's run: the system's text, "lab init failed: " or
// "compiler error: " with the lab's whole output, or an expectation that
// cannot be parsed.
support::Status run_lab_tests(std::span<const std::uint8_t> manifest, const std::vector<TestCase>& tests,
                              std::string_view vornel_cmd);

}  // namespace mirel::testing
