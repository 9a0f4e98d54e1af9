#pragma once
// The platform's protocol version, printed by the lab's version command.
#include <string_view>

namespace common {

inline constexpr int VersionMajor = 0;
inline constexpr int VersionMinor = 2;
inline constexpr int VersionPatch = 4;

// "%d.%d.%d" of the numbers above.
inline constexpr std::string_view ProtocolVersion = "0.2.4";
static_assert(VersionMajor == 0 && VersionMinor == 2 && VersionPatch == 4,
              "ProtocolVersion must follow the version numbers");

}  // namespace common
