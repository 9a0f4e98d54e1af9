#pragma once
// The lab's output line read by the names that the called routine declares
// for its outputs, so that a text value holding "total: 7" stays one value
// instead of turning into a name of its own.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cmd/mirel/labtest/named_values.h"
#include "support/error.h"

namespace mirel::labtest {

// The outputs a routine declares, by name, without colons.
struct DeclaredOutputs {
  std::string_view routine;
  std::span<const std::string> names;
};

// How many ways of reading one output line are tried at most. A line reads
// in more than one way only when a text value holds " <output name>: ".
inline constexpr std::size_t kMaxOutputReadings = 64;

// The ways the lab's line ("a: 1 b: x y", as the lab prints it: "name: " +
// value + " " per output, the last blank trimmed) can be read as pairs of
// declared names and their values, each name at most once, the likeliest
// first (names as early as possible); at most kMaxOutputReadings. Empty when
// the line does not begin with a declared name.
std::vector<NamedValues> read_printed_outputs(std::string_view line, std::span<const std::string> names);

// Whether the expectation, read by the names of printed with any white
// space around names and values, holds exactly the pairs of printed, in any
// order.
bool expectation_reads_as(std::string_view expectation, const NamedValues& printed);

// Compares an expectation with the readings of the printed line: success
// when it reads as one of them; else "name <n>: is not an output of
// <routine>" when the expectation begins with a name the routine does not
// declare; else the first difference, as compare_named_values gives it,
// between the likeliest reading and the expectation split by the declared
// names (so a value that holds "word:", a map's "map[n:1]" or a text's
// "note: 1", stays whole in it). The outer error is that of
// parse_named_values for an expectation that cannot be read at all, which
// ends the module's run.
support::Result<support::Status> compare_declared_outputs(const std::vector<NamedValues>& printed,
                                                          std::string_view expectation,
                                                          const DeclaredOutputs& declared);

}  // namespace mirel::labtest
