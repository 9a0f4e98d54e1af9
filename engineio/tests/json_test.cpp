// The JSON reader: nesting refused before a document is built, and the very
// document the JSON library's own parser builds, repeated keys and errors
// included, without its per-key search.
#include <gtest/gtest.h>

#include <string>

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

// The library's own reading of text: the document, or its error message.
std::string libraryReading(const std::string& text) {
  try {
    return Json::parse(text).dump();
  } catch (const Json::exception& e) {
    return std::string("json: ") + e.what();
  }
}

std::string ourReading(const std::string& text) {
  auto j = ParseJSON(text);
  return j ? j->dump() : j.error().Message();
}

TEST(JSONReader, ReadsAsTheLibraryDoes) {
  // An object of 40 members whose keys repeat: large objects settle
  // repeats through a table, small ones pairwise.
  std::string large = "{";
  for (int i = 0; i < 40; ++i) large += "\"k" + std::to_string(i % 25) + "\": " + std::to_string(i) + ",";
  large += "\"last\": {\"a\": 1, \"a\": [2, {\"b\": 3, \"b\": 4}]}}";
  const std::string cases[] = {
      R"({"b": 1, "a": [true, null, -2, 3.5, "x"], "c": {}})",
      R"({"a": 1, "b": 2, "a": 3})",
      R"({"a": {"x": 1}, "a": {"y": 2}, "c": [{"d": 1, "d": 2}]})",
      R"([[], {}, [[[]]], "\u00e9\ud83d\ude00"])",
      "17",
      "\"text\"",
      large,
      // Errors: the same message as the library's.
      "",
      R"({"Config": )",
      R"({"a" 1})",
      "[1, 2",
      "{} x",
      R"("\ud800")",
  };
  for (const std::string& text : cases) EXPECT_EQ(ourReading(text), libraryReading(text)) << text;
}

TEST(JSONReader, RepeatedKeyKeepsFirstPlaceAndLastValue) {
  auto j = ParseJSON(R"({"a": 1, "b": 2, "a": 3, "c": 4, "b": 5})");
  ASSERT_TRUE(j);
  EXPECT_EQ(j->dump(), R"({"a":3,"b":5,"c":4})");
}

// A document read from a file against what its writer makes of it: keys
// found as FindKey finds them, null only where the writer writes null.
TEST(CheckHoldsKeys, NamesTheFirstKeyTheDocumentLacks) {
  const Json written = Json::parse(R"({"A": {"B": 1, "C": null, "D": [{"E": 2}]}, "F": "x"})");
  struct Case {
    std::string doc;
    std::string want;  // empty: holds every key
  };
  const Case cases[] = {
      {R"({"A": {"B": 1, "C": null, "D": [{"E": 2}]}, "F": "x"})", ""},
      // Other letter cases, other orders, keys of its own and null where
      // the writer writes null are as the writer's.
      {R"({"f": "x", "a": {"d": [{"e": 2}], "C": 5, "b": 1, "G": 0}})", ""},
      {R"({"A": {"B": 1, "D": [{"E": 2}]}, "F": "x"})", "key \"A.C\" is missing"},
      {R"({"A": {"B": null, "C": null, "D": [{"E": 2}]}, "F": "x"})", "key \"A.B\" is null"},
      {R"({"A": {"B": 1, "C": null, "D": [{"e2": 2}]}, "F": "x"})", "key \"A.D[0].E\" is missing"},
      {R"({"A": {"B": 1, "C": null, "D": [{"E": 2}]}})", "key \"F\" is missing"},
      {R"({"A": null, "F": "x"})", "key \"A\" is null"},
  };
  for (const Case& c : cases) {
    auto st = CheckHoldsKeys(Json::parse(c.doc), written);
    EXPECT_EQ(st ? "" : st.error().Message(), c.want) << c.doc;
  }
  // A large object in another order is looked up through a table: one pass.
  Json big = Json::object(), reversed = Json::object();
  for (int i = 0; i < 100000; ++i) AppendMember(big, "k" + std::to_string(i), i);
  for (int i = 99999; i >= 0; --i) AppendMember(reversed, "K" + std::to_string(i), i);
  EXPECT_TRUE(CheckHoldsKeys(reversed, big));
  reversed.erase("K500");
  EXPECT_EQ(CheckHoldsKeys(reversed, big).error().Message(), "key \"k500\" is missing");
}

TEST(AppendMember, AddsAtTheEnd) {
  Json j = Json::object();
  AppendMember(j, "z", 1);
  AppendMember(j, "a", Json::array());
  EXPECT_EQ(j.dump(), R"({"z":1,"a":[]})");
}

}  // namespace
}  // namespace engineio
