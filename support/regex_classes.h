#pragma once
// Character classes for RE2 patterns. RE2's own \s is ASCII only; the
// compiler's patterns mean Unicode white space, so they spell \s as this.
#include <string_view>

namespace support {

// Unicode White_Space: the controls \t to \r, U+0085 and the separators
// (Zs, Zl, Zp).
inline constexpr std::string_view kUnicodeSpaceClass = R"([\t-\r\x{85}\p{Z}])";

}  // namespace support
