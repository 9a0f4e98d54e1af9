#include "support/process.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include <fmt/format.h>

#include "support/tests/run_program.h"

namespace support {
namespace {

namespace fs = std::filesystem;

class Processes : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::canonical(fs::temp_directory_path()) /
           fmt::format("process-{}-{}", ::getpid(), ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "bin");
    fs::create_directories(dir_ / "elsewhere");
    if (const char* path = std::getenv("PATH")) savedPath_ = path;
  }
  void TearDown() override {
    if (savedPath_) {
      ::setenv("PATH", savedPath_->c_str(), 1);
    } else {
      ::unsetenv("PATH");
    }
    fs::remove_all(dir_);
  }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  // A shell script at bin/<name>, made executable unless said otherwise.
  std::string script(const std::string& name, const std::string& body, mode_t mode = 0755) const {
    const std::string p = path("bin/" + name);
    std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
    ::chmod(p.c_str(), mode);
    return p;
  }

  static ProcessOutput run(const std::vector<std::string>& argv, const std::string& dir) {
    auto ran = RunProcess(argv, dir);
    EXPECT_TRUE(ran.has_value()) << (ran ? "" : ran.error().Message());
    return ran ? *ran : ProcessOutput{};
  }

  fs::path dir_;
  std::optional<std::string> savedPath_;
};

TEST_F(Processes, StatusAndBothStreams) {
  const struct {
    std::string_view name;
    std::vector<std::string> argv;
    int status;
    std::string out, err;
    int signal = 0;
  } cases[] = {
      {"both streams and a status", {"/bin/sh", "-c", "printf out; printf err >&2; exit 3"}, 3, "out", "err"},
      // Words reach the program as they are: no shell splits or expands them.
      {"arguments verbatim", {"printf", "%s|", "a b", "$HOME", "*", ""}, 0, "a b|$HOME|*||", ""},
      // Standard input is the null device: a reader ends at once.
      {"no input", {"cat"}, 0, "", ""},
      // Bytes that are not UTF-8 stay what they are, never U+FFFD.
      {"invalid bytes kept", {"printf", "a\\377b\\303"}, 0, "a\377b\303", ""},
      {"ended by a signal", {"/bin/sh", "-c", "printf x; kill -9 $$"}, -1, "x", "", SIGKILL},
      {"ended by its own fault", {"/bin/sh", "-c", "kill -SEGV $$"}, -1, "", "", SIGSEGV},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ProcessOutput ran = run(c.argv, dir_.string());
    EXPECT_EQ(ran.status, c.status);
    EXPECT_EQ(ran.signal, c.signal);
    EXPECT_EQ(ran.out, c.out);
    EXPECT_EQ(ran.err, c.err);
  }
}

TEST_F(Processes, AGivenEnvironmentIsTheWholeEnvironment) {
  // The program is still found through this process's PATH.
  const auto ran = RunProcess({"env"}, dir_.string(), {"A=b", "C="});
  ASSERT_TRUE(ran.has_value());
  EXPECT_EQ(ran->out, "A=b\nC=\n");
}

TEST_F(Processes, LargeOutputOnBothStreamsDoesNotStall) {
  // Far beyond a pipe's buffer, on standard error first: a reader that
  // waited on standard output alone would never see the program end.
  const std::string big = "head -c 1048576 /dev/zero | tr '\\0' ";
  const ProcessOutput ran = run({"/bin/sh", "-c", big + "e >&2; " + big + "o; " + big + "e >&2"}, dir_.string());
  EXPECT_EQ(ran.status, 0);
  EXPECT_EQ(ran.out, std::string(1 << 20, 'o'));
  EXPECT_EQ(ran.err, std::string(2 << 20, 'e'));
}

TEST_F(Processes, RunsInTheGivenFolderAndLeavesOursAlone) {
  const fs::path before = fs::current_path();
  EXPECT_EQ(run({"pwd"}, path("elsewhere")).out, path("elsewhere") + "\n");
  EXPECT_EQ(fs::current_path(), before);

  const auto missing = RunProcess({"pwd"}, path("nowhere"));
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().Message(), "No such file or directory");
}

TEST_F(Processes, ProgramsAreFoundFromThisProcessFolder) {
  script("tool", "echo tool ran in \"$(pwd)\"");
  // A relative path holding "/" means the same file as it does here, not
  // one below the folder the program is started in.
  const std::string relative = fs::relative(path("bin/tool"), fs::current_path()).string();
  ASSERT_NE(relative.find('/'), std::string::npos);
  EXPECT_EQ(run({relative}, path("elsewhere")).out, "tool ran in " + path("elsewhere") + "\n");
  EXPECT_EQ(FindProgram(relative).value(), fs::absolute(relative).string());

  // A bare name is looked up in PATH, relative entries against this folder.
  ::setenv("PATH", (path("elsewhere") + ":" + relative.substr(0, relative.rfind('/'))).c_str(), 1);
  EXPECT_EQ(run({"tool"}, path("elsewhere")).out, "tool ran in " + path("elsewhere") + "\n");
  EXPECT_EQ(FindProgram("tool").value(), fs::absolute(relative).string());

  script("plain", "echo", 0644);
  const struct {
    std::string name;
    std::string message;
  } failures[] = {
      {"nosuchtool", "No such file or directory"},
      {"plain", "Permission denied"},
      {"./bin/nosuchtool", "No such file or directory"},
      {path("bin/plain"), "Permission denied"},
      {"", "No such file or directory"},
  };
  for (const auto& f : failures) {
    SCOPED_TRACE(f.name);
    const auto ran = RunProcess({f.name}, dir_.string());
    ASSERT_FALSE(ran.has_value());
    EXPECT_EQ(ran.error().Message(), f.message);
  }
}

TEST_F(Processes, LimitsStopTheProgramAndWhatItStarted) {
  using namespace std::chrono_literals;
  const ProcessLimits small{.time = 2s, .outputBytes = 100000, .heldOutput = 200ms};
  const struct {
    std::string_view name;
    std::string body;
    ProcessEnd end;
    std::size_t printed;  // bytes on both streams together
  } cases[] = {
      {"within the limits", "printf 12345; printf 678 >&2", ProcessEnd::Exited, 8},
      {"exactly the output limit", "head -c 100000 /dev/zero", ProcessEnd::Exited, 100000},
      {"a sleeper", "printf started; sleep 30", ProcessEnd::TimeLimit, 7},
      {"streams closed, still running", "exec >&- 2>&-; sleep 30", ProcessEnd::TimeLimit, 0},
      {"a flood", "yes flood", ProcessEnd::OutputLimit, 100000},
      {"a flood on both streams", "yes out & yes err >&2", ProcessEnd::OutputLimit, 100000},
      // Stopped well before the time limit, with the holder's group.
      {"exited, a child holds the output", "printf done; sleep 30 &", ProcessEnd::OutputHeld, 4},
      {"exited, a child closes the output in time", "printf done; (sleep 0.05; printf late) &", ProcessEnd::Exited, 8},
      // Every script leaves a child before its output; this one's pid is
      // that of a child left after it.
      {"exited, a child left after the output", "printf done; sleep 60 >/dev/null 2>&1 & echo $! > pids",
       ProcessEnd::Exited, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The script leaves the pid of a child of its own that would outlive it.
    const std::string pids = path("pids");
    fs::remove(pids);
    const std::string program = script("limited", "sleep 60 >/dev/null 2>&1 & echo $! > '" + pids + "'\n" + c.body);
    const auto ran = RunProcess({program}, dir_.string(), small);
    ASSERT_TRUE(ran.has_value()) << ran.error().Message();
    EXPECT_EQ(ran->end, c.end);
    EXPECT_EQ(ran->out.size() + ran->err.size(), c.printed);
    pid_t child = 0;
    std::ifstream(pids) >> child;
    ASSERT_GT(child, 0);
    // However the run ended, the child left in the program's group went
    // with it.
    EXPECT_TRUE(testing::ProcessGoneElseKill(child)) << "the program's own child still runs";
  }
}

TEST_F(Processes, ACancelDescriptorStopsTheProgram) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ASSERT_EQ(::write(fds[1], "x", 1), 1);
  const auto ran = RunProcess({"/bin/sh", "-c", "sleep 30"}, dir_.string(), ProcessLimits{.cancelFd = fds[0]});
  ::close(fds[0]);
  ::close(fds[1]);
  ASSERT_TRUE(ran.has_value());
  EXPECT_EQ(ran->end, ProcessEnd::Cancelled);
  EXPECT_EQ(ran->status, -1);
}

}  // namespace
}  // namespace support
