#pragma once
// Named values: the outputs that the lab prints for a call ("a: 1 b: hello ")
// and the expectation written in the same form.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/error.h"

namespace mirel::labtest {

// (name, value) pairs in the order written; a name keeps its colon ("a:").
using NamedValues = std::vector<std::pair<std::string, std::string>>;

// A name is the longest run of non-blank characters before a colon; the
// value is what follows up to the next name. Fails with "last name '<name>'
// has no expected value" when a name has no value (the empty text is one
// empty name).
support::Result<NamedValues> parse_named_values(std::string_view text);

// Equal as multisets of pairs: the lab prints outputs in no fixed order.
// Fails with a text describing the first difference, its texts as shown()
// gives them, two values that differ only in white space quoted.
support::Status compare_named_values(const NamedValues& actual, const NamedValues& expected);

}  // namespace mirel::labtest
