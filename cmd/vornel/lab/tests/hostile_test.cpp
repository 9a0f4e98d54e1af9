// Hostile input given to the lab: each ends in an error line and the
// session goes on, never in a crash.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <regex>

#include "cmd/vornel/lab/tests/program.h"
#include "engineio/json.h"

namespace vornel::lab::testing {
namespace {

using ::testing::HasSubstr;

// Hostile inputs run the lab within 1 GiB of address space, except under
// AddressSanitizer, which reserves far more than that for itself.
#if defined(__SANITIZE_ADDRESS__)
constexpr rlim_t kLabMemory = RLIM_INFINITY;
#else
constexpr rlim_t kLabMemory = rlim_t(1) << 30;
#endif

const std::string kTooDeep = "json: nested more than 512 levels";

std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST_F(Program, DeepJSONIsRefused) {
  init();
  write("deep.json", R"({"syntax":"0.1.0","engine":{"kind":"VOLM"},"ignored":)" + nested(50000) + "}");
  copyData("manifest_a.yaml", "m.yaml");
  Ran ran = formula("compile L from manifest(\"deep.json\")\ncompile L from manifest(\"m.yaml\")\nlogics\n", {});
  EXPECT_THAT(ran.out, HasSubstr(">>  compile L from manifest(\"deep.json\")\n"
                                 "invalid command: invalid manifest file: failed to decode .json manifest data: " +
                                 kTooDeep + "\n>>  compile L from manifest(\"m.yaml\")\nlogic 'L' ["));

  // Every file of the lab directory is read through the same reader.
  ASSERT_THAT(formula("register alice\nset designated.sender alice\ncompile L from manifest(\"m.yaml\")\nexit\n").out,
              HasSubstr("compiled"));
  const std::string deep = R"({"ignored":)" + nested(50000) + "}";
  // A damaged account file fails the command that needs it, saying which
  // file and why; the session goes on.
  struct Damaged {
    std::string file;
    std::string formula;
    std::string error;
  };
  const std::string damaged = " is damaged: failed to decode file: " + kTooDeep + "\n";
  const Damaged cases[] = {
      {"D/user-alice.json", "invoke L.Get()\n",
       "failed to fetch state for sender: user file D/user-alice.json" + damaged},
      {"D/user-alice.json", "get users.alice\n", "user file D/user-alice.json" + damaged},
      {"D/logic-L.json", "invoke L.Get()\n", "logic file D/logic-L.json" + damaged},
      {"D/logic-L.json", "get logics.L\n", "logic file D/logic-L.json" + damaged},
  };
  for (const Damaged& c : cases) {
    SCOPED_TRACE(c.formula + c.file);
    const std::string before = read(path(c.file));
    write(c.file, deep);
    ran = formula(c.formula + "get designated.sender\n");
    EXPECT_EQ(ran.status, 0);
    EXPECT_EQ(ran.out, ">>  " + c.formula + c.error + ">>  get designated.sender\ndesignated.sender: alice\n");
    write(c.file, before);
  }
  // An absent account file is still not found.
  std::filesystem::remove(path("D/user-alice.json"));
  EXPECT_EQ(formula("get users.alice\n", {"-s"}).out, "user 'alice' does not exist\n");

  // A lab that cannot be opened fails the run.
  write("D/inventory.json", deep);
  ran = formula("logics\n");
  EXPECT_EQ(ran.status, 1);
  EXPECT_EQ(ran.out, "could not start Vornel at directory 'D': failed to read inventory file: failed to decode file: " +
                         kTooDeep + "\n");
}

// Whether text holds a control character other than a line feed.
bool holdsControl(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u < 0x20 && c != '\n') || u == 0x7f;
  });
}

// A word of a command line or a value of a file that a message quotes shows
// its control characters escaped: raw, a CR wipes the line and an escape
// sequence colours the terminal.
TEST_F(Program, MessagesEscapeTheControlCharactersOfWhatTheyQuote) {
  init();
  ASSERT_EQ(formula("register alice\nexit\n").status, 0);
  const std::string abs = std::filesystem::canonical(root_).string();
  struct Case {
    std::string line;
    std::string want;
  };
  const Case cases[] = {
      {"help \"a\rb\x1b[31m\"", "no help found for '\"a\\rb\\x1b[31m\"'"},
      {"get \"x\r\x1b[2K\"", "no value for '\"x\\r\\x1b[2K\"'"},
      {"wipe \"x\x7f\t\"", "\"x\\x7f\\t\" wiped"},
      {"get designated.\x1b[31m", "invalid designated parameter: \\x1b"},
      {"set config.\x1b[31m 5", "invalid command: invalid config parameter: \\x1b"},
      {"get \"\x1b\".x", "invalid command: unsupported prefix '\"\\x1b\"'"},
      {"set m {\"k\r\": 1 2}",
       "invalid command: invalid argument value: cannot convert to values: object malformed: missing delimiter after "
       "argument for key 'k\\r'"},
      {"compile L from manifest(\"m\x1b[31m.yaml\")",
       "invalid command: invalid manifest file: manifest file not found @ '" + abs + "/m\\x1b[31m.yaml'"},
      // A C1 character is a control character too.
      {"help \"\u009b31m\"", "no help found for '\"\\u009b31m\"'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    const Ran ran = formula(c.line + "\n", {"-s"});
    EXPECT_EQ(ran.out, c.want + "\n");
  }

  // A damaged account file's line: its Name holds a line feed and an
  // escape sequence.
  const std::string user = read(path("D/user-alice.json"));
  write("D/user-alice.json",
        std::regex_replace(user, std::regex("\"Name\": \"alice\""), "\"Name\": \"a\\nb\\u001b[31mc\\r\""));
  const Ran damaged = formula("get users.alice\n");
  EXPECT_EQ(damaged.out,
            ">>  get users.alice\nuser file D/user-alice.json is damaged: its Name "
            "'a\\nb\\x1b[31mc\\r' is not the index's 'alice'\n");
  EXPECT_FALSE(holdsControl(damaged.out)) << damaged.out;

  // What the command line names: the lab folder and the formula.
  const Ran folder = Vornel({"run", "f.logic", "-e", "n\x1b[31mo\r"});
  EXPECT_EQ(folder.out, "could not start Vornel at directory 'n\\x1b[31mo\\r': directory does not exist\n");
  const Ran formulaFile = Vornel({"run", "f\nx\x1b[0m.logic", "-e", "D"});
  EXPECT_EQ(formulaFile.out, "open f\\nx\\x1b[0m.logic: No such file or directory\n");
}

// One 1 MiB hex text named by 8,000 routines through an anchor and aliases:
// refused before any of it is copied into element data.
TEST_F(Program, AliasedManifestIsRefused) {
  init();
  std::string text = "syntax: 0.1.0\nengine:\n  kind: VOLM\nelements:\n";
  for (int i = 0; i < 8000; ++i) {
    text += fmt::format("  - ptr: {}\n    kind: routine\n    data:\n      name: R{}\n      kind: invokable\n", i, i);
    text += i == 0 ? "      executes: {hex: &code " + std::string(1 << 20, '0') + "}\n" : "      executes: {hex: *code}\n";
  }
  write("aliases.yaml", text);
  const Ran ran = formula("compile L from manifest(\"aliases.yaml\")\nlogics\n", {}, kLabMemory);
  EXPECT_EQ(ran.status, 0);
  EXPECT_EQ(ran.out,
            ">>  compile L from manifest(\"aliases.yaml\")\ninvalid command: invalid manifest file: failed to decode "
            ".yaml manifest data: yaml: document too large after expanding aliases\n>>  logics\nno logics found\n");
}

// Element data replaced in a logic file fails the call instead of running
// as a routine without instructions.
TEST_F(Program, MalformedStoredElementIsRefused) {
  init();
  copyData("manifest_a.yaml", "m.yaml");
  ASSERT_THAT(formula("register alice\nset designated.sender alice\ncompile L from manifest(\"m.yaml\")\nexit\n").out,
              HasSubstr("compiled"));
  auto logic = engineio::ParseJSON(read(path("D/logic-L.json")));
  ASSERT_TRUE(logic);
  (*logic)["Logic"]["Elements"]["1"]["Data"] = "AAAA";
  write("D/logic-L.json", engineio::DumpJSON(*logic));
  const Ran ran = formula("invoke L.Get()\n", {"-s"});
  EXPECT_EQ(ran.out,
            "failed to perform logic call: malformed element 0x1: cannot load element [0x1] into engine: routine "
            "data is not a pack: null\n");
}

// Routines that would take the host's memory within a small fuel end with an
// error in bounded memory, and the session goes on: a later call works and
// exit saves.
TEST_F(Program, MemoryHungryRoutinesEndWithAnError) {
  init();
  copyData("doubling.yaml", "d.yaml");
  copyData("zeroarray.yaml", "z.yaml");
  copyData("makeloop.yaml", "m.yaml");
  const Ran ran = formula(
      "register alice\nset designated.sender alice\ncompile D from manifest(\"d.yaml\")\n"
      "compile Z from manifest(\"z.yaml\")\ncompile M from manifest(\"m.yaml\")\n"
      "invoke D.Double()\ninvoke Z.Zero()\ninvoke M.Make()\ninvoke M.Fill()\ninvoke D.Get()\nexit\n",
      {}, kLabMemory);
  EXPECT_EQ(ran.status, 0);
  const std::string memoryError = "0e7f06c602900591056275696c74696e2e52756e74696d654572726f72"
                                  "6d656d6f7279206c696d6974206578636565646564";  // RuntimeError "memory limit exceeded"
  const std::string fuelError = "6275696c74696e2e4675656c4572726f72";             // "builtin.FuelError"
  std::smatch m;
  const std::regex want(
      ">>  invoke D.Double\\(\\)\nExecution Failed! \\[\\d+ FUEL\\]\nError Data: 0x" + memoryError +
      "\n>>  invoke Z.Zero\\(\\)\nExecution Complete! \\[35 FUEL\\]\nerror: failed to decode execution outputs\n"
      ">>  invoke M.Make\\(\\)\nExecution Failed! \\[\\d+ FUEL\\]\nError Data: 0x[0-9a-f]*" + fuelError +
      "[0-9a-f]*\n>>  invoke M.Fill\\(\\)\nExecution Failed! \\[\\d+ FUEL\\]\nError Data: 0x" + memoryError +
      "\n>>  invoke D.Get\\(\\)\nExecution Complete! \\[35 FUEL\\]\nExecution Outputs \\|\\|\\| value: 42 \n$");
  EXPECT_TRUE(std::regex_search(ran.out, m, want)) << ran.out;
  EXPECT_EQ(formula("invoke D.Get()\n", {"-s"}).out, "Execution Complete! [35 FUEL]\nExecution Outputs ||| value: 42 \n");
}

// A command that runs the process out of memory ends with an error line; the
// session goes on and exit still saves what it changed.
TEST_F(Program, RunningOutOfMemoryEndsOnlyTheCommand) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "needs an address-space limit";
#endif
  init();
  copyData("doubling.yaml", "m.yaml");
  const Ran ran = formula(
      "register alice\nset designated.sender alice\ncompile L from manifest(\"m.yaml\")\ninvoke L.Double()\n"
      "invoke L.Get()\nexit\n",
      {}, rlim_t(128) << 20);
  EXPECT_EQ(ran.status, 0);
  EXPECT_THAT(ran.out, HasSubstr(">>  invoke L.Double()\nout of memory\n>>  invoke L.Get()\nExecution Complete! "
                                 "[35 FUEL]\nExecution Outputs ||| value: 42 \n"));
  EXPECT_EQ(formula("invoke L.Get()\n", {"-s"}).out, "Execution Complete! [35 FUEL]\nExecution Outputs ||| value: 42 \n");
}

}  // namespace
}  // namespace vornel::lab::testing
