#pragma once
// The verdict of one lab test: what the lab printed for the invocation,
// read and compared with the expectation, and logged.
#include <cstdint>
#include <optional>
#include <string_view>

#include "cmd/mirel/testing/declared_outputs.h"
#include "support/error.h"

namespace mirel::testing {

// The log target of the lab test runner.
inline constexpr std::string_view kLogTarget = "mirel::testing";

enum class TestVerdict : std::uint8_t { Passed, NotPassed };

// Judges the lab's standard output of one test run against the (cleaned)
// expectation and logs the verdict under kLogTarget. Error data that cannot
// be decoded is reported on standard output instead. An expectation that
// cannot be parsed is an error, which ends the module's run. With the
// called routine's declared outputs, the output line is read by their names
// (declared_outputs.h); without, or when it does not begin with one, every
// "word:" in it is a name.
support::Result<TestVerdict> judge_test_output(std::string_view invocation, std::string_view expectation,
                                               std::string_view output,
                                               const std::optional<DeclaredOutputs>& declared = std::nullopt);

}  // namespace mirel::testing
