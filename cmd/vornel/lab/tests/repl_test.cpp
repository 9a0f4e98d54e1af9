// vornel start on a pseudo-terminal: the prompt and the echo on the
// terminal, command outputs and the closing message on standard error, and
// every way of leaving the loop saving the lab directory.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <string>

#include "cmd/vornel/lab/tests/program.h"

namespace vornel::lab::testing {
namespace {

using ::testing::HasSubstr;

const std::string kPrompt = "\x1b[32m>>>\x1b[0m ";
const std::string kClosing = "\r" + std::string(54, '=') + "\nClosing Vornel REPL\n";

class Repl : public Scratch {
 protected:
  void SetUp() override {
    Scratch::SetUp();
    ASSERT_EQ(Vornel({"init", "-e", "D"}).status, 0);
  }
  std::string sender() { return Vornel({"run", "f.logic", "-e", "D", "-s"}).out; }
};

TEST_F(Repl, EveryWayOutClosesAndSaves) {
  write("f.logic", "get designated.sender\n");
  struct Case {
    std::string name;
    std::string keys;  // typed at the prompt after the command
  };
  const Case cases[] = {{"exit", "exit\r"}, {"interrupt", "\x03"}, {"end of input", "\x04"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Terminal term(root_, {"start", "-e", "D"});
    ASSERT_TRUE(term.WaitScreen("Starting REPL ...")) << term.Screen();
    ASSERT_TRUE(term.WaitScreen(kPrompt)) << term.Screen();
    term.Type("set designated.sender " + c.name.substr(0, 3) + "\r");
    ASSERT_TRUE(term.WaitErr("designated.sender: ref<" + c.name.substr(0, 3) + ">\n")) << term.Err();
    ASSERT_TRUE(term.WaitScreen(kPrompt)) << term.Screen();
    term.Type(c.keys);
    EXPECT_EQ(term.Exit(), 0);
    // The closing message is the last thing on standard error; exit itself
    // prints nothing.
    EXPECT_EQ(term.Err(), "designated.sender: ref<" + c.name.substr(0, 3) + ">\n" + kClosing);
    EXPECT_EQ(sender(), "designated.sender: " + c.name.substr(0, 3) + "\n");
    if (c.name == "interrupt") {
      EXPECT_THAT(term.Screen(), HasSubstr("^C"));
    }
  }
}

// A SIGINT at any moment ends the loop as the interrupt key does, and the
// process never dies by it. The moment the prompt shows is when the terminal
// changes hands: a ^C typed or a SIGINT sent right then must still close and
// save. Each way is tried a number of times to hit that moment.
TEST_F(Repl, InterruptRightAfterThePromptClosesAndSaves) {
  write("f.logic", "get designated.sender\n");
  struct Way {
    std::string name;
    std::function<void(Terminal&)> interrupt;
  };
  const Way ways[] = {
      {"typed", [](Terminal& term) { term.Type("\x03"); }},
      {"signal", [](Terminal& term) { term.Signal(SIGINT); }},
  };
  for (const Way& way : ways) {
    for (int round = 0; round < 8; ++round) {
      SCOPED_TRACE(way.name + " " + std::to_string(round));
      const std::string user = way.name + std::to_string(round);
      Terminal term(root_, {"start", "-s", "-e", "D"});
      ASSERT_TRUE(term.WaitScreen(kPrompt)) << term.Screen();
      term.Type("set designated.sender " + user + "\r");
      ASSERT_TRUE(term.WaitErr("designated.sender: ref<" + user + ">\n")) << term.Err();
      ASSERT_TRUE(term.WaitScreen(kPrompt)) << term.Screen();
      way.interrupt(term);
      ASSERT_EQ(term.Exit(), 0) << term.Screen();
      EXPECT_EQ(term.Err(), "designated.sender: ref<" + user + ">\n" + kClosing);
      EXPECT_EQ(sender(), "designated.sender: " + user + "\n");
    }
  }
}

// The other signals that ask a program to end, and a terminal that hangs
// up, close and save the session as the interrupt key does.
TEST_F(Repl, EndingSignalsAndAHangUpCloseAndSave) {
  struct Way {
    std::string name;
    std::function<void(Terminal&)> end;
  };
  const Way ways[] = {
      {"SIGTERM", [](Terminal& term) { term.Signal(SIGTERM); }},
      {"SIGHUP", [](Terminal& term) { term.Signal(SIGHUP); }},
      {"SIGQUIT", [](Terminal& term) { term.Signal(SIGQUIT); }},
      {"hang-up", [](Terminal& term) { term.HangUp(); }},
  };
  for (std::size_t i = 0; i < std::size(ways); ++i) {
    SCOPED_TRACE(ways[i].name);
    const std::string user = "someone" + std::to_string(i);
    Terminal term(root_, {"start", "-s", "-e", "D"});
    ASSERT_TRUE(term.WaitScreen(kPrompt)) << term.Screen();
    term.Type("register " + user + "\r");
    ASSERT_TRUE(term.WaitErr("user '" + user + "' created")) << term.Err();
    ASSERT_TRUE(term.WaitScreen(kPrompt)) << term.Screen();
    ways[i].end(term);
    ASSERT_EQ(term.Exit(), 0) << term.Screen();
    EXPECT_THAT(term.Err(), ::testing::EndsWith("\n" + kClosing));
    EXPECT_TRUE(exists(path("D/user-" + user + ".json")));
    EXPECT_THAT(read(path("D/inventory.json")), HasSubstr("\"" + user + "\": \"0x"));
  }
}

// An ending signal while a command runs lets the command finish and show
// its output, then ends the loop and saves.
TEST_F(Repl, EndingSignalDuringACommandClosesAndSaves) {
  copyData("spin.yaml", "m.yaml");
  for (const int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig);
    const std::string lab = "D" + std::to_string(sig);
    ASSERT_EQ(Vornel({"init", "-e", lab}).status, 0);
    Terminal term(root_, {"start", "-s", "-e", lab});
    ASSERT_TRUE(term.WaitScreen(kPrompt)) << term.Screen();
    term.Type("register alice\rset designated.sender alice\rcompile L from manifest(\"m.yaml\")\r");
    ASSERT_TRUE(term.WaitErr("compiled with")) << term.Err();
    term.Type("set config.basefuel 300000000\r");
    ASSERT_TRUE(term.WaitErr("config.basefuel: 300000000\n")) << term.Err();
    ASSERT_TRUE(term.WaitScreen(kPrompt)) << term.Screen();
    term.Type("invoke L.Spin()\r");
    // The editor has the whole line once it echoed the line feed.
    ASSERT_TRUE(term.WaitScreen("invoke L.Spin()\r\n")) << term.Screen();
    ::usleep(50000);
    term.Signal(sig);
    ASSERT_EQ(term.Exit(), 0) << term.Screen();
    EXPECT_THAT(term.Err(), HasSubstr("config.basefuel: 300000000\nExecution Failed! ["));
    EXPECT_THAT(term.Err(), ::testing::EndsWith("\n" + kClosing));
    write("f.logic", "get config.basefuel\n");
    EXPECT_EQ(Vornel({"run", "f.logic", "-e", lab, "-s"}).out, "config.basefuel: 300000000\n");
  }
}

// A second SIGINT or SIGTERM while a call runs stops it: the call fails with
// its writes undone, and the session saves and ends as the first signal
// asked.
TEST_F(Repl, ASecondSignalStopsTheRunningCall) {
  copyData("spinwrite.yaml", "m.yaml");
  struct Case {
    int first;
    int second;
  };
  const Case cases[] = {{SIGINT, SIGINT}, {SIGHUP, SIGTERM}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + " then " + std::to_string(c.second));
    const std::string lab = "D" + std::to_string(c.first);
    ASSERT_EQ(Vornel({"init", "-e", lab}).status, 0);
    Terminal term(root_, {"start", "-s", "-e", lab});
    ASSERT_TRUE(term.WaitScreen(kPrompt)) << term.Screen();
    term.Type("register u1\rset designated.sender u1\rcompile L from manifest(\"m.yaml\")\rdeploy L.Init!()\r");
    ASSERT_TRUE(term.WaitErr("Execution Complete!")) << term.Err();
    term.Type("set config.basefuel 18446744073709551615\r");
    ASSERT_TRUE(term.WaitErr("config.basefuel: 18446744073709551615\n")) << term.Err();
    ASSERT_TRUE(term.WaitScreen(kPrompt)) << term.Screen();
    term.Type("invoke L.Slow!()\r");
    ASSERT_TRUE(term.WaitScreen("invoke L.Slow!()\r\n")) << term.Screen();
    ::usleep(50000);
    term.Signal(c.first);
    // The first signal lets the call run on.
    ::usleep(200000);
    ASSERT_TRUE(term.Running());
    term.Signal(c.second);
    ASSERT_EQ(term.Exit(), 0) << term.Screen();
    EXPECT_THAT(term.Err(), HasSubstr("config.basefuel: 18446744073709551615\nExecution Failed! ["));
    EXPECT_THAT(term.Err(), ::testing::EndsWith("\ncall interrupted: its writes were undone\n" + kClosing));
    // The session was saved, without the stopped call's write.
    write("f.logic", "users\ninvoke L.Get()\n");
    const Ran after = Vornel({"run", "f.logic", "-e", lab});
    EXPECT_THAT(after.out, HasSubstr("1] u1 "));
    EXPECT_THAT(after.out, ::testing::EndsWith("Execution Outputs ||| count: 7 \n"));
  }
}

// A typed exit whose save fails keeps the session at the prompt: exit tries
// again.
TEST_F(Repl, ExitWhoseSaveFailsKeepsThePrompt) {
  Terminal term(root_, {"start", "-s", "-e", "D"});
  ASSERT_TRUE(term.WaitScreen(kPrompt)) << term.Screen();
  term.Type("register alice\r");
  ASSERT_TRUE(term.WaitErr("user 'alice' created")) << term.Err();
  ASSERT_TRUE(term.WaitScreen(kPrompt)) << term.Screen();
  // Nothing can be written where the lab was.
  std::filesystem::rename(path("D"), path("away"));
  term.Type("exit\r");
  ASSERT_TRUE(term.WaitErr(kClosing + "the session was not saved: ")) << term.Err();
  ASSERT_TRUE(term.WaitErr("; type exit to try again, or exit! to leave without saving\n")) << term.Err();
  ASSERT_TRUE(term.WaitScreen(kPrompt)) << term.Screen();
  std::filesystem::rename(path("away"), path("D"));
  term.Type("exit\r");
  EXPECT_EQ(term.Exit(), 0);
  EXPECT_THAT(term.Err(), ::testing::EndsWith("leave without saving\n" + kClosing));
  EXPECT_TRUE(exists(path("D/user-alice.json")));
}

// A session that changed nothing writes nothing at exit: in a lab folder it
// may not write, exit ends it as usual, with status 0.
TEST_F(Repl, ExitAfterOnlyLookingWritesNothing) {
  write("f.logic", "register alice\nset designated.sender alice\nexit\n");
  ASSERT_EQ(Vornel({"run", "f.logic", "-e", "D"}).status, 0);
  std::filesystem::permissions(path("D"), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  const auto before = Snapshot("D");
  Terminal term(root_, {"start", "-s", "-e", "D"});
  ASSERT_TRUE(term.WaitScreen(kPrompt)) << term.Screen();
  term.Type("users\r");
  ASSERT_TRUE(term.WaitErr("1] alice ")) << term.Err();
  ASSERT_TRUE(term.WaitScreen(kPrompt)) << term.Screen();
  term.Type("get users.alice\r");
  ASSERT_TRUE(term.WaitErr("alice\t[")) << term.Err();
  ASSERT_TRUE(term.WaitScreen(kPrompt)) << term.Screen();
  term.Type("exit\r");
  EXPECT_EQ(term.Exit(), 0) << term.Screen();
  EXPECT_THAT(term.Err(), ::testing::EndsWith("]\n" + kClosing));
  EXPECT_EQ(Changed(before, Snapshot("D")), std::vector<std::string>{});
  std::filesystem::permissions(path("D"), std::filesystem::perms::owner_all);
}

// Every way of leaving a session unsaved ends with status 1: exit!, and a
// save that fails when a signal or the end of input ends the loop.
TEST_F(Repl, LeavingUnsavedFailsTheCommand) {
  struct Way {
    std::string name;
    bool saveFails;
    std::function<void(Terminal&)> leave;
    std::string out;  // the end of standard output
  };
  const Way ways[] = {
      {"exit!", false, [](Terminal& term) { term.Type("exit!\r"); }, "the session was not saved\r\n"},
      {"exit, then exit!", true,
       [](Terminal& term) {
         term.Type("exit\r");
         ASSERT_TRUE(term.WaitErr("leave without saving\n")) << term.Err();
         ASSERT_TRUE(term.WaitScreen(kPrompt)) << term.Screen();
         term.Type("exit!\r");
       },
       "the session was not saved\r\n"},
      {"SIGTERM", true, [](Terminal& term) { term.Signal(SIGTERM); }, "No such file or directory\r\n"},
      {"end of input", true, [](Terminal& term) { term.Type("\x04"); }, "No such file or directory\r\n"},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    Terminal term(root_, {"start", "-s", "-e", "D"});
    ASSERT_TRUE(term.WaitScreen(kPrompt)) << term.Screen();
    term.Type("register bob\r");
    ASSERT_TRUE(term.WaitErr("user 'bob' created")) << term.Err();
    ASSERT_TRUE(term.WaitScreen(kPrompt)) << term.Screen();
    if (way.saveFails) std::filesystem::rename(path("D"), path("away"));
    way.leave(term);
    EXPECT_EQ(term.Exit(), 1) << term.Screen();
    EXPECT_THAT(term.Err(), ::testing::EndsWith(kClosing));
    EXPECT_THAT(term.Screen(), ::testing::EndsWith(way.out));
    if (way.saveFails) std::filesystem::rename(path("away"), path("D"));
    EXPECT_FALSE(exists(path("D/user-bob.json")));
    EXPECT_THAT(read(path("D/inventory.json")), ::testing::Not(HasSubstr("bob")));
  }
}

TEST_F(Repl, LinesAndTheirOutputs) {
  Terminal term(root_, {"start", "-e", "D"});
  ASSERT_TRUE(term.WaitScreen(kPrompt)) << term.Screen();
  // An empty line prints nothing; a line of blanks is a command.
  term.Type("\r");
  ASSERT_TRUE(term.WaitScreen(kPrompt));
  term.Type("   \r");
  ASSERT_TRUE(term.WaitErr("invalid command\n")) << term.Err();
  ASSERT_TRUE(term.WaitScreen(kPrompt));
  term.Type("set x [1, big(16)]\r");
  ASSERT_TRUE(term.WaitErr("x: [1 16]\n")) << term.Err();
  ASSERT_TRUE(term.WaitScreen(kPrompt));
  term.Type("get x\r");
  ASSERT_TRUE(term.WaitErr("x: [1 16]\n")) << term.Err();
  ASSERT_TRUE(term.WaitScreen(kPrompt));
  term.Type("exit\r");
  EXPECT_EQ(term.Exit(), 0);
  EXPECT_EQ(term.Err(), "invalid command\nx: [1 16]\nx: [1 16]\n" + kClosing);
  // The banner names the directory; outputs never reach the terminal.
  EXPECT_THAT(term.Screen(), HasSubstr("Vornel Initialized @ \x1b[32mD\x1b[0m"));
  EXPECT_THAT(term.Screen(), ::testing::Not(HasSubstr("x: [1 16]")));
}

// The banner goes to standard output and the answers to standard error:
// each is in colour only when it is a terminal.
TEST_F(Repl, ColourFollowsEachStream) {
  {
    Terminal term(root_, {"start", "-e", "D"});
    ASSERT_TRUE(term.WaitScreen(kPrompt)) << term.Screen();
    term.Type("engines\r");
    ASSERT_TRUE(term.WaitErr("1] VOLM (0.1.6)\n")) << term.Err();
    ASSERT_TRUE(term.WaitScreen(kPrompt)) << term.Screen();
    term.Type("exit\r");
    EXPECT_EQ(term.Exit(), 0);
    EXPECT_THAT(term.Screen(), HasSubstr("Vornel Initialized @ \x1b[32mD\x1b[0m"));
    EXPECT_EQ(term.Err().find('\x1b'), std::string::npos) << term.Err();
  }
  // Both on the terminal, as when typing: all in colour.
  Terminal term(root_, {"start", "-e", "D"}, true);
  ASSERT_TRUE(term.WaitScreen(kPrompt)) << term.Screen();
  term.Type("engines\r");
  ASSERT_TRUE(term.WaitScreen("1] \x1b[32mVOLM\x1b[0m (0.1.6)")) << term.Screen();
  ASSERT_TRUE(term.WaitScreen(kPrompt)) << term.Screen();
  term.Type("exit\r");
  EXPECT_EQ(term.Exit(), 0);
}

TEST_F(Repl, OneSessionPerLabDirectory) {
  Terminal term(root_, {"start", "-e", "D"});
  ASSERT_TRUE(term.WaitScreen(kPrompt)) << term.Screen();
  term.Type("register alice\r");
  ASSERT_TRUE(term.WaitErr("user 'alice' created")) << term.Err();

  // Every other session on the lab is refused at once, and changes nothing.
  write("f.logic", "register bob\nexit\n");
  const std::string inUse = "lab directory 'D' is in use by another vornel session\n";
  const Ran run = Vornel({"run", "f.logic", "-e", "D"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, inUse);
  const Ran start = Vornel({"start", "-s", "-e", "D"});
  EXPECT_EQ(start.status, 1);
  EXPECT_EQ(start.out, std::string(54, '=') + "\n" + inUse);
  const Ran init = Vornel({"init", "-e", "D"});
  EXPECT_EQ(init.out, "could not initialize Vornel directory at 'D': directory already exists\n");

  ASSERT_TRUE(term.WaitScreen(kPrompt)) << term.Screen();
  term.Type("exit\r");
  EXPECT_EQ(term.Exit(), 0);

  // The session's user is saved; once it ended, the next one runs.
  write("f.logic", "register bob\nexit\n");
  EXPECT_EQ(Vornel({"run", "f.logic", "-e", "D", "-s"}).status, 0);
  write("f.logic", "users\n");
  const std::string users = Vornel({"run", "f.logic", "-e", "D", "-s"}).out;
  EXPECT_THAT(users, HasSubstr("alice"));
  EXPECT_THAT(users, HasSubstr("bob"));
}

TEST_F(Repl, PipedInputEndsLikeTheEndOfInput) {
  // No terminal: lines are read plainly and the end of the input closes the
  // session and saves it.
  write("in.txt", "set designated.sender pip\nget designated.sender\n");
  int in = ::open(path("in.txt").c_str(), O_RDONLY);
  ASSERT_GE(in, 0);
  int err[2];
  ASSERT_EQ(::pipe(err), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in, 0);
    ::dup2(err[1], 2);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    if (::chdir(root_.c_str()) != 0) ::_exit(126);
    ::execl(VORNEL_BIN, VORNEL_BIN, "start", "-s", "-e", "D", nullptr);
    ::_exit(127);
  }
  ::close(err[1]);
  ::close(in);
  std::string errText;
  while (drain(err[0], errText)) {
  }
  ::close(err[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(errText, "designated.sender: ref<pip>\ndesignated.sender: pip\n" + kClosing);
  write("f.logic", "get designated.sender\n");
  EXPECT_EQ(sender(), "designated.sender: pip\n");
}

}  // namespace
}  // namespace vornel::lab::testing
