#pragma once
// The built vornel run to its end in a folder, for the tests of any
// program whose output the lab reads: a lab folder "D" made with `init`, and
// formula files run on it. The test target defines VORNEL_BIN.
#include <sys/resource.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/tests/run_program.h"

namespace vornel::lab::testing {

using support::testing::Ran;

// vornel with args, run in dir with no input; with an address-space limit
// in bytes when one is given.
inline Ran RunLab(const std::string& dir, const std::vector<std::string>& args, rlim_t address_limit = RLIM_INFINITY) {
  return support::testing::RunProgram(VORNEL_BIN, args, dir, {.env = {}, .address_limit = address_limit});
}

// The lab folder "D" made in dir; its output, which names it.
inline Ran InitLab(const std::string& dir) { return RunLab(dir, {"init", "-e", "D"}); }
inline constexpr const char* kInitialized = "successfully initialized Vornel directory at 'D'\n";

// The formula lines written into dir/f.logic and run on D.
inline Ran RunFormula(const std::string& dir, const std::string& text, const std::vector<std::string>& extra = {},
                      rlim_t address_limit = RLIM_INFINITY) {
  std::ofstream(dir + "/f.logic", std::ios::binary | std::ios::trunc) << text;
  std::vector<std::string> args{"run", "f.logic", "-e", "D"};
  args.insert(args.end(), extra.begin(), extra.end());
  return RunLab(dir, args, address_limit);
}

}  // namespace vornel::lab::testing
