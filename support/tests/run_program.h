#pragma once
// Runs a built program for a test: in a given folder, with no input, with
// standard output and standard error captured, optionally with some
// environment variables set or removed and a limit on its address space.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace support::testing {

struct Ran {
  int status = -1;  // the exit status, -1 when killed by a signal
  std::string out;
  std::string err;
};

// A variable to set to a value, or (nullopt) to remove.
using EnvChange = std::pair<std::string, std::optional<std::string>>;

// Reads fd until it reaches its end, appending to text.
inline bool drain(int fd, std::string& text) {
  char buf[65536];
  const ssize_t n = ::read(fd, buf, sizeof buf);
  if (n > 0) text.append(buf, static_cast<std::size_t>(n));
  return n > 0 || (n < 0 && errno == EINTR);
}

// This process's environment with the changes applied.
inline std::vector<std::string> changed_environment(const std::vector<EnvChange>& changes) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    bool changed = false;
    for (const auto& c : changes) changed = changed || c.first == name;
    if (!changed) env.push_back(entry);
  }
  for (const auto& [name, value] : changes) {
    if (value) env.push_back(name + "=" + *value);
  }
  return env;
}

struct RunOptions {
  std::vector<EnvChange> env;
  rlim_t address_limit = RLIM_INFINITY;  // bytes
};

inline Ran RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& dir,
                      const RunOptions& options = {}) {
  int out[2], err[2];
  EXPECT_EQ(::pipe(out), 0);
  EXPECT_EQ(::pipe(err), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, err[0]);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargs;
  for (auto& a : argv) cargs.push_back(a.data());
  cargs.push_back(nullptr);
  std::vector<std::string> env = changed_environment(options.env);
  std::vector<char*> cenv;
  for (auto& e : env) cenv.push_back(e.data());
  cenv.push_back(nullptr);
  pid_t pid = -1;
  // The child inherits the limit; this process takes its own back at once.
  rlimit saved{};
  ::getrlimit(RLIMIT_AS, &saved);
  if (options.address_limit != RLIM_INFINITY) {
    const rlimit lowered{options.address_limit, saved.rlim_max};
    EXPECT_EQ(::setrlimit(RLIMIT_AS, &lowered), 0);
  }
  const int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, cargs.data(), cenv.data());
  if (options.address_limit != RLIM_INFINITY) ::setrlimit(RLIMIT_AS, &saved);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(err[1]);
  Ran ran;
  if (rc != 0) {
    ADD_FAILURE() << "cannot start " << program << ": " << std::strerror(rc);
    ::close(out[0]);
    ::close(err[0]);
    return ran;
  }
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int open = 2;
  while (open > 0 && ::poll(fds, 2, -1) >= 0) {
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      if (!drain(fds[i].fd, i == 0 ? ran.out : ran.err)) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return ran;
}

}  // namespace support::testing
