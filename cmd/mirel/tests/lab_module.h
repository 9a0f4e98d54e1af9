#pragma once
// `mirel labtest` over a project of one source, run in the built lab: each
// test comment of the module says what its source means.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "cmd/mirel/tests/scratch.h"
#include "support/tests/run_program.h"

namespace mirel {

// Each line of lines ("a\nb\n") with by in front of it.
inline std::string indented(std::string_view lines, std::string_view by) {
  std::string out;
  while (!lines.empty()) {
    const std::size_t end = std::min(lines.find('\n'), lines.size());
    out += std::string(by) + std::string(lines.substr(0, end)) + "\n";
    lines.remove_prefix(std::min(end + 1, lines.size()));
  }
  return out;
}

class LabModule : public ScratchFolder {
 protected:
  void SetUp() override {
    ScratchFolder::SetUp();
    mkdir("project");
    mkdir("tmp");
  }

  // `mirel labtest` over a project holding the one source; its log.
  support::testing::Ran labtest(const std::string& source) const {
    write("project/module.mirel", source);
    return support::testing::RunProgram(MIREL_BIN, {"labtest", "-l", VORNEL_BIN}, path("project"),
                                        {.env = {{"LOG_FILTER", "info"}, {"TMPDIR", path("tmp")}}});
  }

  // Every test comment of the source passes.
  void expect_all_pass(const std::string& source, int tests) const {
    const support::testing::Ran ran = labtest(source);
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_NE(ran.err.find(std::to_string(tests) + " / " + std::to_string(tests) + " tests passed, 0 failed"),
              std::string::npos)
        << ran.err;
  }
};

}  // namespace mirel
