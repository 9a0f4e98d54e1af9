// The vornel executable driven from outside: its command line, and formulas
// that compile, deploy and invoke logics in the real VM.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <regex>

#include "cmd/vornel/lab/tests/program.h"

namespace vornel::lab::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

const std::string kRule(54, '=');

TEST_F(Program, CommandLine) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;  // exactly, unless empty
    std::string err;  // a part of it, unless empty
  };
  const Case cases[] = {
      {{"version", "-s"}, 0, "Vornel 0.2.4\n", ""},
      {{"-s", "version"}, 0, "Vornel 0.2.4\n", ""},
      {{"version", "--suppress", "extra", "words"}, 0, "Vornel 0.2.4\n", ""},
      {{"run"}, 1, "", "accepts 1 or 2 arguments, received 0"},
      {{"run", "a", "b", "c", "-e", "D"}, 1, "", "accepts 1 or 2 arguments, received 3"},
      {{"frobnicate"}, 1, "", "frobnicate"},
      {{"version", "--bogus"}, 1, "", "--bogus"},
      // A lab that cannot be opened fails the command.
      {{"run", "f", "-e", "nowhere"}, 1, "could not start Vornel at directory 'nowhere': directory does not exist\n", ""},
      // A second argument is accepted and not used.
      {{"run", "f", "unused", "-e", "nowhere"}, 1,
       "could not start Vornel at directory 'nowhere': directory does not exist\n", ""},
      {{"--env=nowhere", "start", "-s"}, 1,
       kRule + "\ncould not start Vornel at directory 'nowhere': directory does not exist\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const Ran ran = Vornel(c.args);
    EXPECT_EQ(ran.status, c.status);
    if (!c.out.empty() || c.status != 0) {
      EXPECT_EQ(ran.out, c.out);
    }
    if (!c.err.empty()) {
      EXPECT_THAT(ran.err, HasSubstr(c.err));
    }
  }
}

TEST_F(Program, VersionBannerAndHelp) {
  // Into a pipe the art is plain; on a terminal it is green.
  const Ran version = Vornel({"version"});
  ASSERT_EQ(version.status, 0);
  const std::string head = "Vornel 0.2.4\n" + kRule + "\n";
  ASSERT_THAT(version.out, StartsWith(head));
  ASSERT_THAT(version.out, ::testing::EndsWith("\n" + kRule + "\n"));
  EXPECT_EQ(version.out.find('\x1b'), std::string::npos) << version.out;
  std::istringstream lines(version.out.substr(head.size(), version.out.size() - head.size() - kRule.size() - 1));
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) EXPECT_EQ(line.size(), 54u) << line;
  EXPECT_EQ(count, 8);
  Terminal term(root_, {"version"});
  EXPECT_EQ(term.Exit(), 0);
  EXPECT_THAT(term.Screen(), HasSubstr(kRule + "\r\n\x1b[32m"));
  EXPECT_THAT(term.Screen(), HasSubstr("\x1b[0m" + kRule + "\r\n"));

  // No subcommand: the help, which names every subcommand.
  const Ran help = Vornel({});
  EXPECT_EQ(help.status, 0);
  for (const char* word : {"The Vornel is a sandbox environment", "version", "init", "start", "run", "--env",
                           "--suppress"}) {
    EXPECT_THAT(help.out, HasSubstr(word));
  }
  EXPECT_THAT(Vornel({"run", "--help"}).out, HasSubstr("'vornel run' will run a Vornel formula"));
  // `help` as a word prints the same as the flag, and only alone.
  const Ran word = Vornel({"help"});
  EXPECT_EQ(word.status, 0);
  EXPECT_EQ(word.out, Vornel({"--help"}).out);
  EXPECT_EQ(Vornel({"help", "run"}).status, 1);
}

// Colour sequences go only to a terminal: a transcript written to a file or
// a pipe holds the plain answers, which a script can search.
TEST_F(Program, AnswersAreInColourOnlyOnATerminal) {
  init();
  copyData("manifest_a.yaml", "m.yaml");
  ASSERT_EQ(formula("register alice as 0x01\ncompile L from manifest(\"m.yaml\")\nexit\n").status, 0);
  const std::string alice = "0x" + std::string(62, '0') + "01";
  const Ran piped = formula("users\nget users.alice\nlogics\nget logics.L\nengines\nhelp exit\n");
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(piped.out.find('\x1b'), std::string::npos) << piped.out;
  for (const std::string& plain :
       {"\n1] alice [" + alice + "]\n", "\nalice\t[" + alice + "]\n", std::string("[Ready: true]"),
        std::string("\n1] VOLM (0.1.6)\n"), std::string("saves all entities to the [inventory] file")}) {
    EXPECT_THAT(piped.out, HasSubstr(plain));
  }
  EXPECT_THAT(piped.out, ::testing::ContainsRegex("\n1\\] L \\[[0-9a-f]{70}\\]\n"));

  // The same formula on a terminal shows the colours.
  Terminal term(root_, {"run", "f.logic", "-e", "D"});
  EXPECT_EQ(term.Exit(), 0);
  for (const std::string& green :
       {"1] alice [\x1b[32m" + alice + "\x1b[0m]", "alice\t[\x1b[32m" + alice + "\x1b[0m]",
        std::string("[Ready: \x1b[32mtrue\x1b[0m]"), std::string("1] \x1b[32mVOLM\x1b[0m (0.1.6)"),
        std::string("to the [\x1b[32minventory\x1b[0m] file")}) {
    EXPECT_THAT(term.Screen(), HasSubstr(green));
  }
}

TEST_F(Program, InitCreatesTheDirectoryOnce) {
  init();
  EXPECT_TRUE(std::filesystem::exists(path("D/inventory.json")));
  write("plain", "x");
  const std::vector<std::string> before = list(root_);
  // Every failure ends init with status 1 and makes nothing. Only what
  // exists is "already exists"; any other path says the system's reason.
  const std::string tooLong(300, 'n');
  struct Case {
    std::string dir;
    std::string why;  // after "could not initialize Vornel directory at 'DIR': "
  };
  const Case cases[] = {
      {"D", "directory already exists"},
      {"plain", "directory already exists"},
      {"/proc/nope", "mkdir /proc/nope: No such file or directory"},
      {"plain/lab", "stat plain/lab: Not a directory"},
      {"plain/a/b", "stat plain/a/b: Not a directory"},
      {tooLong, "stat " + tooLong + ": File name too long"},
      {"", "stat : No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const Ran ran = Vornel({"--env", c.dir, "init"});
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.out, "could not initialize Vornel directory at '" + c.dir + "': " + c.why + "\n");
    EXPECT_EQ(list(root_), before);
  }
}

// A failure once the lab is in place, at the sync of the folder it was
// renamed into, says the lab was made: it is there, and it opens.
TEST_F(Program, InitFailingAfterTheLabIsInPlaceSaysItWasMade) {
  const std::string strace = "/usr/bin/strace";
  if (::access(strace.c_str(), X_OK) != 0) GTEST_SKIP() << "needs strace";
  // vornel init -e D under strace; LeakSanitizer cannot run under a tracer.
  const auto traced = [&](std::vector<std::string> args) {
    args.insert(args.end(), {"-f", "-qq", "-e", "trace=fsync", VORNEL_BIN, "init", "-e", "D"});
    return support::testing::RunProgram(strace, args, root_, {.env = {{"ASAN_OPTIONS", "detect_leaks=0"}}});
  };
  // The folder's sync is init's last fsync: count them, then fail that one.
  const Ran counted = traced({"-o", "fsyncs"});
  if (counted.status != 0) GTEST_SKIP() << "strace cannot trace here: " << counted.err;
  const std::string calls = read(path("fsyncs"));
  std::size_t n = 0;
  for (std::size_t at = calls.find("fsync("); at != std::string::npos; at = calls.find("fsync(", at + 1)) ++n;
  ASSERT_GE(n, 2u);
  std::filesystem::remove_all(path("D"));

  const Ran ran = traced({"-o", "/dev/null", "-e", "inject=fsync:error=EIO:when=" + std::to_string(n)});
  EXPECT_EQ(ran.status, 1);
  EXPECT_EQ(ran.out,
            "initialized Vornel directory at 'D', but it may not survive a crash: sync folder .: Input/output error\n");
  EXPECT_EQ(formula("users\n", {"-s"}).out, "no users found\n");
  EXPECT_EQ(Vornel({"init", "-e", "D"}).out,
            "could not initialize Vornel directory at 'D': directory already exists\n");
}

// A formula file that cannot be read fails the run; a failing line of a
// formula does not.
TEST_F(Program, UnreadableFormulaFailsTheRun) {
  init();
  const Ran missing = Vornel({"run", "missing.logic", "-e", "D"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "open missing.logic: No such file or directory\n");
  const Ran failingLine = formula("get users.nobody\n", {"-s"});
  EXPECT_EQ(failingLine.status, 0);
  EXPECT_EQ(failingLine.out, "user 'nobody' does not exist\n");
}

TEST_F(Program, FormulaCompilesAndInvokes) {
  init();
  copyData("manifest_a.yaml", "m.yaml");
  const Ran ran = formula(
      "register alice\nset designated.sender alice\ncompile L from manifest(\"m.yaml\")\ninvoke L.Get()\n"
      "invoke L.F(x: 5)\ninvoke L.F()\n");
  EXPECT_EQ(ran.status, 0);
  EXPECT_EQ(ran.err, "");
  const std::regex want(
      ">>  register alice\n"
      "user 'alice' created with address '0x[0-9a-f]{64}'\n"
      ">>  set designated.sender alice\n"
      "designated.sender: ref<alice>\n"
      ">>  compile L from manifest\\(\"m.yaml\"\\)\n"
      "logic 'L' \\[000000[0-9a-f]{64}\\] compiled with 220 FUEL\n"
      ">>  invoke L.Get\\(\\)\n"
      "Execution Complete! \\[35 FUEL\\]\n"
      "Execution Outputs \\|\\|\\| value: 42 \n"
      ">>  invoke L.F\\(x: 5\\)\n"
      "Execution Complete! \\[0 FUEL\\]\n"
      // Empty parentheses pass no arguments: the routine's input is missing.
      ">>  invoke L.F\\(\\)\n"
      "Execution Failed! \\[0 FUEL\\]\n"
      "Error Data: 0x[0-9a-f]+\n");
  EXPECT_TRUE(std::regex_match(ran.out, want)) << ran.out;

  // Without exit nothing was saved.
  EXPECT_EQ(formula("get designated.sender\nlogics\n").out,
            ">>  get designated.sender\ndesignated.sender: \n>>  logics\nno logics found\n");
  EXPECT_FALSE(std::filesystem::exists(path("D/user-alice.json")));
}

TEST_F(Program, DeployedStateIsSavedByExit) {
  init();
  copyData("manifest_b.yaml", "m.yaml");
  Ran ran = formula(
      "register alice\nset designated.sender alice\ncompile L from manifest(\"m.yaml\")\ninvoke L.Get()\n"
      "deploy L.Init!()\ndeploy L.Init!()\ninvoke L.Get()\nexit\ninvoke L.Get()\n");
  const std::string out = ran.out;
  EXPECT_THAT(out, HasSubstr(">>  invoke L.Get()\nlogic 'L' is not ready for invoke. deploy to initialize persistent "
                             "state\n>>  deploy L.Init!()\nExecution Complete! [130 FUEL]\n>>  deploy L.Init!()\n"
                             "logic 'L' is already deployed\n>>  invoke L.Get()\nExecution Complete! [55 FUEL]\n"
                             "Execution Outputs ||| count: 7 \n"));
  // exit is not echoed and nothing after it runs.
  EXPECT_THAT(out, ::testing::EndsWith("count: 7 \n"));
  EXPECT_THAT(out, ::testing::Not(HasSubstr("exit")));

  // The next run sees the designated sender, the readiness and the state;
  // with -s only the last output is printed.
  ran = formula("get designated.sender\ninvoke L.Get()\n", {"-s"});
  EXPECT_EQ(ran.out, "Execution Complete! [55 FUEL]\nExecution Outputs ||| count: 7 \n");
  ran = formula("deploy L.Init!()\n");
  EXPECT_EQ(ran.out, ">>  deploy L.Init!()\nlogic 'L' is already deployed\n");
}

TEST_F(Program, CallsNeedADesignatedSender) {
  init();
  copyData("manifest_a.yaml", "m.yaml");
  const Ran ran = formula("compile L from manifest(\"m.yaml\")\ninvoke L.Get()\n", {"-s"});
  EXPECT_EQ(ran.out, "failed to fetch state for sender: no designated sender\n");
}

TEST_F(Program, FormulaLines) {
  init();
  struct Case {
    std::string name;
    std::string text;
    std::vector<std::string> flags;
    std::string want;
  };
  const Case cases[] = {
      {"lines are trimmed; blank lines and CRLF endings are no commands",
       "set a 1\r\n\r\n \t \r\n  get a  \r\nget a", {}, ">>  set a 1\na: 1\n>>  get a\na: 1\n>>  get a\na: 1\n"},
      {"suppress prints the last output once", "set a 1\nset b 2\n", {"-s"}, "b: 2\n"},
      {"suppress with exit last prints nothing", "set a 1\nexit\n", {"-s"}, ""},
      {"exit is not echoed and ends the formula", "set a 1\nexit\nset b 2\n", {}, ">>  set a 1\na: 1\n"},
      {"failures are outputs and do not stop the formula", "Exit\nget a\n", {},
       ">>  Exit\ninvalid command\n>>  get a\nno value for 'a'\n"},
      {"an empty formula prints nothing", "\n\n", {"-s"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Ran ran = formula(c.text, c.flags);
    EXPECT_EQ(ran.status, 0);
    EXPECT_EQ(ran.out, c.want);
  }

  const Ran missing = Vornel({"run", "nofile.logic", "-e", "D"});
  EXPECT_EQ(missing.out, "open nofile.logic: No such file or directory\n");
}

TEST_F(Program, OnlyExitSaves) {
  init();
  const std::string before = read(path("D/inventory.json"));
  formula("set designated.sender bob\nset config.basefuel 7\n");
  EXPECT_EQ(read(path("D/inventory.json")), before);

  formula("set designated.sender bob\nexit\nset designated.receiver carol\n");
  EXPECT_EQ(formula("get designated.sender\nget designated.receiver\n").out,
            ">>  get designated.sender\ndesignated.sender: bob\n>>  get designated.receiver\ndesignated.receiver: \n");
}

// exit! ends a formula without saving and fails the run.
TEST_F(Program, ExitBangLeavesWithoutSaving) {
  init();
  const std::string before = read(path("D/inventory.json"));
  const Ran ran = formula("set designated.sender bob\nexit!\nset designated.receiver carol\nexit\n");
  EXPECT_EQ(ran.status, 1);
  EXPECT_EQ(ran.out, ">>  set designated.sender bob\ndesignated.sender: ref<bob>\nthe session was not saved\n");
  EXPECT_EQ(read(path("D/inventory.json")), before);
}

// A formula that cannot be read to its end fails the run, however far it
// got, and saves nothing: lines past a line too long for memory never run.
TEST_F(Program, AFormulaReadOnlyInPartFailsTheRun) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "needs an address-space limit";
#endif
  init();
  const std::string before = read(path("D/inventory.json"));
  const rlim_t memory = rlim_t(256) << 20;
  // A line of 512 MiB, a hole in the file.
  write("f.logic", "register before\n");
  std::filesystem::resize_file(path("f.logic"), (std::uintmax_t{512} << 20) + 16);
  std::ofstream(path("f.logic"), std::ios::binary | std::ios::app) << "\nregister after\nexit\n";
  Ran ran = Vornel({"run", "f.logic", "-e", "D"}, memory);
  EXPECT_EQ(ran.status, 1);
  EXPECT_THAT(ran.out, StartsWith(">>  register before\nuser 'before' created"));
  EXPECT_THAT(ran.out, ::testing::EndsWith("'\nread f.logic: Cannot allocate memory\n"));
  EXPECT_EQ(read(path("D/inventory.json")), before);
  EXPECT_FALSE(exists(path("D/user-before.json")));

  // A formula that never ends: one endless line.
  std::filesystem::remove(path("f.logic"));
  std::filesystem::create_symlink("/dev/zero", path("f.logic"));
  ran = Vornel({"run", "f.logic", "-e", "D"}, memory);
  EXPECT_EQ(ran.status, 1);
  EXPECT_EQ(ran.out, "read f.logic: Cannot allocate memory\n");

  // Without a limit the endless line stops at the lab's file cap, before
  // the system would kill the process for its memory.
  ran = Vornel({"run", "f.logic", "-e", "D"});
  EXPECT_EQ(ran.status, 1);
  EXPECT_EQ(ran.out, "read f.logic: a line is longer than 256 MiB\n");
  EXPECT_EQ(read(path("D/inventory.json")), before);
}

// vornel run f -e D started in the scratch directory with standard output on
// out; its process id.
pid_t startRun(const std::string& dir, int out) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out, 1);
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    ::execl(VORNEL_BIN, VORNEL_BIN, "run", "f.logic", "-e", "D", nullptr);
    ::_exit(127);
  }
  return pid;
}

// A reader that goes away does not end a formula: what can no longer be
// written is dropped, and the formula still reaches its exit and saves.
TEST_F(Program, ARunWhoseReaderIsGoneStillSaves) {
  init();
  std::string text = "register k1\nregister k2\nregister k3\n";
  for (int i = 0; i < 200; ++i) text += "get config.basefuel\n";
  write("f.logic", text + "exit\n");
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // The reader is gone before the first line: every write fails.
  ::close(fds[0]);
  const pid_t pid = startRun(root_, fds[1]);
  ::close(fds[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  for (const char* user : {"k1", "k2", "k3"}) {
    EXPECT_TRUE(std::filesystem::exists(path("D/user-" + std::string(user) + ".json"))) << user;
  }
}

// SIGINT or SIGTERM end a run at once: it never reached its exit, so the lab
// stays as it was.
TEST_F(Program, ARunStoppedBySignalSavesNothing) {
  init();
  copyData("spin.yaml", "m.yaml");
  const std::string index = read(path("D/inventory.json"));
  write("f.logic",
        "register alice\nset designated.sender alice\ncompile L from manifest(\"m.yaml\")\n"
        "set config.basefuel 3000000000\ninvoke L.Spin()\nexit\n");
  for (const int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const pid_t pid = startRun(root_, null);
    ::close(null);
    ::usleep(300000);
    ASSERT_EQ(::kill(pid, sig), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exited with " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_EQ(read(path("D/inventory.json")), index);
    // A slow start may meet the signal before the lock is taken, so the lock
    // file may be missing; nothing else may be there.
    std::vector<std::string> left = list(path("D"));
    std::erase(left, ".lock");
    EXPECT_EQ(left, (std::vector<std::string>{"inventory.json"}));
  }
}

TEST_F(Program, ShippedExampleRuns) {
  init();
  std::filesystem::copy(EXAMPLES_DIR, path("examples"));
  const Ran first = Vornel({"run", "examples/counter.formula", "-e", "D"});
  EXPECT_THAT(first.out, HasSubstr("Execution Complete! [130 FUEL]\n"));
  EXPECT_THAT(first.out, ::testing::EndsWith("Execution Outputs ||| count: 7 \n>>  callencode {count: 7}\n"
                                             "0x0d2f0655636f756e740307\n"));
  const Ran second = Vornel({"run", "examples/counter-check.formula", "-e", "D", "-s"});
  EXPECT_EQ(second.out, "Execution Complete! [55 FUEL]\nExecution Outputs ||| count: 7 \n");
}

TEST_F(Program, NamesTooLongForAFileAreRefusedAtOnce) {
  init();
  copyData("manifest_a.yaml", "m.yaml");
  const std::string longName(300, 'k');
  const Ran ran = formula("register " + longName + "\ncompile " + longName + " from manifest(\"m.yaml\")\n" +
                          "register bob\nusers\nlogics\nexit\n");
  EXPECT_EQ(ran.status, 0);
  const std::regex want(
      ">>  register k{300}\n"
      "user name is too long \\(300 bytes, at most 200\\)\n"
      ">>  compile k{300} from manifest\\(\"m.yaml\"\\)\n"
      "logic name is too long \\(300 bytes, at most 200\\)\n"
      ">>  register bob\n"
      "user 'bob' created with address '0x[0-9a-f]{64}'\n"
      ">>  users\n"
      "1\\] bob .*\n"
      ">>  logics\n"
      "no logics found\n");
  EXPECT_TRUE(std::regex_match(ran.out, want)) << ran.out;
  // The save that followed kept bob.
  EXPECT_THAT(formula("users\n", {"-s"}).out, HasSubstr("bob"));
  EXPECT_TRUE(std::filesystem::exists(path("D/user-bob.json")));
}

TEST_F(Program, LongLinesRunWhole) {
  init();
  const std::string text(1536 * 1024, 'x');
  const Ran ran = formula("set s \"" + text + "\"\nget s\n", {"-s"});
  EXPECT_EQ(ran.out.size(), text.size() + 4);
  EXPECT_EQ(ran.out, "s: " + text + "\n");
}

}  // namespace
}  // namespace vornel::lab::testing
