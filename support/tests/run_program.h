#pragma once
// Runs a built program for a test through support::RunProcess: in a given
// folder, with no input, with standard output and standard error captured,
// optionally with some environment variables set or removed and a limit on
// its address space.
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/process.h"

extern char** environ;

namespace support::testing {

using Ran = ProcessOutput;

// A variable to set to a value, or (nullopt) to remove.
using EnvChange = std::pair<std::string, std::optional<std::string>>;

// Reads fd once, appending to text; false at its end.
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
  std::vector<std::string> argv;
  // prlimit lowers the limit for the program alone, never for this process.
  if (options.address_limit != RLIM_INFINITY) {
    argv = {"prlimit", "--as=" + std::to_string(options.address_limit), "--"};
  }
  argv.push_back(program);
  argv.insert(argv.end(), args.begin(), args.end());
  auto ran = options.env.empty() ? RunProcess(argv, dir) : RunProcess(argv, dir, changed_environment(options.env));
  if (!ran) {
    ADD_FAILURE() << "cannot start " << program << ": " << ran.error().Message();
    return Ran{};
  }
  return *ran;
}

// Whether the process has ended, looked at for up to two seconds (a killed
// process takes a moment). A zombie counts as ended: whoever adopted it may
// never reap it.
inline bool ProcessGone(pid_t pid) {
  for (int i = 0; i < 200; ++i) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const std::size_t state = line.rfind(')') + 2;
    if (state < line.size() && line[state] == 'Z') return true;
    ::usleep(10000);
  }
  return false;
}

// ProcessGone, and a process that is not gone is killed, so that a test that
// finds one leaves nothing running (a stray child may hold a descriptor of
// the test runner and keep it waiting).
inline bool ProcessGoneElseKill(pid_t pid) {
  if (ProcessGone(pid)) return true;
  ::kill(pid, SIGKILL);
  return false;
}

}  // namespace support::testing
