#pragma once
// The verdict of one lab test: what the lab printed for the invocation,
// read and compared with the expectation, and logged.
#include <cstdint>
#include <string_view>

#include "cmd/mirel/labtest/declared_outputs.h"
#include "support/error.h"

namespace mirel::labtest {

// The log target of the lab test runner. Users see it in every verdict line
// and filter by it (LOG_FILTER), so it keeps its first name.
inline constexpr std::string_view kLogTarget = "mirel::testing";

enum class TestVerdict : std::uint8_t { Passed, NotPassed };

// Judges the lab's standard output of one test run against the (cleaned)
// expectation and logs the verdict under kLogTarget. The run's answer is
// what follows the lab's echo of the call (a first line that begins with
// ">> "), to the end; its outputs, after "Execution Outputs ||| ", run to
// the end of it, so a value holding a line feed is read whole. They are
// read by the called routine's declared outputs (declared_outputs.h). Error
// data that cannot be decoded is reported on standard output instead. An
// expectation that cannot be parsed is an error, which ends the module's
// run.
support::Result<TestVerdict> judge_test_output(std::string_view invocation, std::string_view expectation,
                                               std::string_view output, const DeclaredOutputs& declared);

}  // namespace mirel::labtest
