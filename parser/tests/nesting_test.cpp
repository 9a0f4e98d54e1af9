// The parser refuses trees nested deeper than kMaxNestingDepth, so that
// destroying, copying and printing a parsed tree never runs out of stack.
#include <gtest/gtest.h>

#include <string>

#include <fmt/format.h>

#include "diagnostics/debug_text.h"
#include "parser/ast_json.h"
#include "parser/parse.h"
#include "parser/testing/deep_sources.h"
#include "parser/tests/parse_fixture.h"

namespace parser::testing {
namespace debug = diagnostics::debug;

namespace {

std::string too_deep(std::string_view nests) {
  return fmt::format("{} nested too deeply (more than {} levels) at ", nests, kMaxNestingDepth);
}

TEST(Nesting, EveryShapeParsesAtTheLimitAndFailsOneLevelPast) {
  for (const DeepShapeInfo& shape : kDeepShapes) {
    SCOPED_TRACE(shape.name);
    const ParsedFile file = parse_ok(deep_source(shape.shape, kMaxNestingDepth));
    // Every recursive walk of the deepest tree still runs: a copy, the debug
    // text and the JSON form.
    const ParsedFile copy = file;
    EXPECT_TRUE(copy == file);
    EXPECT_TRUE(debug::debug_text(file).starts_with("ParsedFile { module: \"m\", body: [Located {"));
    EXPECT_TRUE(serialize_parsed_file_json(file).dump().starts_with(R"({"module":"m","body":[)"));

    EXPECT_TRUE(parse_fail(deep_source(shape.shape, kMaxNestingDepth + 1)).starts_with(too_deep(shape.nests)));
  }
}

TEST(Nesting, TheErrorNamesWhereTheNodeThatPassesTheLimitStarts) {
  // The BinOp over the first 1001 terms of y = 1 + 1 + ...
  EXPECT_EQ(parse_fail(deep_source(DeepShape::Sum, kMaxNestingDepth + 1)), too_deep("expression") + "[2:5]");
  // !!!...x: the outermost "!" that passes, counted from the name.
  EXPECT_EQ(parse_fail(deep_source(DeepShape::Nots, kMaxNestingDepth + 5)), too_deep("expression") + "[2:5]");
  // The outer If of a too long else-if chain.
  EXPECT_EQ(parse_fail(deep_source(DeepShape::ElseIfs, kMaxNestingDepth + 1)), too_deep("statement") + "[2:1]");
}

TEST(Nesting, HostileInputsEndInTheErrorNotACrash) {
  const struct {
    DeepShape shape;
    std::size_t levels;
  } cases[] = {
      {DeepShape::Sum, 30'000},       // a 120 KB line
      {DeepShape::Nots, 200'000},     // right-recursive: the whole chain is on the parser's stack
      {DeepShape::Calls, 50'000},
      {DeepShape::Members, 200'000},
      {DeepShape::ElseIfs, 20'000},   // one action nests them all
      {DeepShape::ArrayTypes, 100'000},
  };
  for (const auto& c : cases) {
    const DeepShapeInfo& info = kDeepShapes[static_cast<std::size_t>(c.shape)];
    SCOPED_TRACE(info.name);
    EXPECT_TRUE(parse_fail(deep_source(c.shape, c.levels)).starts_with(too_deep(info.nests)));
  }
}

TEST(Nesting, ABlockNestsItsStatementsOneLevelDeeper) {
  // func f(): holding an else-if chain of `ifs` Ifs, each with a pass.
  const auto chain_in_function = [](std::size_t ifs) {
    return "mirel m\nfunc f():\n    if a: pass\n" + repeated("    else if a: pass\n", ifs - 1);
  };
  parse_ok(chain_in_function(kMaxNestingDepth - 2));
  EXPECT_EQ(parse_fail(chain_in_function(kMaxNestingDepth - 1)), too_deep("statement") + "[2:1]");
}

TEST(Nesting, EachKindOfNodeCountsApart) {
  // A statement inside the deepest else-if chain may hold the deepest type
  // and the deepest expression.
  std::string source = deep_source(DeepShape::ElseIfs, kMaxNestingDepth - 1);
  source += fmt::format("else if a:\n    var x {}U64 = 1{}\n", repeated("[]", kMaxNestingDepth - 1),
                        repeated(" + 1", kMaxNestingDepth - 1));
  const ParsedFile file = parse_ok(source);
  ASSERT_EQ(file.body.size(), 1u);
}

}  // namespace
}  // namespace parser::testing
