#pragma once
// Exceptions on both sides of a test: the one an expectation names
// ("!class::error") and the one decoded from a failed call's error data.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/error.h"

namespace zuna {
class Dezunarizer;
}

namespace mirel::labtest {

struct ExpectedException {
  std::string class_name;  // never empty
  std::string error;       // may be empty

  // "!" + class + "::" + error.
  std::string text() const;
};

// Parses an expectation that begins with "!": the class runs from after the
// "!" and the white space after it to the first "::", the error is the rest.
// Fails with "missing expected exception" (no "::") or "missing expected
// exception class" (nothing before it).
support::Result<ExpectedException> parse_expected_exception(std::string_view text);

struct LabException {
  std::string class_name;
  std::string error;
  std::optional<std::vector<std::string>> trace;

  // class + "::" + error, then each trace entry on a line of its own, the
  // i-th (from 1) indented by 4 * (i - 1) blanks and led by "-> ".
  std::string text() const;
};

// Reads the exception from the decoder's next element: a pack of class,
// error and trace (null or a pack of words); the revert flag and anything
// after it are not read. Texts that are not UTF-8 fail the decode.
support::Result<LabException> dezunarize_exception(zuna::Dezunarizer& d);

// The exception that error data (the ZUNA bytes of the lab's VM exception)
// holds.
support::Result<LabException> dezunarize(std::span<const std::uint8_t> bytes);

}  // namespace mirel::labtest
