// Commands whose work is not in the program yet: each returns at once.
#include "cmd/mirel/commands.h"

namespace mirel {

int run_compile(const Compile&) { return 0; }

}  // namespace mirel
