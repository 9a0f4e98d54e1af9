#include "cmd/mirel/labtest/lines.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace mirel::labtest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(TrimWhiteSpace, TrimsUnicodeWhiteSpaceOnly) {
  EXPECT_EQ(trim_white_space(" \t a b \r"), "a b");
  EXPECT_EQ(trim_white_space("\u00a0\u3000x\u2028\u0085"), "x");
  EXPECT_EQ(trim_white_space("\u200bx"), "\u200bx");  // zero width space is no White_Space
  EXPECT_EQ(trim_white_space(" \r\n "), "");
  EXPECT_EQ(trim_white_space("\xff "), "\xff");
}

TEST(MarkedLines, KeepsTrimmedLinesThatAPatternMatches) {
  EXPECT_THAT(marked_lines("  // < a\n//<b\r\nint x // < c\n", {"^\\s*//\\s*<"}), ElementsAre("// < a", "//<b"));
  // Unicode blanks lead a comment too; any of several patterns will do.
  EXPECT_THAT(marked_lines("\u00a0// > x\n// < y\nz", {"^//\\s*>", "^//\\s*<"}), ElementsAre("// > x", "// < y"));
  EXPECT_THAT(marked_lines("", {"^x"}), IsEmpty());
}

TEST(MarkedLines, LabMarkersMatchLiterallyAnywhereInALine) {
  const std::string output =
      ">>  invoke TEST.Ping()\n"
      "Execution Complete! [5 FUEL]\n"
      "Execution Outputs ||| k: 1 \n"
      "note: Execution Failed! [1 FUEL] inside\n"
      "Error Data: 0x0601\r\n"
      "Execution Complete![5 FUEL]\n"  // no blank after the marker
      "Execution Outputs |||k: 1\n"    // likewise
      "Error Data: 0X06\n";            // upper-case X
  EXPECT_THAT(marked_lines(output, {literal_pattern(kCompleteMarker)}), ElementsAre("Execution Complete! [5 FUEL]"));
  EXPECT_THAT(marked_lines(output, {literal_pattern(kFailedMarker)}),
              ElementsAre("note: Execution Failed! [1 FUEL] inside"));
  EXPECT_THAT(marked_lines(output, {literal_pattern(kOutputsMarker)}), ElementsAre("Execution Outputs ||| k: 1"));
  EXPECT_THAT(marked_lines(output, {literal_pattern(kErrorDataMarker)}), ElementsAre("Error Data: 0x0601"));
}

TEST(CleanTestLine, RemovesLeadingMarkersOnly) {
  const struct {
    std::string_view line, want;
  } cases[] = {
      {"\t//>   Execution Outputs ||| k: v", "k: v"},
      {"  // <invoke TEST.A()", "invoke TEST.A()"},
      {"// <  invoke TEST.A()", "invoke TEST.A()"},
      {"Error Data: 0x 0e2f", "0e2f"},
      {"Execution Outputs ||| a: 1 b: 2 ", "a: 1 b: 2 "},
      {"// > !Err::low", "!Err::low"},
      {"\u00a0//\u3000>\u2003x", "x"},
      // Markers that do not lead the text, or are not written exactly.
      {"x // < y", "x // < y"},
      {"// x", "// x"},
      {"Execution Outputs |||k", "Execution Outputs |||k"},
      {"Execution  Outputs ||| k", "Execution  Outputs ||| k"},
      {"k: 1 Execution Outputs ||| ", "k: 1 Execution Outputs ||| "},
      // One replacement of each kind, in order: the second marker is kept.
      {"// < // < x", "// < x"},
      {"Execution Outputs ||| Execution Outputs ||| x", "Execution Outputs ||| x"},
      // The error data marker goes after the outputs marker.
      {"Execution Outputs ||| Error Data: 0xab", "ab"},
      {"Error Data: 0xExecution Outputs ||| ab", "Execution Outputs ||| ab"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(clean_test_line(c.line), c.want) << c.line;
}

}  // namespace
}  // namespace mirel::labtest
