#include <gtest/gtest.h>

#include <fmt/format.h>

#include "engineio/yaml.h"

namespace engineio {
namespace {

// n entries of a sequence, each an alias of the anchored first entry.
std::string aliases(const std::string& anchored, int n) {
  std::string text = "- &a " + anchored + "\n";
  for (int i = 0; i < n; ++i) text += "- *a\n";
  return text;
}

// Aliases are fine while the document they expand to stays proportional to
// the text; past that the document is refused before anyone reads it.
TEST(YAMLReader, AliasExpansionIsBounded) {
  const std::string tooLarge = "yaml: document too large after expanding aliases";
  std::string laughs = "a0: &a0 [" + std::string(100, 'x') + "]\n";
  for (int i = 1; i <= 12; ++i) {
    laughs += fmt::format("a{}: &a{} [*a{}, *a{}, *a{}, *a{}, *a{}, *a{}, *a{}, *a{}, *a{}, *a{}]\n", i, i, i - 1,
                          i - 1, i - 1, i - 1, i - 1, i - 1, i - 1, i - 1, i - 1, i - 1);
  }
  struct Case {
    std::string name;
    std::string text;
    bool refused;
  };
  const Case cases[] = {
      {"a large document without aliases", "- " + std::string(1 << 20, 'f') + "\n- " + std::string(1 << 20, 'e'),
       false},
      {"a few aliases of a small map", aliases("{type: u64, slot: 0}", 20), false},
      {"a long text named from many aliases", aliases(std::string(100000, 'f'), 8000), true},
      {"aliases of aliases, ten at each level", laughs, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto node = ParseYAML(c.text);
    if (c.refused) {
      ASSERT_FALSE(node);
      EXPECT_EQ(node.error().Message(), tooLarge);
    } else {
      EXPECT_TRUE(node) << node.error().Message();
    }
  }
}

}  // namespace
}  // namespace engineio
