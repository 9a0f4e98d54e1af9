#include "cmd/mirel/project/header.h"

#include <gtest/gtest.h>

namespace mirel {
namespace {

TEST(Header, NamesTheModule) {
  struct Case {
    const char* text;
    const char* module;
    bool want;
  };
  const Case cases[] = {
      {"mirel Ledger", "Ledger", true},
      {"// notes\n\nmirel   Ledger // main", "Ledger", true},  // after other lines, then a comment
      {"mirel\n\tLedger", "Ledger", true},                     // white space across lines
      {"mirel\u00A0Ledger", "Ledger", true},                   // a no-break space is white space
      {"mirel\u3000Ledger\n", "Ledger", true},
      {"mirel Ledger\r\n", "Ledger", true},
      // A line begins after each of the lexer's line ends.
      {"// notes\rmirel Ledger\r", "Ledger", true},
      {"// notes\r\nmirel Ledger\r\n", "Ledger", true},
      {"// notes\r\rmirel Ledger", "Ledger", true},
      {"mirel Other\rmirel Ledger", "Ledger", true},
      {"mirel\r\r\tLedger", "Ledger", true},
      {"// notes\r  mirel Ledger", "Ledger", false},
      {"// mirel\rLedger", "Ledger", false},
      {"mirel Ledger", "Ledg", false},
      {"  mirel Ledger", "Ledger", false},  // indented
      {"// mirel Ledger", "Ledger", false},
      {"mirelLedger", "Ledger", false},
      {"mirel Ledgers", "Ledger", false},
      {"mirel Ledgerä", "Ledger", false},       // a letter beyond ASCII
      {"mirel Ledger_2", "Ledger", false},      // connector punctuation is a word character
      {"mirel Ledger\u0301", "Ledger", false},  // so is a mark
      {"mirel Ledger٣", "Ledger", false},       // and any decimal digit
      {"mirel Ledger\u200B", "Ledger", true},   // a format character is not
      {"mirel \u00A0 Ledger", "Ledger", true},
      {"mirel Other\nmirel Ledger", "Ledger", true},
      {"mirel Ledger", "L.dger", false},  // literal, not a pattern
      {"mirel L.dger", "L.dger", true},
      {"mirel Ledger", ".*", false},
      {"mirel (", "(", false},  // "(" then the end: both non-word, no boundary
      {"mirel (x", "(", true},
      {"mirel [a", "[a", true},
      {"mirel Ledger", "(", false},
      {"mirel  Ledger", " Ledger", true},  // the name may take some of the white space
      {"mirel Ledger", "", true},
      {"mirel ;", "", false},
      {"", "Ledger", false},
  };
  for (const Case& c : cases) EXPECT_EQ(header_names(c.text, c.module), c.want) << c.text << " / " << c.module;
}

TEST(Header, FirstHeaderRest) {
  struct Case {
    const char* text;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"// x\nmirel Ledger // main\n", "Ledger // main"},
      {"mirel Ledger;\n", "Ledger"},
      {"mirel Ledger\r\n", "Ledger"},
      // A header line ends at a carriage return alone, too.
      {"mirel Cr\r\r// < invoke TEST.One()\r// > r: 1\r", "Cr"},
      {"// x\rmirel Ledger // main\rmore", "Ledger // main"},
      {"mirel ;\rmirel Two\rmore", "Two"},
      {"mirel ;\r\nmirel Two\r\nmore", "Two"},
      {"mirel\r\rLedger;\rmore", "Ledger"},
      {"mirel ;\nmirel Two\n", "Two"},
      {"mirel\n\nLedger", "Ledger"},
      {"mirel Ledger", "Ledger"},
      {"mirel   Ledger  \n", "Ledger"},
      {"mirel ä;", "ä"},
      {"  mirel Ledger\n", std::nullopt},
      {"mirelLedger\n", std::nullopt},
      {"mirel \n", std::nullopt},
      {"no header\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(first_header_rest(c.text), c.want) << c.text;
}

// A line of a megabyte after "mirel" is read once, not once per character
// in it: these would not finish if it were.
TEST(Header, LongLinesAreScannedOnce) {
  const std::size_t n = 1 << 20;
  const std::string spaces(n, ' ');
  const std::string words(n, 'a');
  std::string marks;
  for (std::size_t i = 0; i < n / 2; ++i) marks += " ;";

  EXPECT_TRUE(header_names("mirel" + spaces + "Ledger", "Ledger"));
  EXPECT_TRUE(header_names("mirel" + spaces + "Ledger", "   Ledger"));
  EXPECT_FALSE(header_names("mirel" + spaces + "Ledgers", "Ledger"));
  EXPECT_FALSE(header_names("mirel" + spaces, "Ledger"));
  EXPECT_TRUE(header_names("mirel " + words, words));
  EXPECT_FALSE(header_names("mirel " + words, "a"));

  EXPECT_EQ(first_header_rest("mirel" + spaces + "Ledger"), "Ledger");
  EXPECT_EQ(first_header_rest("mirel" + spaces + ";\nmirel Two"), "Two");
  EXPECT_EQ(first_header_rest("mirel" + spaces + "\n" + spaces + "Two"), "Two");
  EXPECT_EQ(first_header_rest("mirel " + words + ";"), words);
  EXPECT_EQ(first_header_rest("mirel" + marks + "\nmirel Two"), "Two");
  EXPECT_EQ(first_header_rest("mirel" + marks + "x" + marks), marks.substr(1) + "x");

  // Many header lines, each ended by a carriage return alone.
  std::string lines;
  for (std::size_t i = 0; i < n / 8; ++i) lines += "mirel ;\r";
  EXPECT_EQ(first_header_rest(lines + "mirel Two"), "Two");
  EXPECT_TRUE(header_names(lines + "mirel Two", "Two"));
  EXPECT_FALSE(header_names(lines, "Two"));
}

}  // namespace
}  // namespace mirel
