// The layout of debug text that the golden files use.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "parser/tests/tools/debug_layout.h"

namespace parser::testing {
namespace {

// A group that does not fit puts each item on its own line, two spaces deeper, and its inner
// groups are judged again. The record of 24 characters fits in 40 columns but breaks at 20, where
// [1, 2] still fits. Width is no hard limit: an empty list stays [] even at 3.
TEST(DebugLayout, BreaksOnlyTheGroupsThatDoNotFit) {
  const struct {
    const char* label;
    std::size_t width;
    std::string text;
    std::string want;
  } cases[] = {
      {"fits", 40, "R { a: [1, 2], b: None }", "R { a: [1, 2], b: None }"},
      {"one item per line", 20, "R { a: [1, 2], b: None }", "R {\n  a: [1, 2],\n  b: None\n}"},
      {"inner groups broken as needed", 12, "R { a: [1, 2, 3], b: S(x) }",
       "R {\n  a: [\n    1,\n    2,\n    3\n  ],\n  b: S(x)\n}"},
      {"quoted brackets and commas are text", 10, "S(\"a, {b\", \"c\\\"]\")",
       "S(\n  \"a, {b\",\n  \"c\\\"]\"\n)"},
      {"empty groups stay closed", 3, "R { a: [] }", "R {\n  a: []\n}"},
      {"pairs in a list", 14, "[(None, 1), (Some(\"k\"), 2)]",
       "[\n  (None, 1),\n  (\n    Some(\"k\"),\n    2\n  )\n]"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DebugLayout::lay_out(c.text, c.width), c.want) << c.label;
  }
}

}  // namespace
}  // namespace parser::testing
