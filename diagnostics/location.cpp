/*
 * Formats a place counted from 1 for users and from 0 for debug text.
 */
#include "diagnostics/location.h"

namespace diagnostics {

std::string location_text(Location l) {
  // Widened first, so 4294967295 prints as 4294967296, not 0.
  return fmt::format("[{}:{}]", std::uint64_t{l.row} + 1, std::uint64_t{l.column} + 1);
}

void debug_fmt(debug::Writer& w, const Location& l) {
  w.record("Location").field("row", l.row).field("column", l.column);
}

}  // namespace diagnostics
