#include "cmd/mirel/labtest/test_comments.h"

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
  for (const auto& c : cases) EXPECT_EQ(comment_lines(c.source, comments()), c.want) << c.name;
}

TEST(CommentLines, ASourceThatDoesNotLexIsReadLineByLine) {
  // An invalid number stops the lexer: every line is matched as it stands,
  // inside the text too.
  EXPECT_THAT(comment_lines("x = 12ab\ns = \"a\n// < in\n\"\n\t// > out\r\n", comments()),
              ElementsAre("// < in", "// > out"));
}

}  // namespace
}  // namespace mirel::labtest
