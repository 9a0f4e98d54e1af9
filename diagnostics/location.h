#pragma once
// A place in a source text: 0-based row and column, counted in characters
// (a tab is one column). Shown to users 1-based as "[row:col]".
#include <cstdint>
#include <string>

#include <fmt/format.h>

#include "diagnostics/debug_text.h"

namespace diagnostics {

struct Location {
  std::uint32_t row = 0;
  std::uint32_t column = 0;

  friend bool operator==(const Location&, const Location&) = default;
};

// After consuming any character but a line feed.
inline Location next_column(Location l) { return {l.row, l.column + 1}; }
// After consuming a line feed.
inline Location next_line(Location l) { return {l.row + 1, 0}; }

// "[row+1:column+1]".
std::string location_text(Location l);

// Location { row: R, column: C } with the stored 0-based numbers.
void debug_fmt(debug::Writer& w, const Location& l);

}  // namespace diagnostics

template <>
struct fmt::formatter<diagnostics::Location> : fmt::formatter<std::string_view> {
  auto format(const diagnostics::Location& l, fmt::format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(diagnostics::location_text(l), ctx);
  }
};
