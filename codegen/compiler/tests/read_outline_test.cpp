/*
 * Parses small sources and checks the flat outline that read_outline makes of them. Routines and
 * states go into two lists that run on across the files, while a list of items per file keeps the
 * written order and points into them by index.
 */
#include "codegen/compiler/read_outline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parser/parse.h"

namespace codegen::compiler {
namespace {

// A source that doesn't parse marks the test as failed and is left out, so later files move down
// one place. EXPECT is used because ASSERT can't return from a function with a result.
std::vector<parser::ParsedFile> parse_files(const std::vector<std::string>& sources) {
  std::vector<parser::ParsedFile> files;
  for (const auto& source : sources) {
    auto file = parser::parse_program(source);
    EXPECT_TRUE(file.has_value()) << (file ? "" : diagnostics::parse_error_text(file.error()));
    if (file) files.push_back(std::move(*file));
  }
  return files;
}

// Each definition as written, in the order written across the files: types
// in their text form, a method's receiver kept and its kind local, class
// fields and constants left out, any other statement marked with its place.
TEST(ReadOutline, DefinitionsAsWrittenInOrder) {
  const auto files = parse_files({R"(mirel M
const N U64 = 1
class Coin:
    field v U64
    method worth(self, k Map[String][]U64) -> (w U64):
        pass
    method zero(self):
        pass
state ephemeral:
    a U64
    b [4]Bool
endpoint invokable f(x U64) -> (r U64, s String):
    pass
)",
                                  "mirel M\nstate persistent:\n    t U64\n\nx = 5\nfunc g():\n    pass\n"});
  const ModuleOutline outline = read_outline(files);

  const std::vector<DeclaredRoutine> routines{
      {"worth", "local", "Coin", {{"self", "self"}, {"k", "map[string][]u64"}}, {{"w", "u64"}}},
      {"zero", "local", "Coin", {{"self", "self"}}, {}},
      {"f", "invokable", "", {{"x", "u64"}}, {{"r", "u64"}, {"s", "string"}}},
      {"g", "local", "", {}, {}},
  };
  EXPECT_EQ(outline.routines, routines);
  EXPECT_EQ(outline.states, (std::vector<DeclaredState>{{1, {{"a", "u64"}, {"b", "[4]bool"}}}, {0, {{"t", "u64"}}}}));
  using K = OutlineKind;
  // Indices don't restart with a file: g is routine 3 and the second file's state is 1. The row in
  // the Other item counts from 0, so x = 5 on the fifth line is row 4.
  const std::vector<std::vector<OutlineItem>> items{
      {{.kind = K::Class, .methods = {0, 1}}, {.kind = K::State, .index = 0}, {.kind = K::Function, .index = 2}},
      {{.kind = K::State, .index = 1},
       {.kind = K::Other, .at = "Location { row: 4, column: 0 }"},
       {.kind = K::Function, .index = 3}},
  };
  EXPECT_EQ(outline.files, items);
}

TEST(StateKindText, NamesByNumber) {
  EXPECT_EQ(state_kind_text(0), "persistent");
  EXPECT_EQ(state_kind_text(1), "ephemeral");
}

}  // namespace
}  // namespace codegen::compiler
