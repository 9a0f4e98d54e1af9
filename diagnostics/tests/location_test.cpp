/*
 * Checks how a zero-based location advances through text and how it is printed, one-based for
 * readers and zero-based for debugging.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "diagnostics/location.h"

namespace diagnostics {
namespace {

TEST(Location, AdvancesByCharacterAndLine) {
  Location l;
  l = next_column(l);  // a
  l = next_column(l);  // tab: one column like any other character
  l = next_column(l);  // b
  EXPECT_EQ(l, (Location{0, 3}));
  l = next_line(l);
  EXPECT_EQ(l, (Location{1, 0}));
}

TEST(Location, PrintsOneBasedAndDebugsZeroBased) {
  EXPECT_EQ(location_text({0, 0}), "[1:1]");
  EXPECT_EQ(location_text({9, 4}), "[10:5]");
  // The largest 32-bit row must gain its one in a wider type, or it would wrap to 0.
  EXPECT_EQ(location_text({4294967295u, 0}), "[4294967296:1]");
  EXPECT_EQ(fmt::format("at {}:{}", Location{0, 0}, Location{0, 4}), "at [1:1]:[1:5]");
  EXPECT_EQ(debug::debug_text(Location{9, 4}), "Location { row: 9, column: 4 }");
}

}  // namespace
}  // namespace diagnostics
