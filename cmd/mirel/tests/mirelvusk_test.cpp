// Reading the project file: equal readings, refusals with their exact
// messages, the order in which faults are found, and where they are placed.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <utility>

#include "cmd/mirel/cmds/vusk_init.h"
#include "cmd/mirel/project/mirelvusk.h"
#include "cmd/mirel/tests/scratch.h"

namespace mirel {
namespace {

using manifest::BinFormat;
using manifest::ManifestFormat;

// The base text that with() edits. The given name stands in it twice: as it is for the module
// name, and in lower case, "ledger_2", for the output, as kTarget shows.
const std::string kTemplate = mirelvusk_template("Ledger_2");

// The template with pieces of text replaced, each at its first occurrence.
std::string with(std::initializer_list<std::pair<std::string_view, std::string_view>> edits) {
  // Edits run in the order given, each on the text left by those before it, so a later one can
  // also match what an earlier one put in. A pattern that is not found fails the running test and
  // leaves the text as it was; without that check a case with an outdated pattern would quietly
  // test the plain template.
  std::string text = kTemplate;
  for (const auto& [from, to] : edits) {
    // The first match matters where a key repeats: format stands under both [target.xaro] and
    // [target.volm], so the cases name the old value too, "YAML" or "BIN", to reach the right one.
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
  }
  return text;
}
std::string with(std::string_view from, std::string_view to) { return with({{from, to}}); }

// The template's three sections, cut apart so that cases can rebuild them.
const std::string kMirel = "[mirel]\nversion = \"0.3.4\"\n";
// Each piece ends in a newline, so the pieces can be joined in another order or behind a line of
// root keys. Joined with a blank line between them they must give the template exactly, which the
// first test checks.
const std::string kModule =
    "[module]\nname = \"Ledger_2\"\nversion = \"0.0.1\"\nlicense = \"\"\nrepository = \"\"\nauthors = \"\"\n";
// The target's three tables stay together, because the cases that give target as an array replace
// them all at once.
const std::string kTarget =
    "[target]\nos = \"XARO\"\narch = \"VOLM\"\n\n[target.xaro]\nformat = \"YAML\"\noutput = \"ledger_2\"\n\n"
    "[target.volm]\nformat = \"BIN\"\n";

// Filled by position: the module's five texts are name, version, license, repository and authors,
// and the target has os, arch, xaro and volm. A test that expects something else copies this
// record and changes the fields its text changes.
MirelVusk templateRecord() {
  return MirelVusk{{"0.3.4"},
                   {"Ledger_2", "0.0.1", "", "", ""},
                   {"XARO", "VOLM", {ManifestFormat::YAML, "ledger_2"}, {BinFormat::BIN}}};
}

// The message after the placement block: the last line.
std::string lastLine(const std::string& text) { return text.substr(text.rfind('\n') + 1); }

TEST(ParseMirelvusk, TheTemplateReadsBack) {
  // Asserted before parsing, since cases in the other tests join these pieces and expect
  // templateRecord(): a changed template shows up here as a plain difference in text.
  ASSERT_EQ(kTemplate, kMirel + "\n" + kModule + "\n" + kTarget);
  auto parsed = parse_mirelvusk(kTemplate);
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ(*parsed, templateRecord());
}

// Different spellings must give the same record. A text that fails to parse is reported and
// skipped, so the other cases still run and an empty result is not dereferenced.
TEST(ParseMirelvusk, EqualReadings) {
  struct Case {
    std::string text;
    MirelVusk want;
  };
  MirelVusk json = templateRecord();
  json.target.xaro = {ManifestFormat::JSON, "out"};
  json.target.volm.format = BinFormat::HEX;
  // The name ends in an underscore because asm is a C++ keyword.
  MirelVusk asm_ = templateRecord();
  asm_.target.volm.format = BinFormat::ASM;
  MirelVusk plainModule = templateRecord();
  plainModule.module = {"T", "1", "", "", ""};
  MirelVusk emptyName = templateRecord();
  emptyName.module.name = "";
  MirelVusk zuna = templateRecord();
  zuna.target.xaro.format = ManifestFormat::ZUNA;

  // A root key has to stand before the first header, as in TOML a key after [mirel] belongs to
  // that table; hence target and module lead their texts. Arrays fill a record in field order, and
  // volm = ["BIN", "x"] shows that an extra element is dropped. A variant may be a string, or a
  // table whose single key is its name and whose value is an empty table. Unknown keys and tables
  // are passed over, and case counts: Name = 1 does not disturb name.
  const Case cases[] = {
      {"target = [\"XARO\", \"VOLM\", [\"JSON\", \"out\"], [\"HEX\"]]\n" + kMirel + kModule, json},
      {"module = [\"T\", \"1\", \"\", \"\", \"\"]\n" + kMirel + kTarget, plainModule},
      {with("format = \"BIN\"", "format = { ASM = {} }"), asm_},
      {with("format = \"BIN\"", "[target.volm.format]\nASM = {}"), asm_},
      {with("format = \"BIN\"", "[target.volm.format.ASM]"), asm_},
      {with("format = \"BIN\"", "format = 'ASM'"), asm_},
      {with("format = \"YAML\"", "format = \"\"\"ZUNA\"\"\""), zuna},
      {with({{"[target.volm]\nformat = \"BIN\"", ""}, {"arch = \"VOLM\"", "arch = \"VOLM\"\nvolm = [\"BIN\", \"x\"]"}}),
       templateRecord()},
      {with("authors = \"\"", "authors = \"\"\ndescription = [1, { a = 2 }]"), templateRecord()},
      {with("arch = \"VOLM\"", "arch = \"VOLM\"\ncpu = \"x86\""), templateRecord()},
      {kTemplate + "\n[tool.x]\nkey = 2020-01-01\n[[more]]\n", templateRecord()},
      {with("name = \"Ledger_2\"", "name = \"\""), emptyName},
      {with("name = \"Ledger_2\"", "Name = 1\nname = \"Ledger_2\""), templateRecord()},
      // Dotted keys and inline tables are tables too.
      {"mirel.version = \"0.3.4\"\nmodule = { name = \"Ledger_2\", version = \"0.0.1\", license = \"\", "
       "repository = \"\", authors = \"\" }\n" +
           kTarget,
       templateRecord()},
      // [target] only implied by its sub-tables, then given after them.
      {kMirel + kModule +
           "[target.xaro]\nformat = \"YAML\"\noutput = \"ledger_2\"\n[target.volm]\nformat = \"BIN\"\n"
           "[target]\nos = \"XARO\"\narch = \"VOLM\"\n",
       templateRecord()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = parse_mirelvusk(c.text);
    if (!parsed) {
      ADD_FAILURE() << parsed.error();
      continue;
    }
    EXPECT_EQ(*parsed, c.want);
  }
}

TEST(ParseMirelvusk, Refusals) {
  struct Case {
    std::string text;
    std::string message;
  };
  const std::string noLicense = with("license = \"\"\n", "");
  // Values are shown as read, not as written: 0x10 comes out as 16. Dates and times count as maps
  // where a text or a record is expected, so mirel = 2020-01-01T00:00:00Z is taken for a table
  // without version. In a variant's table the name is checked before the value: { JSN = 1 }
  // reports the unknown name, not the integer.
  const Case cases[] = {
      // Texts take strings only; the kind found is named with its value.
      {with("version = \"0.3.4\"", "version = 2"), "invalid type: integer `2`, expected a string"},
      {with("license = \"\"", "license = true"), "invalid type: boolean `true`, expected a string"},
      {with("license = \"\"", "license = 1.5"), "invalid type: floating point `1.5`, expected a string"},
      {with("license = \"\"", "license = 0x10"), "invalid type: integer `16`, expected a string"},
      {with("authors = \"\"", "authors = [\"a\", \"b\"]"), "invalid type: sequence, expected a string"},
      {with("authors = \"\"", "authors = { a = \"b\" }"), "invalid type: map, expected a string"},
      {with("authors = \"\"", "authors = 2020-01-01T00:00:00Z"), "invalid type: map, expected a string"},
      {with("authors = \"\"", "authors = 07:32:00"), "invalid type: map, expected a string"},
      {with("os = \"XARO\"", "os = 5"), "invalid type: integer `5`, expected a string"},
      // Records take tables or arrays.
      {"target = \"x\\\"y\"\n" + kMirel + kModule, "invalid type: string \"x\\\"y\", expected struct MirelvuskTarget"},
      {"module = \"a\\\\b\\t\\u0001\\u007f\\u00e9\"\n" + kMirel + kTarget,
       "invalid type: string \"a\\\\b\\t\\u0001\\u007fé\", expected struct MirelvuskModule"},
      {with("[target.xaro]\nformat = \"YAML\"\noutput = \"ledger_2\"", "xaro = true"),
       "invalid type: boolean `true`, expected struct MirelvuskTargetXaro"},
      {with("[target.xaro]\nformat = \"YAML\"\noutput = \"ledger_2\"", "xaro = []"),
       "invalid length 0, expected struct MirelvuskTargetXaro with 2 elements"},
      {with({{"[target.volm]\nformat = \"BIN\"", ""}, {"arch = \"VOLM\"", "arch = \"VOLM\"\nvolm = []"}}),
       "invalid length 0, expected struct MirelvuskTargetVolm with 1 element"},
      {"mirel = []\n" + kModule + kTarget, "invalid length 0, expected struct MirelvuskMirel with 1 element"},
      {"module = [\"Token\"]\n" + kMirel + kTarget, "invalid length 1, expected struct MirelvuskModule with 5 elements"},
      {"target = [\"XARO\", \"VOLM\", [\"JSON\", 1], [\"HEX\"]]\n" + kMirel + kModule,
       "invalid type: integer `1`, expected a string"},
      {"mirel = 2020-01-01T00:00:00Z\n" + kModule + kTarget, "missing field `version`"},
      // Missing keys, the first in field order.
      {noLicense, "missing field `license`"},
      {with({{"license = \"\"\n", ""}, {"authors = \"\"\n", ""}}), "missing field `license`"},
      {with("name = \"Ledger_2\"", "Name = \"Ledger_2\""), "missing field `name`"},
      {with("[target.volm]\nformat = \"BIN\"", ""), "missing field `volm`"},
      {with("format = \"YAML\"\noutput = \"ledger_2\"", "x = 1"), "missing field `format`"},
      {kMirel + kModule, "missing field `target`"},
      {"", "missing field `mirel`"},
      // The two enumerations.
      {with("format = \"BIN\"", "format = \"asm\""), "unknown variant `asm`, expected one of `BIN`, `ASM`, `HEX`"},
      {with("format = \"YAML\"", "format = \" JSON\""),
       "unknown variant ` JSON`, expected one of `YAML`, `JSON`, `ZUNA`"},
      {with("format = \"YAML\"", "format = { JSN = {} }"),
       "unknown variant `JSN`, expected one of `YAML`, `JSON`, `ZUNA`"},
      {with("format = \"YAML\"", "format = { JSN = 1 }"),
       "unknown variant `JSN`, expected one of `YAML`, `JSON`, `ZUNA`"},
      {with("format = \"BIN\"", "format = true"), "wanted string or table"},
      {with("format = \"BIN\"", "format = [\"BIN\"]"), "wanted string or table"},
      {with("format = \"BIN\"", "format = 1979-05-27"), "wanted string or table"},
      {with("format = \"BIN\"", "[[target.volm.format]]"), "wanted string or table"},
      {with("format = \"BIN\"", "format = {}"), "wanted exactly 1 element, found 0 elements"},
      {with("format = \"BIN\"", "format = { BIN = {}, HEX = {} }"), "wanted exactly 1 element, more than 1 element"},
      {with("format = \"BIN\"", "format = { BIN = \"x\" }"), "expected table, found string"},
      {with("format = \"BIN\"", "format = { BIN = 1 }"), "expected table, found integer"},
      {with("format = \"BIN\"", "format = { BIN = 1.0 }"), "expected table, found float"},
      {with("format = \"BIN\"", "format = { BIN = false }"), "expected table, found boolean"},
      {with("format = \"BIN\"", "format = { BIN = 2020-01-01 }"), "expected table, found datetime"},
      {with("format = \"BIN\"", "format = { BIN = [] }"), "expected table, found array"},
      {with("format = \"BIN\"", "format = { BIN = [{}] }"), "expected table, found array"},
      {with("format = \"BIN\"", "[[target.volm.format.BIN]]"), "expected table, found array of tables"},
      {with("format = \"BIN\"", "format = { BIN = { x = 1 } }"), "expected empty table"},
      // Order: a fault in a present value comes before a missing key, and
      // the first fault in document order wins.
      {with({{"name = \"Ledger_2\"", "name = 5"}, {"authors = \"\"\n", ""}}),
       "invalid type: integer `5`, expected a string"},
      {with({{"os = \"XARO\"\n", ""}, {"format = \"YAML\"", "format = 1"}}), "wanted string or table"},
      {with({{"version = \"0.3.4\"", "version = 1"}, {"format = \"BIN\"", "format = 1"}}),
       "invalid type: integer `1`, expected a string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = parse_mirelvusk(c.text);
    // A text that parses ends the test here, as there would be no error to read below.
    ASSERT_FALSE(parsed);
    // An error without a placement block works too: rfind then gives npos, npos + 1 wraps to 0,
    // and the whole text comes back, as for the empty file's message about the missing mirel.
    EXPECT_EQ(lastLine(parsed.error()), c.message);
  }
}

// A block is the position, the source line and a line of carets, followed by the message. Lines
// and columns count from 1: in version = 2 ten characters come before the value, so it is at
// column 11, with ten spaces before its caret.
TEST(ParseMirelvusk, PlacementBlocks) {
  struct Case {
    std::string text;
    std::string report;
  };
  // Columns count characters, not bytes, so é with its quotes gets three carets, and a leading tab
  // is repeated in the caret line to keep them aligned. A value over several lines is marked to
  // the end of its first line: three carets for "[1,". A raw control character is shown as \x1b
  // and gets four carets, one for each character shown. A fault without a place names the path of
  // its table instead, such as "in target", and at the root nothing.
  const Case cases[] = {
      // A value: the caret under it.
      {with("version = \"0.3.4\"", "version = 2"),
       "line 2, column 11:\nversion = 2\n          ^\ninvalid type: integer `2`, expected a string"},
      {with("license = \"\"", "license = [1,\n  2]"),
       "line 7, column 11:\nlicense = [1,\n          ^^^\ninvalid type: sequence, expected a string"},
      {with("format = \"YAML\"", "\tformat = \"é\" # x"),
       "line 16, column 11:\n\tformat = \"é\" # x\n\t         ^^^\n"
       "unknown variant `é`, expected one of `YAML`, `JSON`, `ZUNA`"},
      // Control characters, of the value and of the line: escaped, the
      // carets under the escapes.
      {with("format = \"YAML\"", "format = \"YA\\u001bML\""),
       "line 16, column 10:\nformat = \"YA\\u001bML\"\n         ^^^^^^^^^^^^\n"
       "unknown variant `YA\\x1bML`, expected one of `YAML`, `JSON`, `ZUNA`"},
      {with("format = \"YAML\"", "format = \"YA\x1bML\""),
       "line 16, column 13:\nformat = \"YA\\x1bML\"\n            ^^^^\n"
       "Error while parsing string: unescaped control characters other than TAB (U+0009) are explicitly prohibited"},
      // A missing key: under its table's header, or the inline table.
      {with("license = \"\"\n", ""), "line 4, column 1:\n[module]\n^^^^^^^^\nmissing field `license`"},
      {with("format = \"BIN\"", "format = { }"),
       "line 20, column 10:\nformat = { }\n         ^^^\nwanted exactly 1 element, found 0 elements"},
      {with("format = \"BIN\"", "format = { BIN = 2 }"),
       "line 20, column 18:\nformat = { BIN = 2 }\n                 ^\nexpected table, found integer"},
      {with("format = \"BIN\"", "format = { HXE = {} }"),
       "line 20, column 12:\nformat = { HXE = {} }\n           ^^^\n"
       "unknown variant `HXE`, expected one of `BIN`, `ASM`, `HEX`"},
      // No place: the root, and tables only implied by deeper headers.
      {"", "missing field `mirel`"},
      {kMirel + kModule + "[target.xaro]\nformat = \"YAML\"\noutput = \"x\"\n[target.volm]\nformat = \"BIN\"\n",
       "missing field `os` in target"},
      {with("format = \"BIN\"", "[target.volm.format.BIN.x]"), "expected empty table in target.volm.format.BIN"},
      {with("format = \"BIN\"", "[target.volm.format.ASM]\n[target.volm.format.BIN]"),
       "wanted exactly 1 element, more than 1 element in target.volm.format"},
      {with("authors = \"\"", "authors.x = 1"),
       "line 9, column 1:\nauthors.x = 1\n^^^^^^^\ninvalid type: map, expected a string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = parse_mirelvusk(c.text);
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error(), c.report);
  }
}

TEST(ParseMirelvusk, SyntaxErrorsAndRepeatsArePlacedToo) {
  // In turn: a table given twice, a key given twice, and a key without a value.
  for (const std::string& text : {kTemplate + "[module]\n", with("license = \"\"", "license = \"\"\nlicense = \"\""),
                                  with("license = \"\"", "license = ")}) {
    SCOPED_TRACE(text);
    auto parsed = parse_mirelvusk(text);
    ASSERT_FALSE(parsed);
    // Searching backwards from position 0 can match only at the very start, so this tests for the
    // prefix.
    EXPECT_EQ(parsed.error().rfind("line ", 0), 0u) << parsed.error();
    // Three newlines make four lines: position, source, carets and message. The wording is left
    // open, but a message of more than one line would break this count.
    EXPECT_EQ(std::count(parsed.error().begin(), parsed.error().end(), '\n'), 3) << parsed.error();
  }
}

// The cases write and read by relative paths, so both must resolve against the same folder; root_
// + "/proj" names the same place as "proj".
class ReadMirelvusk : public CurrentScratchFolder {};

TEST_F(ReadMirelvusk, FindsTheFileByTheProjectPath) {
  mkdir("proj");
  // The two files differ in text so that a case shows which one was read. Neither text is a valid
  // project file, as reading does not parse.
  write("mirel.vusk", "here");
  write("proj/mirel.vusk", "in proj");
  struct Case {
    std::string path;
    std::string text;
    std::string folder;
  };
  // The file name is taken off the end of the path as text, not as a path component, and as often
  // as it stands there: projmirel.vusk leaves proj, and proj/mirel.vuskmirel.vusk leaves proj/.
  // The rest is the folder, returned as spelled, with its slash if it had one. An empty path
  // becomes ".", while mirel.vusk alone leaves an empty folder and still reads the file in the
  // current one.
  const Case cases[] = {
      {"", "here", "."},
      {"mirel.vusk", "here", ""},
      {"proj", "in proj", "proj"},
      {"proj/", "in proj", "proj/"},
      {"proj/mirel.vusk", "in proj", "proj/"},
      {"projmirel.vusk", "in proj", "proj"},
      {"proj/mirel.vuskmirel.vusk", "in proj", "proj/"},
      {root_ + "/proj", "in proj", root_ + "/proj"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto read = read_mirelvusk(c.path);
    ASSERT_TRUE(read) << read.error().Message();
    EXPECT_EQ(read->text, c.text);
    EXPECT_EQ(read->folder, c.folder);
  }
}

TEST_F(ReadMirelvusk, Failures) {
  // A folder whose name looks like a file. Only the ending mirel.vusk is special, so the project
  // file is looked for inside this folder, where there is none.
  mkdir("proj/other.toml");
  // Here a folder sits where the project file should be, so the path exists but is refused.
  mkdir("dir/mirel.vusk");
  // The byte 0xff occurs in no valid UTF-8 text, so the read itself fails, before any parsing.
  write("proj/mirel.vusk", "version = \"\xff\"\n");
  // This test writes no mirel.vusk at the top level, which is why the empty path fails. MIREL.VUSK
  // is not the ending that is taken off, so it counts as the name of a folder, and there is none.
  const std::pair<std::string, std::string> cases[] = {
      {"proj/other.toml", "No such file or directory"},
      {"MIREL.VUSK", "No such file or directory"},
      {"", "No such file or directory"},
      {"dir", "dir/mirel.vusk is not a regular file"},
      {"proj", "file is not valid UTF-8"},
  };
  for (const auto& [path, message] : cases) {
    SCOPED_TRACE(path);
    auto read = read_mirelvusk(path);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().Message(), message);
  }
}

}  // namespace
}  // namespace mirel
