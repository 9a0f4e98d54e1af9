#include "cmd/mirel/labtest/named_values.h"

#include <algorithm>

#include <re2/re2.h>

#include "cmd/mirel/labtest/lines.h"
#include "cmd/mirel/labtest/shown.h"
#include "support/lines.h"
#include "support/regex_classes.h"

namespace mirel::labtest {

support::Result<NamedValues> parse_named_values(std::string_view text) {
  // Every "name:" and the blanks after it become a line of its own, so the
  // text alternates name and value lines. A name is a run of anything but
  // white space: the shared class with its set negated.
  static const std::string non_space = "[^" + std::string(support::kUnicodeSpaceClass.substr(1));
  static const RE2 name("(" + non_space + "+):(" + white_space_run() + ")");
  std::string split(text);
  RE2::GlobalReplace(&split, name, "\n\\1\n");

  std::vector<std::string_view> lines = support::SplitLines(trim_white_space(split));
  for (std::string_view& line : lines) line = trim_white_space(line);
  if (lines.size() % 2 == 1) {
    return support::Failf("last name '{}:' has no expected value", shown(lines.back()));
  }
  NamedValues out;
  out.reserve(lines.size() / 2);
  for (std::size_t i = 0; i < lines.size(); i += 2) {
    out.emplace_back(std::string(lines[i]) + ":", std::string(lines[i + 1]));
  }
  return out;
}

support::Status compare_named_values(const NamedValues& actual, const NamedValues& expected) {
  if (actual.size() != expected.size()) {
    return support::Failf("{} values returned {} expected", actual.size(), expected.size());
  }
  // std::string orders by unsigned bytes.
  NamedValues a = actual;
  NamedValues e = expected;
  std::sort(a.begin(), a.end());
  std::sort(e.begin(), e.end());
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].first != e[i].first) {
      return support::Failf("name {} in output, {} expected", shown(a[i].first), shown(e[i].first));
    }
    if (a[i].second != e[i].second) {
      const auto [actual_value, expected_value] = shown_apart(a[i].second, e[i].second);
      return support::Failf("name {} has value {} in output, {} expected", shown(a[i].first), actual_value,
                            expected_value);
    }
  }
  return {};
}

}  // namespace mirel::labtest
