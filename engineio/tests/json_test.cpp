#include <gtest/gtest.h>

#include "engineio/json.h"
#include "engineio/manifest.h"

namespace engineio {
namespace {

std::string nested(std::size_t depth, std::string_view inner = "") {
  return std::string(depth, '[') + std::string(inner) + std::string(depth, ']');
}

// Nesting is refused before a document is built, counting only brackets
// that open arrays and objects.
TEST(JSONReader, RefusesDeepNesting) {
  const std::string tooDeep = "json: nested more than 512 levels";
  struct Case {
    std::string text;
    std::string err;  // empty: parses
  };
  const Case cases[] = {
      {nested(512), ""},
      {nested(513), tooDeep},
      {"{\"a\":" + nested(511) + "}", ""},
      {"{\"a\":" + nested(512) + "}", tooDeep},
      {"{\"ignored\":" + nested(50000) + ",\"b\":1}", tooDeep},
      // Unbalanced input is still refused by depth, never parsed.
      {std::string(100000, '{'), tooDeep},
      // Brackets inside strings, also after escaped quotes, do not count.
      {"[\"" + std::string(1000, '[') + "\"]", ""},
      {"[\"\\\"" + std::string(1000, '{') + "\"]", ""},
      {"[\"\\\\\"," + nested(511) + "]", ""},
      {"[\"\\\\\"," + nested(512) + "]", tooDeep},
      // Closing brackets beyond the opened ones never make room.
      {"]]]]" + nested(513), tooDeep},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    const auto j = ParseJSON(c.text);
    if (c.err.empty()) {
      EXPECT_TRUE(j.has_value()) << j.error().Message();
    } else {
      ASSERT_FALSE(j.has_value());
      EXPECT_EQ(j.error().Message(), c.err);
    }
  }
  // Malformed text that is shallow keeps the parser's own message.
  const auto bad = ParseJSON("[1,");
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().Message().starts_with("json: [json.exception.parse_error.101]")) << bad.error().Message();
}

TEST(JSONReader, DeepManifestIsRefused) {
  Manifest m;
  const auto st = m.UnmarshalJSON(R"({"syntax":"0.1.0","engine":{"kind":"VOLM"},"x":)" + nested(50000) + "}");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), "json: nested more than 512 levels");
}

}  // namespace
}  // namespace engineio
