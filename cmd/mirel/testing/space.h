#pragma once
// Unicode white space in RE2 patterns (RE2's own \s is ASCII only).
#include <string>

namespace mirel::testing {

inline constexpr const char* kSpaceClass = "[\\t-\\r\\x{85}\\p{Z}]";
inline constexpr const char* kNonSpaceClass = "[^\\t-\\r\\x{85}\\p{Z}]";

inline std::string space_run() { return std::string(kSpaceClass) + "*"; }

}  // namespace mirel::testing
