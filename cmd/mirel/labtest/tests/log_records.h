#pragma once
// The records a piece of code wrote to the log, read back from the captured
// standard error.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <re2/re2.h>

namespace mirel::labtest {

struct Record {
  std::string level, target, message;
};

// Splits captured log text into records at their "[<time> <LEVEL> <target>] "
// heads; a message may span lines.
inline std::vector<Record> records_of(const std::string& log) {
  static const RE2 head(R"((?m)^\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ ([A-Z]+) (\S+)\] )");
  std::vector<Record> out;
  re2::StringPiece m[3];
  std::size_t pos = 0;
  while (head.Match(log, pos, log.size(), RE2::UNANCHORED, m, 3)) {
    const std::size_t start = m[0].data() - log.data();
    if (!out.empty()) out.back().message = log.substr(pos, start - pos);
    out.push_back({std::string(m[1]), std::string(m[2]), ""});
    pos = start + m[0].size();
  }
  if (!out.empty()) out.back().message = log.substr(pos);
  for (Record& r : out) {
    EXPECT_TRUE(r.message.ends_with('\n')) << r.message;
    if (r.message.ends_with('\n')) r.message.pop_back();
  }
  return out;
}

}  // namespace mirel::labtest
