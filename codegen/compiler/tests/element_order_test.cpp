/*
 * Checks the order in which a module's elements are laid out. Sources are parsed and read into an
 * outline, walk_elements lays it out from table counts and routine paths, and describe turns the
 * elements into short strings for one list comparison. State pointers and the routines list hold
 * positions in the element list, so moving an element changes other expected numbers.
 */
#include "codegen/element_order.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codegen/compiler/read_outline.h"
#include "codegen/tests/module_fixture.h"
#include "parser/parse.h"

namespace codegen {
namespace {

// A source that doesn't parse fails the test but is left out, so the outline then covers fewer
// files.
ModuleOutline outline_of(const std::vector<std::string>& sources) {
  std::vector<parser::ParsedFile> files;
  for (const auto& source : sources) {
    auto file = parser::parse_program(source);
    EXPECT_TRUE(file.has_value()) << (file ? "" : diagnostics::parse_error_text(file.error()));
    if (file) files.push_back(std::move(*file));
  }
  return compiler::read_outline(files);
}

// An element as "kind path states", e.g. "M A/a2 6,-".
std::string describe(const OrderedElement& e) {
  // Indexed by the numeric value of LayoutKind, so the letters must stay in the order of its
  // enumerators.
  static constexpr const char* kKinds[] = {"C", "T", "K", "S", "R", "M"};
  std::string out = kKinds[static_cast<int>(e.kind)];
  if (e.kind == LayoutKind::Routine || e.kind == LayoutKind::Method) {
    out += " " + e.path + " ";
    for (std::size_t k = 0; k < e.states.size(); ++k) {
      out += (k ? "," : "") + (e.states[k] ? std::to_string(*e.states[k]) : std::string("-"));
    }
  }
  return out;
}

// f comes between the two classes: A's methods are waiting when f is reached, while B's have no
// later function in this file to take them.
const char* kFirst = R"(mirel M
class A:
    method a1(self):
        pass
    method a2(self):
        pass
state persistent:
    x U64
const N U64 = 1
func f():
    pass
class B:
    method b1(self):
        pass
    method b2(self):
        pass
)";

const char* kSecond = R"(mirel M
state persistent:
    y U64
func g():
    pass
state ephemeral:
    z U64
class C:
    field v U64
    method c1(self):
        pass
func h():
    pass
)";

TEST(WalkElements, OrderQueueAndStatePointers) {
  const ModuleOutline outline = outline_of({kFirst, kSecond});
  const std::vector<std::string> paths{"A/a1", "A/a2", "//f", "B/b1", "B/b2", "//g", "C/c1", "//h"};
  const auto order = walk_elements(outline, {.constants = 2, .typedefs = 1, .classes = 3}, paths);
  ASSERT_TRUE(order.has_value()) << diagnostics::located_errors_text(order.error());
  std::vector<std::string> got;
  for (const auto& e : order->elements) got.push_back(describe(e));
  const std::vector<std::string> want{
      "C", "C", "T", "K", "K", "K",
      "S",              // 6
      "R //f 6,10",     // 7: the later file's ephemeral state is known here
      "S",              // 8: a second persistent state replaces the first
      "R //g 8,-",      // 9: but not before it in its own file
      "S",              // 10
      "R //h 8,10",     // 11
      "M A/a2 6,10",    // 12: taken at f, newest first
      "M A/a1 6,10",    // 13
      "M B/b1 6,10",    // 14: taken at the end of the first file, oldest first
      "M B/b2 6,10",    // 15
      "M C/c1 8,10",    // 16: taken at h
  };
  EXPECT_EQ(got, want);
  EXPECT_EQ(order->elements[2].index, 0u);
  EXPECT_EQ(order->elements[5].index, 2u);
  // The third state block and the seventh routine written.
  EXPECT_EQ(order->elements[10].index, 2u);
  // C/c1 is at position 6 in paths, though seven routines come before it among the elements.
  EXPECT_EQ(order->elements[16].index, 6u);
  // One entry for each path, in the order of paths: A/a1 comes first there and is element 13, //f
  // comes third and is element 7.
  EXPECT_EQ(order->routines, (std::vector<std::uint64_t>{13, 12, 7, 14, 15, 9, 16, 11}));
  // Typedefs start after the 2 constants, classes after those and the 1 typedef: 2 + 1 = 3.
  EXPECT_EQ(order->typedef_base, 2u);
  EXPECT_EQ(order->class_base, 3u);
}

TEST(WalkElements, TopLevelStatementThatIsNoDefinition) {
  const auto outline = outline_of({"mirel M\nfunc f():\n    pass\n", "mirel M\n\nx = 5\n"});
  const auto order = walk_elements(outline, {}, {"//f"});
  ASSERT_FALSE(order.has_value());
  // Rows and columns in this text count from zero: x = 5 is on the third line of the second
  // source.
  EXPECT_EQ(diagnostics::located_errors_text(order.error()),
            "statement can't be used at the top level of the module at Location { row: 2, column: 0 }");
}

TEST(WalkElements, ModuleTablesGiveCountsAndIds) {
  CodegenModule m = create_module("M");
  constant_index(m.constants, CodegenConstant::u64(7));
  m.typedefs.push_back({"u64", {}});
  ASSERT_TRUE(add_class(m, "C").has_value());
  testing::function(m, "h");
  testing::function(m, "c1", {}, {}, "C");
  m.outline = outline_of({"mirel M\nclass C:\n    method c1(self):\n        pass\nfunc h():\n    pass\n"});
  const auto order = walk_module_elements(m);
  ASSERT_TRUE(order.has_value());
  ASSERT_EQ(order->elements.size(), 5u);
  // One constant, one typedef and one class fill elements 0 to 2. h was added to the module first
  // and c1 second, so they are functions 0 and 1 although the source declares c1 first.
  EXPECT_EQ(order->elements[3].function, FunctionId(0));
  EXPECT_EQ(order->elements[4].function, FunctionId(1));
  EXPECT_EQ(order->routines, (std::vector<std::uint64_t>{3, 4}));
}

}  // namespace
}  // namespace codegen
