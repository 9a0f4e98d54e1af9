#pragma once
// A broken internal invariant is a bug, not an input error: report and abort.
#include <string_view>

namespace support {

[[noreturn]] void Abort(std::string_view message);

inline void Check(bool condition, std::string_view message) {
  if (!condition) Abort(message);
}

}  // namespace support
