#pragma once
// The lab's printed outputs read by the names that the called routine
// declares for its outputs, and compared byte for byte with an expectation
// read the same way. A text value holding "total: 7" stays one value
// instead of turning into a name of its own, and blanks at a value's ends
// count.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cmd/mirel/labtest/named_values.h"
#include "cmd/mirel/labtest/printed_forms.h"
#include "support/error.h"

namespace mirel::labtest {

// One output a routine declares: its name, without colon, and how its value
// prints.
struct DeclaredOutput {
  std::string name;
  PrintedAs printed_as = PrintedAs::Text;

  bool holds_text() const { return printed_as == PrintedAs::Text; }

  friend bool operator==(const DeclaredOutput&, const DeclaredOutput&) = default;
};

struct DeclaredOutputs {
  std::string_view routine;
  std::span<const DeclaredOutput> outputs;
};

// How many steps one search for the ways a text reads may take, and how
// many of the expectation's ways are weighed for a message. A text reads in
// more than one way only when a text value holds " <output name>: "; a
// search cut short counts as more than one way.
inline constexpr std::size_t kMaxReadingSteps = 4096;
inline constexpr std::size_t kMaxOutputReadings = 64;

// The outcome of comparing the printed outputs with an expectation.
struct OutputsCompared {
  enum class Kind : std::uint8_t {
    Same,
    // reason: the first difference, or why the expectation cannot show or
    // tell the printed values.
    Differ,
    // reason: why the printed text is not the routine's outputs.
    Unread,
  };
  Kind kind;
  std::string reason;
};

// Compares the lab's printed outputs, exactly as printed after "Execution
// Outputs ||| " to the end of its answer ("name: " + value + " " per output,
// line feeds included), with an expectation, both read by the declared
// names; each declared output must be printed once. The expectation
// gives pairs in any order, each "name:", a blank, the value exactly as the
// lab prints it, and one blank before the next name; an empty value may
// leave its name straight before the next one. A value that cannot hold
// text may have any white space around it. Same only when the printed text
// reads in one way and the expectation in one way, with the same values.
// The reasons: the first difference as compare_named_values gives it; "name
// <n>: is not an output of <routine>" for an expectation that begins with
// another name; and, each with how to test the value instead, a value that
// holds a line feed, a value that ends in white space at the end of the
// expectation, printed outputs that read in more than one way, and an
// expectation that does. The outer error is that of parse_named_values for
// an expectation that cannot be read at all, which ends the module's run.
support::Result<OutputsCompared> compare_declared_outputs(std::string_view printed, std::string_view expectation,
                                                          const DeclaredOutputs& declared);

}  // namespace mirel::labtest
