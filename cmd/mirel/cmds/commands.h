#pragma once
// The commands that the entry dispatches to. Each answers the process's
// exit status: 0 also when it has logged errors.
#include <ostream>
#include <string>
#include <vector>

#include "cmd/mirel/cli.h"

namespace mirel {

// The version line, under the banner unless it is suppressed.
int run_version(const Version& args, std::ostream& out);

int run_compile(const Compile& args);
// sources: the ".mirel" names of the current folder, sorted.
int run_labtest(const Labtest& args, const std::vector<std::string>& sources);
int run_vusk(const Vusk& args);

}  // namespace mirel
