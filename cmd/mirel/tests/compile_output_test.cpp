/*
 * Checks the texts and JSON that the compile command prints: syntax trees freed of their source
 * locations, error objects, and function listings. The expected values of the last two are whole
 * strings, so a changed space or line feed in the output fails here.
 */
#include "cmd/mirel/cmds/compile_output.h"

#include <gtest/gtest.h>

#include <sstream>

namespace mirel {
namespace {

using nlohmann::json;

TEST(StripLocations, NodesBecomeTheirMembers) {
  // Wraps a node the way a located tree node looks. The numbers are arbitrary, as the wrapper's
  // two location members are dropped.
  const auto located = [](json node) {
    return json{{"location", {{"row", 1}, {"column", 4}}},
                {"end_location", {{"row", 1}, {"column", 10}}},
                {"node", std::move(node)}};
  };
  const struct {
    const char* name;
    json in, out;
  } cases[] = {
      {"a node object moves up",
       located({{"Return", {{"targetvalues", json::array()}}}}),
       {{"Return", {{"targetvalues", json::array()}}}}},
      {"a bare node is a member holding null", located("Break"), {{"Break", nullptr}}},
      {"a moved member replaces one already there",
       [&] {
         json v = located({{"Pass", {{"kept", false}}}});
         v["Pass"] = "old";
         v["other"] = 1;
         return v;
       }(),
       {{"Pass", {{"kept", false}}}, {"other", 1}}},
      {"nested nodes, in moved members and in arrays",
       located({{"If", {{"test", located({{"Name", {{"id", "x"}}}})}, {"body", json::array({located("Pass")})}}}}),
       {{"If", {{"test", {{"Name", {{"id", "x"}}}}}, {"body", json::array({{{"Pass", nullptr}}})}}}}},
      {"a top-level array and plain values", json::array({located("Continue"), 3, "node", nullptr}),
       json::array({{{"Continue", nullptr}}, 3, "node", nullptr})},
      {"locations go also where no node is",
       {{"location", 1}, {"end_location", 2}, {"body", json::array()}},
       {{"body", json::array()}}},
  };
  for (const auto& c : cases) {
    // strip_locations edits its argument in place, so it works on a copy of the constant case.
    json value = c.in;
    strip_locations(value);
    EXPECT_EQ(value, c.out) << c.name << ": " << value.dump();
  }
}

TEST(ErrorObjects, OneItemPerLineOfTheText) {
  const struct {
    const char* text;
    const char* object;
  } cases[] = {
      {"invalid module: no endpoints in module", "{\"errors\": [\"invalid module: no endpoints in module\"]}\n\n"},
      {"first at line 2 column 5\nsecond", "{\"errors\": [\"first at line 2 column 5\", \"second\"]}\n\n"},
      {"ends in a line feed\n", "{\"errors\": [\"ends in a line feed\", \"\"]}\n\n"},
      {"", "{\"errors\": [\"\"]}\n\n"},
      {"quote \" backslash \\ tab \t é", "{\"errors\": [\"quote \\\" backslash \\\\ tab \\t é\"]}\n\n"},
  };
  // The text is split at each line feed, so one at the end leaves an empty last item, and an empty
  // text still gives one item.
  for (const auto& c : cases) EXPECT_EQ(compile_error_object(c.text), c.object) << c.text;

  // These items arrive already quoted as JSON strings and are not split: the line feed in "x\ny"
  // stays inside its item as an escape.
  EXPECT_EQ(parse_error_object({json_string("a.mirel: x\ny"), json_string("b.mirel: \"z\"")}),
            "{\n\"errors\": [\"a.mirel: x\\ny\", \"b.mirel: \\\"z\\\"\"]\n}\n");
}

// Names are compared as bytes: "/" (0x2f) sorts before "C" (0x43), capitals before small letters,
// and the first byte of "é" (0xc3) after "z". A function without instructions still gets its
// heading line.
TEST(PrintListing, FunctionsInByteOrderOfTheirNames) {
  ListingTable table;
  table["Coin/worth"] = {{0, "YIELD $0 0x0"}, {1, "RETURN"}};
  table["//é"] = {};
  table["//clamp"] = {{0, "RETURN"}};
  table["//Init!"] = {{0, "LDPTR1 $0 0x4"}};
  table["//Cap"] = {{0, "RETURN"}};
  table["//z"] = {{0, "RETURN"}};
  std::ostringstream out;
  print_listing(out, table);
  EXPECT_EQ(out.str(),
            "# //Cap\n0: RETURN\n"
            "# //Init!\n0: LDPTR1 $0 0x4\n"
            "# //clamp\n0: RETURN\n"
            "# //z\n0: RETURN\n"
            "# //é\n"
            "# Coin/worth\n0: YIELD $0 0x0\n1: RETURN\n");
}

}  // namespace
}  // namespace mirel
