/*
 * Checks that SplitLines gives one piece more than the text has line feeds, so empty text yields
 * one empty piece, and that carriage returns stay in their piece.
 */
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "support/lines.h"

namespace support {
namespace {

TEST(SplitLines, PiecesBetweenLineFeeds) {
  using Pieces = std::vector<std::string_view>;
  struct Case {
    std::string_view text;
    Pieces want;
  };
  const Case cases[] = {
      {"", {""}},
      {"a", {"a"}},
      {"a\n", {"a", ""}},
      {"\n\n", {"", "", ""}},
      {"one\ntwo\r\nthree", {"one", "two\r", "three"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitLines(c.text), c.want) << c.text;
}

}  // namespace
}  // namespace support
