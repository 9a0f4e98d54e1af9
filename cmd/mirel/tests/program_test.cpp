// The mirel executable driven from outside: statuses, streams, start-up.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <sstream>

#include "cmd/mirel/tests/scratch.h"
#include "support/tests/run_program.h"

namespace mirel {
namespace {

using ::testing::HasSubstr;
using support::testing::EnvChange;
using support::testing::Ran;

// Runs the built mirel executable as a child process and checks its exit status, its two output
// streams and the files it leaves in a scratch folder. The tests start the command through
// mirel(), and the out-of-memory test also calls RunProgram itself to add an address-space limit.
// Steps inside a test build on the files left by earlier steps, so their order matters. Log
// records start with the current time, so they are matched by a regular expression or by the part
// after the time.
class Program : public ScratchFolder {
 protected:
  // By default LOG_FILTER is passed without a value, so that a filter set in the shell running the
  // tests cannot change what reaches standard error. A caller that passes its own list replaces
  // this entry, and an empty list drops it. An empty dir stands for the scratch folder.
  Ran mirel(const std::vector<std::string>& args, std::vector<EnvChange> env = {{"LOG_FILTER", std::nullopt}},
            const std::string& dir = "") const {
    return support::testing::RunProgram(MIREL_BIN, args, dir.empty() ? root_ : dir, {.env = std::move(env)});
  }
};

// A final line feed adds no empty last line: "a\nb\n" and "a\nb" both give two lines. A caller
// that cares about the final line feed has to check it separately.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST_F(Program, Version) {
  for (const char* flag : {"-s", "--suppress-banner"}) {
    const Ran ran = mirel({"version", flag});
    EXPECT_EQ(ran.status, 0);
    EXPECT_EQ(ran.out, "Mirel 0.3.4\n");
    EXPECT_EQ(ran.err, "");
  }
  // Also in a folder with sources: the listing is made but not shown.
  write("a.mirel", "mirel A");
  // The run with sources must come first, because the file is written before the loop and the
  // second pass removes it.
  for (bool with_sources : {true, false}) {
    if (!with_sources) std::filesystem::remove(path("a.mirel"));
    const Ran ran = mirel({"version"});
    EXPECT_EQ(ran.status, 0);
    EXPECT_EQ(ran.err, "");
    ASSERT_EQ(ran.out.back(), '\n');
    const auto lines = lines_of(ran.out);
    // Twelve lines are a rule of 69 signs, nine lines of banner (1 to 9), a rule of 68 signs (10)
    // and the version (11). This is an ASSERT because the fixed indexes below would run past a
    // shorter list.
    ASSERT_EQ(lines.size(), 12u) << ran.out;
    EXPECT_EQ(lines[0], std::string(69, '='));
    EXPECT_EQ(lines[10], std::string(68, '='));
    EXPECT_EQ(lines[11], "Mirel 0.3.4");
    for (std::size_t i = 1; i < 10; ++i) {
      EXPECT_FALSE(lines[i].empty());
      // Checks only which characters the banner is drawn with, not the drawing itself.
      EXPECT_EQ(lines[i].find_first_not_of("8dPYab.'`\" "), std::string::npos) << lines[i];
    }
  }
}

// Command lines that are refused as such end with 2, help asked for with 0, and a command that
// starts but fails with 1. The cases for a bare compile and labtest rely on the scratch folder
// being empty, so nothing may be written before the loop.
TEST_F(Program, StatusesAndStreams) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::vector<std::string> out;  // parts of standard output
    std::vector<std::string> err;  // parts of standard error
  };
  const Case cases[] = {
      {{}, 2, {}, {"Mirel compiler", "compile", "labtest", "version", "vusk", "help"}},
      {{"--version"}, 2, {}, {"--version"}},
      {{"vusk"}, 2, {}, {"COMMAND"}},
      {{"vusk", "Init"}, 2, {}, {"init"}},
      {{"vusk", "create"}, 2, {}, {"'create'", "init"}},
      {{"labtest", "-l"}, 2, {}, {"VORNEL_CMD"}},
      {{"compile", "--vornel", "x"}, 2, {}, {"--vornel"}},
      {{"frob"}, 2, {}, {"frob"}},
      {{"labtest", "\xff"}, 2, {}, {"UTF-8"}},
      {{"-h"}, 0, {"Mirel compiler", "vusk"}, {}},
      {{"help", "labtest"}, 0, {"Vornel command, default \"vornel\""}, {}},
      {{"compile", "--help"}, 0, {"Print the AST as JSON"}, {}},
      {{"compile"}, 1, {}, {"ERROR mirel] Error reading mirel.vusk file from : No such file or directory\n"}},
      {{"labtest", "--help"}, 0, {"Exit status: 0 when at least one module was found", "otherwise 1"}, {}},
      // Nothing to test is no success.
      {{"labtest"}, 1, {}, {"ERROR mirel] No module found: no source file of the current folder has a header line\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const Ran ran = mirel(c.args);
    EXPECT_EQ(ran.status, c.status);
    // An empty list is a claim of its own: the stream must then be empty, not merely unchecked.
    if (c.out.empty()) {
      EXPECT_EQ(ran.out, "");
    }
    if (c.err.empty()) {
      EXPECT_EQ(ran.err, "");
    }
    for (const std::string& part : c.out) EXPECT_THAT(ran.out, HasSubstr(part));
    for (const std::string& part : c.err) EXPECT_THAT(ran.err, HasSubstr(part));
  }
}

// `vusk init` writes the project file into the folder it runs in, quietly;
// each refusal is one error record and status 1.
TEST_F(Program, VuskInit) {
  const std::string record = R"(\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ ERROR mirel\] )";
  // The message is pasted into the pattern unescaped, so a dot in it matches any character, and a
  // message with brackets or parentheses would need escaping. Since regex_match has to cover all
  // of standard error, a second record would fail the check.
  const auto refused = [&](const Ran& ran, const std::string& message) {
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.out, "");
    EXPECT_TRUE(std::regex_match(ran.err, std::regex(record + message + "\n"))) << ran.err;
  };
  refused(mirel({"vusk", "init"}), "Invalid module name: ");
  refused(mirel({"vusk", "init", "my-module"}), "Invalid module name: my-module");
  EXPECT_FALSE(std::filesystem::exists(path("mirel.vusk")));

  const Ran made = mirel({"vusk", "init", "Ledger_2"});
  EXPECT_EQ(made.status, 0);
  EXPECT_EQ(made.out, "");
  EXPECT_EQ(made.err, "");
  const std::string made_text = read("mirel.vusk");
  // The length together with the fixed start and end pins the file without spelling out its
  // middle. The output name is the module name in lower case.
  EXPECT_EQ(made_text.size(), 231u);
  EXPECT_TRUE(made_text.starts_with("[mirel]\nversion = \"0.3.4\"\n\n[module]\nname = \"Ledger_2\"\n"));
  EXPECT_TRUE(made_text.ends_with("output = \"ledger_2\"\n\n[target.volm]\nformat = \"BIN\"\n"));

  // The marker text shows whether a run touched the file: a refusal must keep it, and a forced run
  // must bring back exactly the text of the first run.
  write("mirel.vusk", "edited");
  refused(mirel({"vusk", "init", "Ledger_2"}), "Error crating mirel.vusk file: mirel.vusk already exists");
  EXPECT_EQ(read("mirel.vusk"), "edited");
  for (const char* flag : {"-f", "--force"}) {
    write("mirel.vusk", "edited");
    const Ran forced = mirel({"vusk", "init", flag, "Ledger_2"});
    EXPECT_EQ(forced.status, 0);
    EXPECT_EQ(forced.err, "");
    EXPECT_EQ(read("mirel.vusk"), made_text) << flag;
  }

  // With a folder in the file's place, the plain run stops at the check for an existing path,
  // while the forced run gets past that check and fails on the folder itself.
  std::filesystem::remove(path("mirel.vusk"));
  mkdir("mirel.vusk");
  refused(mirel({"vusk", "init", "Ledger_2"}), "Error crating mirel.vusk file: mirel.vusk already exists");
  refused(mirel({"vusk", "init", "Ledger_2", "-f"}), "Error crating mirel.vusk file: Is a directory");
  // The one entry is the folder made above, so neither refusal left another file beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root_), {}), 1);
}

// A failed compile ends with status 1, and with --ast prints its error
// object whole; a module that compiles prints what was asked for and writes
// its manifest.
TEST_F(Program, CompileStatuses) {
  const std::string record = R"(\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ ERROR mirel\] )";
  // The folder has no project file yet, so getting this message shows that the clash of flags is
  // reported ahead of the missing file.
  const Ran both = mirel({"compile", "--ast", "--debug"});
  EXPECT_EQ(both.status, 1);
  EXPECT_EQ(both.out, "");
  EXPECT_TRUE(std::regex_match(both.err, std::regex(record + "Can't use both --ast and --debug together\n")));

  mkdir("proj");
  // The empty list leaves LOG_FILTER as the tests inherited it, which does no harm here as only
  // the status is checked.
  ASSERT_EQ(mirel({"vusk", "init", "Vault"}, {}, path("proj")).status, 0);
  write("proj/ping.mirel", "mirel Vault\n\nendpoint invokable Ping(:\n    pass\n");
  Ran ran = mirel({"compile", "proj", "--ast"});
  EXPECT_EQ(ran.status, 1);
  EXPECT_EQ(ran.out,
            "{\n\"errors\": [\"ping.mirel: Unrecognized token `Colon` found at [3:25]:[3:26]\\n"
            "Expected one of \\\")\\\", \\\"self\\\" or identifier\"]\n}\n");
  EXPECT_EQ(ran.err, "");

  write("proj/ping.mirel", "mirel Vault\n\nfunc f():\n    pass\n");
  ran = mirel({"compile", "proj"});
  EXPECT_EQ(ran.status, 1);
  EXPECT_EQ(ran.out, "");
  EXPECT_TRUE(std::regex_match(ran.err, std::regex(record + "invalid module: no endpoints in module\n"))) << ran.err;
  // The project may be named by its folder or by its mirel.vusk file, so both spellings are used
  // in turn.
  ran = mirel({"compile", "proj/mirel.vusk", "--ast"});
  EXPECT_EQ(ran.status, 1);
  EXPECT_EQ(ran.out, "{\"errors\": [\"invalid module: no endpoints in module\"]}\n\n");
  EXPECT_EQ(ran.err, "");
  EXPECT_FALSE(std::filesystem::exists(path("proj/vault.yaml")));

  write("proj/ping.mirel", "mirel Vault\n\nendpoint invokable Ping():\n    pass\n");
  ran = mirel({"compile", "proj", "--debug"});
  EXPECT_EQ(ran.status, 0);
  EXPECT_EQ(ran.out, "# //Ping\n");
  EXPECT_EQ(ran.err, "");
  EXPECT_TRUE(read("proj/vault.yaml").starts_with("syntax: 0.1.0\n")) << read("proj/vault.yaml");
  // Removed so that the manifest found after the next run must have been written by that run.
  std::filesystem::remove(path("proj/vault.yaml"));
  ran = mirel({"compile", "proj/mirel.vusk", "--ast"});
  EXPECT_EQ(ran.status, 0);
  EXPECT_TRUE(ran.out.starts_with("[{\n  \"body\": [")) << ran.out;
  EXPECT_TRUE(ran.out.ends_with("]\n")) << ran.out;
  EXPECT_EQ(ran.err, "");
  EXPECT_TRUE(std::filesystem::exists(path("proj/vault.yaml")));
  std::filesystem::remove(path("proj/vault.yaml"));

  const std::string vusk = read("proj/mirel.vusk");
  // With the quoted value in lower case the compile still succeeds, but prints nothing for either
  // flag and writes no manifest. The count of 2 below is mirel.vusk and ping.mirel, which holds
  // only because the earlier manifest was removed.
  write("proj/mirel.vusk", std::regex_replace(vusk, std::regex("\"VOLM\""), "\"volm\""));
  for (const char* flag : {"--ast", "--debug"}) {
    ran = mirel({"compile", "proj", flag});
    EXPECT_EQ(ran.status, 0);
    EXPECT_EQ(ran.out + ran.err, "");
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path("proj")), {}), 2);
}

// A module whose trees do not fit: the command ends with its error record
// and status 1, prints nothing of the trees, and never aborts.
TEST_F(Program, RunningOutOfMemoryEndsTheCommand) {
#if defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer reserves a huge range of addresses for its shadow memory, so a build with it
  // could not start under the limit.
  GTEST_SKIP() << "needs an address-space limit";
#endif
  mkdir("proj");
  ASSERT_EQ(mirel({"vusk", "init", "Deep"}, {}, path("proj")).status, 0);
  std::string terms = "1";
  // The loop starts at 1 because the text already holds one term: 900 terms on each of 200 lines
  // make 180,000 literals, a small source with very large trees.
  for (int i = 1; i < 900; ++i) terms += " + 1";
  std::string source = "mirel Deep\nendpoint invokable Go() -> (y U64):\n";
  for (int i = 0; i < 200; ++i) source += "    var v" + std::to_string(i) + " U64 = " + terms + "\n";
  write("proj/deep.mirel", source + "    yield y 1\n");
  // The limit is 128 << 20 bytes, or 128 MiB. Calling RunProgram directly bypasses the default of
  // mirel(), so LOG_FILTER has to be cleared here again.
  const Ran ran = support::testing::RunProgram(MIREL_BIN, {"compile", "--ast"}, path("proj"),
                                               {.env = {{"LOG_FILTER", std::nullopt}}, .address_limit = 128 << 20});
  EXPECT_EQ(ran.status, 1);
  EXPECT_EQ(ran.out, "");
  const std::string record = R"(\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ ERROR mirel\] )";
  EXPECT_TRUE(std::regex_match(ran.err, std::regex(record + "out of memory\n"))) << ran.err;
}

// Start-up sets the filter up from LOG_FILTER before anything logs: an
// item it cannot read is reported at warn level under "mirel".
TEST_F(Program, StartUpReadsLogFilter) {
  const std::regex warning(
      R"(\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ WARN mirel\] Ignoring invalid LOG_FILTER item: loud\n)");
  struct Case {
    std::optional<std::string> filter;
    bool shown;
  };
  // The warning appears only if the readable items let "mirel" log at warn level. With "info,loud"
  // they do, and an item for mirel::testing does not affect "mirel" itself; with "error,loud" the
  // report of the bad item is itself filtered out.
  const Case cases[] = {
      {"loud", false},  // nothing readable: error only
      {"info,loud", true},
      {"warn,loud,mirel::testing=off", true},
      {"error,loud", false},
      {"loud,mirel=error", false},
      {"loud,off", false},
      {"loud,volm_codegen=trace", false},  // only that target
  };
  for (const Case& c : cases) {
    const Ran ran = mirel({"version", "-s"}, {{"LOG_FILTER", c.filter}});
    EXPECT_EQ(ran.status, 0);
    EXPECT_EQ(ran.out, "Mirel 0.3.4\n");
    if (c.shown) {
      EXPECT_TRUE(std::regex_match(ran.err, warning)) << *c.filter << ": " << ran.err;
    } else {
      EXPECT_EQ(ran.err, "") << *c.filter;
    }
  }
}

// An unlistable current folder is logged through that filter, and the
// command still runs.
TEST_F(Program, StartUpLogsAnUnlistableFolder) {
  if (::geteuid() == 0) GTEST_SKIP() << "the superuser lists any folder";
  mkdir("closed");
  // Execute permission alone lets the child enter the folder but not read its entries, which is
  // what makes the listing fail.
  ASSERT_EQ(::chmod(path("closed").c_str(), S_IXUSR), 0);
  const std::regex record(
      R"(\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ ERROR mirel\] Error reading the current folder: Permission denied\n)");
  // No filter and one that is not valid UTF-8 must act alike: the error is shown, and nothing is
  // said about the filter.
  for (const auto& filter : {std::optional<std::string>(), std::optional<std::string>("\xff")}) {
    const Ran ran = mirel({"version", "-s"}, {{"LOG_FILTER", filter}}, path("closed"));
    EXPECT_EQ(ran.status, 0);
    EXPECT_EQ(ran.out, "Mirel 0.3.4\n");
    EXPECT_TRUE(std::regex_match(ran.err, record)) << ran.err;
  }
  // Turning logging off silences even this error, which shows that the record passes through the
  // filter.
  EXPECT_EQ(mirel({"version", "-s"}, {{"LOG_FILTER", "off"}}, path("closed")).err, "");
}

}  // namespace
}  // namespace mirel
