#pragma once
// Runs the built vornel executable in a scratch directory: through pipes
// (Vornel) or on a pseudo-terminal with standard error kept apart
// (Terminal).
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "cmd/vornel/core/tests/labdir.h"
#include "cmd/vornel/lab/tests/lab_runs.h"
#include "support/tests/run_program.h"

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace vornel::lab::testing {

using support::testing::drain;
using support::testing::Ran;

class Scratch : public core::testing::ScratchDir {
 protected:
  // The folder dir and each entry in it ("." for the folder itself) with
  // its inode, time of modification and content: a write, a rename or a
  // removal of any of them shows.
  std::map<std::string, std::string> Snapshot(const std::string& dir) const {
    const auto stamp = [](const std::string& p) {
      struct stat st {};
      EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
      return std::to_string(st.st_ino) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
             std::to_string(st.st_mtim.tv_nsec);
    };
    std::map<std::string, std::string> out{{".", stamp(path(dir))}};
    for (const std::string& name : list(path(dir))) {
      out[name] = stamp(path(dir + "/" + name)) + "\n" + read(path(dir + "/" + name));
    }
    return out;
  }
  // The entries that differ between two snapshots, sorted.
  static std::vector<std::string> Changed(const std::map<std::string, std::string>& before,
                                          const std::map<std::string, std::string>& after) {
    std::set<std::string> names;
    for (const auto& [name, entry] : before) {
      if (!after.contains(name) || after.at(name) != entry) names.insert(name);
    }
    for (const auto& [name, entry] : after) {
      if (!before.contains(name)) names.insert(name);
    }
    return {names.begin(), names.end()};
  }

  // Files are named relative to the scratch directory, where vornel runs.
  void write(const std::string& name, const std::string& text) const { ScratchDir::write(path(name), text); }

  // Copies a file of the test data into the scratch directory.
  void copyData(const std::string& from, const std::string& to) const {
    write(to, read(std::string(TEST_DATA_DIR) + "/" + from));
  }

  // vornel with args, run in the scratch directory with no input; with an
  // address-space limit in bytes when one is given.
  Ran Vornel(const std::vector<std::string>& args, rlim_t addressLimit = RLIM_INFINITY) const {
    return RunLab(root_, args, addressLimit);
  }
};

// A scratch directory with a fresh lab directory "D" in it.
class Program : public Scratch {
 protected:
  void init() { ASSERT_EQ(InitLab(root_).out, kInitialized); }
  // Writes the formula lines into f.logic and runs it on D.
  Ran formula(const std::string& text, std::vector<std::string> extra = {}, rlim_t addressLimit = RLIM_INFINITY) {
    return RunFormula(root_, text, extra, addressLimit);
  }
};

// vornel on a pseudo-terminal: standard input and output are the terminal,
// standard error is a pipe of its own, or the terminal too (errToo: then Err
// stays empty).
class Terminal {
 public:
  Terminal(const std::string& dir, const std::vector<std::string>& args, bool errToo = false) {
    int err[2];
    EXPECT_EQ(::pipe(err), 0);
    winsize size{};
    size.ws_row = 40;
    size.ws_col = 120;
    pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      if (!errToo) ::dup2(err[1], 2);
      ::close(err[0]);
      ::close(err[1]);
      if (::chdir(dir.c_str()) != 0) ::_exit(126);
      std::vector<std::string> argv{VORNEL_BIN};
      argv.insert(argv.end(), args.begin(), args.end());
      std::vector<char*> cargs;
      for (auto& a : argv) cargs.push_back(a.data());
      cargs.push_back(nullptr);
      ::execv(VORNEL_BIN, cargs.data());
      ::_exit(127);
    }
    ::close(err[1]);
    err_ = err[0];
    if (errToo) {
      ::close(err_);
      err_ = -1;
    }
  }
  ~Terminal() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(master_);
    ::close(err_);
  }

  void Type(std::string_view keys) const { EXPECT_EQ(::write(master_, keys.data(), keys.size()), ssize_t(keys.size())); }
  void Signal(int sig) const { EXPECT_EQ(::kill(pid_, sig), 0); }
  // Closes the terminal's far side, as a closed terminal window does.
  void HangUp() {
    ::close(master_);
    master_ = -1;
  }

  // Reads the terminal (or standard error) until text has appeared after
  // what earlier waits consumed; false after a few seconds without it.
  bool WaitScreen(std::string_view text) { return waitFor(master_, screen_, screenSeen_, text); }
  bool WaitErr(std::string_view text) { return waitFor(err_, errText_, errSeen_, text); }

  // Waits for the program to end and gives its exit status; -1 when a signal
  // ended it or it did not end.
  int Exit() {
    int status = 0;
    for (int i = 0; i < 500; ++i) {
      drainAvailable();
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        drainAvailable();
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      ::usleep(10000);
    }
    return -1;
  }

  // Whether the program still runs (an ended one is left for Exit).
  bool Running() const {
    siginfo_t info{};
    return pid_ > 0 && ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == 0;
  }

  const std::string& Screen() const { return screen_; }
  const std::string& Err() const { return errText_; }

 private:
  bool waitFor(int fd, std::string& text, std::size_t& seen, std::string_view want) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      if (const auto at = text.find(want, seen); at != std::string::npos) {
        seen = at + want.size();
        return true;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      if (!drain(fd, text)) return false;
    }
  }
  void drainAvailable() {
    for (int fd : {master_, err_}) {
      pollfd p{fd, POLLIN, 0};
      while (::poll(&p, 1, 0) > 0 && drain(fd, fd == master_ ? screen_ : errText_)) {
      }
    }
  }

  pid_t pid_ = -1;
  int master_ = -1;
  int err_ = -1;
  std::string screen_;
  std::string errText_;
  std::size_t screenSeen_ = 0;
  std::size_t errSeen_ = 0;
};

}  // namespace vornel::lab::testing
