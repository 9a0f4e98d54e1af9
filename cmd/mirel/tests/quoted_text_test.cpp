// The built mirel quoting text of a source that holds control characters:
// its log, with and without --debug, and labtest's log show each one
// escaped, while the line feeds of a message's own layout stay; the error
// object of --ast keeps JSON's escapes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmd/mirel/labtest/tests/log_records.h"
#include "cmd/mirel/tests/scratch.h"
#include "support/tests/run_program.h"

namespace mirel {
namespace {

using support::testing::Ran;
using ::testing::ElementsAre;
using ::testing::StartsWith;

// The first control character of the text that is not a line feed (DEL
// and C1 included), shown by its offset; empty when there is none.
std::string raw_control(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const bool c1 = c == 0xc2 && i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xe0) == 0x80;
    if ((c < 0x20 && c != '\n') || c == 0x7f || c1) return "byte " + std::to_string(c) + " at " + std::to_string(i);
  }
  return "";
}

class QuotedText : public ScratchFolder {
 protected:
  void SetUp() override {
    ScratchFolder::SetUp();
    ASSERT_EQ(mirel({"vusk", "init", "Hx"}).status, 0);
  }

  Ran mirel(const std::vector<std::string>& args) const {
    return support::testing::RunProgram(MIREL_BIN, args, root_, {.env = {{"LOG_FILTER", std::nullopt}}});
  }
};

const std::string kDeclared = "mirel Hx\n\n";
const std::string kEndpoint = "\nendpoint invokable F():\n    pass\n";

TEST_F(QuotedText, CompileLogsEscapeEveryControlCharacter) {
  struct Case {
    std::string source;
    std::string message;  // the one error record's message, or its start
    bool whole = true;    // the record is exactly the message
  };
  const std::vector<Case> cases = {
      // The number runs up to the first character that may follow one.
      {kDeclared + "const Z U64 = 1\x1b[31mRED" + std::string(1, '\0') + "x\n",
       "hx.mirel: invalid number: 1\\x1b at [3:15]"},
      {kDeclared + "const Z U64 = 1\x1bRED" + std::string(1, '\0') + "x\n",
       "hx.mirel: invalid number: 1\\x1bRED\\x00x at [3:15]"},
      {kDeclared + "const Z U64 = 1\x7f\xc2\x9b"
                   "a\n",
       "hx.mirel: invalid number: 1\\x7f\\u009ba at [3:15]"},
      // A string where a name belongs; a lone carriage return reads as a
      // line feed, and that is escaped too: the record keeps one line.
      {kDeclared + "const Z String = -\"a\x1b\rb\tc\"\n",
       "hx.mirel: invalid token: constant_string_a\\x1b\\nb\\tc at [3:1]"},
      {kDeclared + "state persistent:\n    m Map[\"k\x1b\"]U64\n",
       "hx.mirel: invalid key: constant_string_k\\x1b at [4:7]"},
      // An expression of a formatted string.
      {kDeclared + "endpoint invokable F():\n    var s String = f\"{1\x1bx}\"\n",
       "hx.mirel: invalid number: 1\\x1bx at [4:20]"},
      // Where no token starts: the grammar's two lines stay two.
      {kDeclared + "endpoint invokable F():\n    var x\x1b U64 = 1\n",
       "hx.mirel: Unrecognized token `Illegal` found at [4:10]:[4:11]\nExpected one of ", false},
      // Code generation quoting a string constant.
      {kDeclared + "const Z U64 = \"a\x1b\nb\x01\"\n" + kEndpoint,
       "hx.mirel: invalid type: constant Z declared as type u64, a\\x1b\\nb\\x01 is of type string at line 3 column 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    write("hx.mirel", c.source);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"compile"}, std::vector<std::string>{"compile", "--debug"}}) {
      const Ran ran = mirel(args);
      EXPECT_EQ(ran.status, 1);
      EXPECT_EQ(ran.out, "");
      EXPECT_EQ(raw_control(ran.err), "");
      const auto records = labtest::records_of(ran.err);
      ASSERT_EQ(records.size(), 1u) << ran.err;
      EXPECT_EQ(records[0].level + " " + records[0].target, "ERROR mirel");
      if (c.whole) {
        EXPECT_EQ(records[0].message, c.message);
      } else {
        EXPECT_THAT(records[0].message, StartsWith(c.message));
      }
    }
    const Ran ast = mirel({"compile", "--ast"});
    EXPECT_EQ(ast.status, 1);
    EXPECT_EQ(ast.err, "");
    EXPECT_EQ(raw_control(ast.out), "");
  }
}

// The error object keeps what JSON writes for the source's text, not the
// log's escapes; the control characters that JSON leaves alone are escaped
// the JSON way.
TEST_F(QuotedText, AstErrorObjectsStayJson) {
  write("hx.mirel", kDeclared + "const Z U64 = 1\x1bRED" + std::string(1, '\0') + "x\n");
  EXPECT_EQ(mirel({"compile", "--ast"}).out,
            "{\n\"errors\": [\"hx.mirel: invalid number: 1\\u001bRED\\u0000x at [3:15]\"]\n}\n");
  write("hx.mirel", kDeclared +
                        "const Z U64 = 1\x7f\xc2\x9b"
                        "a\n");
  EXPECT_EQ(mirel({"compile", "--ast"}).out,
            "{\n\"errors\": [\"hx.mirel: invalid number: 1\\u007f\\u009ba at [3:15]\"]\n}\n");
  write("hx.mirel", kDeclared + "const Z U64 = \"a\x1b\nb\"\n" + kEndpoint);
  EXPECT_EQ(mirel({"compile", "--ast"}).out,
            "{\"errors\": [\"hx.mirel: invalid type: constant Z declared as type u64, a\\u001b\", "
            "\"b is of type string at line 3 column 1\"]}\n\n");
}

// Labtest logs the parse and compile errors of the module it tests; no
// lab starts.
TEST_F(QuotedText, LabtestLogsEscapeThem) {
  const struct {
    std::string source;
    std::string message;
  } cases[] = {
      {kDeclared + "const Z U64 = 1\x1bRED" + std::string(1, '\0') + "x\n",
       "hx.mirel: invalid number: 1\\x1bRED\\x00x at [3:15]"},
      {kDeclared + "const Z U64 = \"a\x1b\n[2026-01-01T00:00:00Z INFO mirel] b\xc2\x9b\"\n" + kEndpoint,
       "hx.mirel: invalid type: constant Z declared as type u64, a\\x1b\\n[2026-01-01T00:00:00Z INFO mirel] "
       "b\\u009b is of type string at line 3 column 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    write("hx.mirel", c.source);
    const Ran ran = mirel({"labtest", "-l", "/nonexistent/vornel"});
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(raw_control(ran.out + ran.err), "");
    std::vector<std::string> records;
    for (const auto& r : labtest::records_of(ran.err)) records.push_back(r.level + " " + r.target + " " + r.message);
    EXPECT_THAT(records, ElementsAre("INFO mirel Testing module: Hx", "ERROR mirel " + c.message)) << ran.err;
  }
}

}  // namespace
}  // namespace mirel
