/*
 * Prints one fatal line to standard error, flushes it and aborts the process.
 */
#include "support/invariant.h"

#include <cstdio>
#include <cstdlib>

namespace support {

void Abort(std::string_view message) {
  std::fprintf(stderr, "fatal: %.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  std::abort();
}

}  // namespace support
