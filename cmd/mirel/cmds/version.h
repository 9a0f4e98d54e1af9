#pragma once
#include <string_view>

namespace mirel {

// The release of the compiler; `mirel version` prints it and new project
// files carry it.
inline constexpr std::string_view kMirelVersion = "0.3.4";

}  // namespace mirel
