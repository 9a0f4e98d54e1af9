#include "cmd/mirel/labtest/test_comments.h"

#include <optional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace mirel::labtest {
namespace {

using ::testing::ElementsAre;

// Any comment line, as the pattern that labtest uses for either marker.
const LinePatterns& comments() {
  static const LinePatterns patterns({"^" + white_space_run() + "//"});
  return patterns;
}

std::vector<std::string> texts(const std::vector<CommentLine>& lines) {
  std::vector<std::string> out;
  for (const CommentLine& line : lines) out.push_back(line.text);
  return out;
}

TEST(CommentLines, ALineInsideATextIsNoComment) {
  const struct {
    std::string_view name, source;
    std::vector<std::string> want;
  } cases[] = {
      {"a text over lines",
       "const HELP String = \"usage:\n// < invoke TEST.One()\n  // > x: 1\n\"\n// < after\n",
       {"// < after"}},
      {"a formatted text over lines", "  yield s f\"{n}\n// < in\n\" // < after code\n// > after\n", {"// > after"}},
      {"a text that closes on the line of a comment-like run", "x = \"a\n\" // < no\n// < yes\n", {"// < yes"}},
      // The quote of a comment, and a "//" inside a text, change nothing.
      {"a quote in a comment",
       "// > s: say \"hi\n// < next\nx = \"//\"\n// > last\n",
       {"// > s: say \"hi", "// < next", "// > last"}},
      {"a text holding // before a text over lines", "a = \"http://x\" + \"y\n// < in\n\"\n// < out\n", {"// < out"}},
      {"a text never closed runs to the end", "// < a\nx = \"abc\n// < b\n// > c", {"// < a"}},
      // Line ends are the lexer's: a carriage return alone ends a line.
      {"line ends of every kind", "// < a\r\nx = \"\r// < in\r\"\r// > b\r\n", {"// < a", "// > b"}},
  };
  for (const auto& c : cases) EXPECT_EQ(texts(comment_lines(c.source, comments())), c.want) << c.name;
}

TEST(CommentLines, ASourceThatDoesNotLexIsReadLineByLine) {
  // An invalid number stops the lexer: every line is matched as it stands,
  // inside the text too.
  EXPECT_THAT(comment_lines("x = 12ab\ns = \"a\n// < in\n\"\n\t// > out\r\n", comments()),
              ElementsAre(CommentLine{2, "// < in"}, CommentLine{4, "// > out"}));
}

// Rows are counted from 0 as the lexer counts lines, whether the source
// lexes or not, lines inside a text included.
TEST(CommentLines, RowsAreTheLexersLines) {
  const struct {
    std::string_view name, source;
    std::vector<CommentLine> want;
  } cases[] = {
      {"line ends of every kind",
       "// < a\r\nx = \"\r// < in\r\"\r\n// > b\n\r\n\r// > c",
       {{0, "// < a"}, {4, "// > b"}, {7, "// > c"}}},
      {"blank lines", "\n\n// < a\n\n", {{2, "// < a"}}},
      // Split at line feeds alone, but a carriage return still ends a row,
      // also one in front of the comment.
      {"a source that does not lex", "x = 12ab\r// < a\r\n\r\r// > b\n// < c", {{4, "// > b"}, {5, "// < c"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(comment_lines(c.source, comments()), c.want) << c.name;
}

TEST(FirstUnpaired, TheFirstCommentWithoutItsPartner) {
  const auto at = [](std::size_t row, std::string text) { return CommentLine{row, std::move(text)}; };
  const struct {
    std::string_view name;
    std::vector<SourceTestComments> sources;
    std::optional<std::string> want;
  } cases[] = {
      {"all paired", {{"a.mirel", {at(1, "// < A"), at(3, "// < B")}, {at(2, "// >"), at(4, "// > r: 1")}}}, {}},
      {"an expectation before its invocation",
       {{"a.mirel", {at(2, "// < A")}, {at(1, "// >")}}},
       "a.mirel:2: // > has no // <"},
      {"an invocation followed by another",
       {{"a.mirel", {at(1, "// < A"), at(2, "// < B")}, {at(3, "// >")}}},
       "a.mirel:2: // < A has no // >"},
      {"an invocation at the end",
       {{"a.mirel", {at(1, "// < A"), at(3, "// < B")}, {at(2, "// >")}}},
       "a.mirel:4: // < B has no // >"},
      {"a pair across files, then one short",
       {{"a.mirel", {at(1, "// < A")}, {}}, {"b.mirel", {at(3, "// < B")}, {at(1, "// >"), at(2, "// >")}}},
       "b.mirel:3: // > has no // <"},
      {"an invocation whose file ends",
       {{"a.mirel", {at(1, "// < A")}, {}}, {"b.mirel", {at(1, "// < B")}, {at(2, "// >")}}},
       "a.mirel:2: // < A has no // >"},
      {"control characters shown", {{"a\x1b.mirel", {at(0, "// <\tA")}, {}}}, "a\\x1b.mirel:1: // <\\tA has no // >"},
  };
  for (const auto& c : cases) EXPECT_EQ(first_unpaired(c.sources), c.want) << c.name;
}

}  // namespace
}  // namespace mirel::labtest
