// Hostile input given to the lab: each ends in an error line and the
// session goes on, never in a crash.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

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
