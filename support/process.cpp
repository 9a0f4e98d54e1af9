#include "support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <optional>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "support/invariant.h"

extern char** environ;

namespace support {

namespace {

std::unexpected<Error> systemError(int code) { return Fail(std::strerror(code)); }

Result<std::string> absolute(const std::string& path) {
  std::error_code ec;
  auto full = std::filesystem::absolute(path, ec);
  if (ec) return Fail(ec.message());
  return full.string();
}

// The folders searched for a bare program name.
std::string searchPath() {
  if (const char* path = std::getenv("PATH")) return path;
  const std::size_t size = ::confstr(_CS_PATH, nullptr, 0);
  std::string path(size, '\0');
  if (size > 0) ::confstr(_CS_PATH, path.data(), size);
  while (!path.empty() && path.back() == '\0') path.pop_back();
  return path;
}

// A descriptor closed when it goes out of scope.
class Fd {
 public:
  Fd() = default;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  int get() const { return fd_; }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

struct Pipe {
  Fd read, write;
};

Status openPipe(Pipe& p) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return systemError(errno);
  p.read.reset(fds[0]);
  p.write.reset(fds[1]);
  return {};
}

// A posix_spawn settings object, destroyed with its scope.
template <class T, int (*Init)(T*), int (*Destroy)(T*)>
class SpawnSettings {
 public:
  SpawnSettings() { Init(&value_); }
  SpawnSettings(const SpawnSettings&) = delete;
  SpawnSettings& operator=(const SpawnSettings&) = delete;
  ~SpawnSettings() { Destroy(&value_); }
  T* get() { return &value_; }

 private:
  T value_;
};

using FileActions = SpawnSettings<posix_spawn_file_actions_t, ::posix_spawn_file_actions_init,
                                  ::posix_spawn_file_actions_destroy>;
using SpawnAttributes = SpawnSettings<posix_spawnattr_t, ::posix_spawnattr_init, ::posix_spawnattr_destroy>;

// A run's clock: the time left until the limit, for poll.
class Deadline {
 public:
  using Clock = std::chrono::steady_clock;

  explicit Deadline(std::chrono::milliseconds limit) {
    const auto now = Clock::now();
    // Compared in milliseconds: the clock's unit could not hold the largest.
    const auto room = std::chrono::duration_cast<std::chrono::milliseconds>(kNone - now);
    if (limit < room) end_ = now + limit;
  }
  // Milliseconds for poll: -1 without a limit, 0 once it has passed.
  int pollTimeout() const {
    if (end_ == kNone) return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end_ - Clock::now());
    if (left.count() <= 0) return 0;
    return static_cast<int>(std::min<std::chrono::milliseconds::rep>(left.count(), 60'000));
  }
  bool passed() const { return end_ != kNone && Clock::now() >= end_; }

 private:
  // The end of a clock without a limit. (Not an optional: GCC 12 then
  // warns of a time read uninitialised.)
  static constexpr Clock::time_point kNone = Clock::time_point::max();
  Clock::time_point end_ = kNone;
};

// The sooner of two poll timeouts, where -1 is none.
int sooner(int a, int b) {
  if (a < 0) return b;
  if (b < 0) return a;
  return std::min(a, b);
}

// A descriptor that becomes readable when the child exits; -1 where the
// system has none, and then the child is waited for once its streams end.
int openPidFd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

// Whether the child has exited, without collecting its status: until it is
// collected, its pid, and so its process group's id, cannot pass to another
// process (true also when there is nothing left to look at).
bool exited(pid_t pid) {
  for (;;) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0) return info.si_pid == pid;
    if (errno != EINTR) return true;
  }
}

// Reads both pipes as data arrives, so that a program filling one of them
// never blocks while this side waits on the other, until both end and the
// child has exited, or a limit stops the run. The child is left for the
// caller to collect.
ProcessEnd drainTogether(pid_t pid, Pipe& out, Pipe& err, const ProcessLimits& limits, std::string& outText,
                         std::string& errText) {
  enum { kOut, kErr, kChild, kCancel, kCount };
  Fd pidFd;
  pidFd.reset(openPidFd(pid));
  pollfd fds[kCount] = {{out.read.get(), POLLIN, 0},
                        {err.read.get(), POLLIN, 0},
                        {pidFd.get(), POLLIN, 0},
                        {limits.cancelFd, POLLIN, 0}};
  std::string* texts[2] = {&outText, &errText};
  const Deadline deadline(limits.time);
  // Set at the child's exit: what still holds the streams then was started
  // by it.
  Deadline held(std::chrono::milliseconds::max());
  std::size_t total = 0;
  char buf[65536];
  const auto open = [&] { return fds[kOut].fd >= 0 || fds[kErr].fd >= 0 || fds[kChild].fd >= 0; };
  const auto limitPassed = [&]() -> std::optional<ProcessEnd> {
    if (deadline.passed()) return ProcessEnd::TimeLimit;
    if (held.passed()) return ProcessEnd::OutputHeld;
    return std::nullopt;
  };
  while (open()) {
    for (pollfd& f : fds) f.revents = 0;
    const int ready = ::poll(fds, kCount, sooner(deadline.pollTimeout(), held.pollTimeout()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return ProcessEnd::Cancelled;  // no way to wait: stop the child
    if (fds[kCancel].fd >= 0 && fds[kCancel].revents != 0) return ProcessEnd::Cancelled;
    if (ready == 0) {
      if (const auto end = limitPassed()) return *end;
    }
    for (int i = kOut; i <= kErr; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      // One byte past the limit tells a full stream from a flooding one.
      const std::size_t left = limits.outputBytes - total;
      const std::size_t room = left < sizeof buf ? left + 1 : sizeof buf;
      const ssize_t n = ::read(fds[i].fd, buf, room);
      if (n > 0) {
        const std::size_t got = static_cast<std::size_t>(n);
        const std::size_t kept = std::min(got, left);
        texts[i]->append(buf, kept);
        total += kept;
        if (kept < got) return ProcessEnd::OutputLimit;
      } else if (n == 0 || errno != EINTR) {
        fds[i].fd = -1;
      }
    }
    if (fds[kChild].fd >= 0 && fds[kChild].revents != 0 && exited(pid)) {
      fds[kChild].fd = -1;
      held = Deadline(limits.heldOutput);
    }
    if (open()) {
      if (const auto end = limitPassed()) return *end;
    }
  }
  // Without a descriptor for the child, it is looked at now and then until
  // it exits, within the same limits.
  while (pidFd.get() < 0 && !exited(pid)) {
    if (deadline.passed()) return ProcessEnd::TimeLimit;
    pollfd cancel{limits.cancelFd, POLLIN, 0};
    if (::poll(&cancel, 1, 10) > 0) return ProcessEnd::Cancelled;
  }
  return ProcessEnd::Exited;
}

std::vector<char*> nullTerminated(const std::vector<std::string>& texts) {
  std::vector<char*> out;
  out.reserve(texts.size() + 1);
  for (const std::string& t : texts) out.push_back(const_cast<char*>(t.c_str()));
  out.push_back(nullptr);
  return out;
}

Result<ProcessOutput> run(const std::vector<std::string>& argv, const std::string& dir, char* const* envp,
                          const ProcessLimits& limits) {
  Check(!argv.empty(), "RunProcess needs the program's name");
  const std::string program = TRY(FindProgram(argv.front()));

  Pipe out, err;
  TRY(openPipe(out));
  TRY(openPipe(err));

  FileActions actions;
  ::posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_adddup2(actions.get(), out.write.get(), 1);
  ::posix_spawn_file_actions_adddup2(actions.get(), err.write.get(), 2);
  ::posix_spawn_file_actions_addchdir_np(actions.get(), dir.c_str());
  // A group of its own, so that stopping the program stops whatever it
  // started too, and a terminal's Ctrl-C reaches this process alone.
  SpawnAttributes attributes;
  ::posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETPGROUP);
  ::posix_spawnattr_setpgroup(attributes.get(), 0);

  const std::vector<char*> args = nullTerminated(argv);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, program.c_str(), actions.get(), attributes.get(), args.data(), envp);
  // The child holds its own copies of the write ends; only its ends keep
  // the pipes open from here on.
  out.write.reset();
  err.write.reset();
  if (rc != 0) return systemError(rc);

  std::string outRaw, errRaw;
  ProcessOutput result;
  result.end = drainTogether(pid, out, err, limits, outRaw, errRaw);
  out.read.reset();
  err.read.reset();
  // However the run ended, its group goes: the program, when a limit stopped
  // it, and whatever it started and left behind. The child is not collected
  // yet, so the group's id is still its own.
  ::kill(-pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return systemError(errno);
  }
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  result.out = std::move(outRaw);
  result.err = std::move(errRaw);
  return result;
}

}  // namespace

Result<std::string> FindProgram(std::string_view name) {
  if (name.empty()) return systemError(ENOENT);
  if (name.find('/') != std::string_view::npos) return absolute(std::string(name));
  const std::string path = searchPath();
  int missing = ENOENT;
  for (std::size_t start = 0;;) {
    const std::size_t colon = path.find(':', start);
    const std::size_t end = colon == std::string::npos ? path.size() : colon;
    // An empty entry is the current folder.
    const std::string dir = end == start ? "." : path.substr(start, end - start);
    const std::string candidate = dir + "/" + std::string(name);
    struct stat st;
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      if (::access(candidate.c_str(), X_OK) == 0) return absolute(candidate);
      missing = EACCES;
    }
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return systemError(missing);
}

Result<ProcessOutput> RunProcess(const std::vector<std::string>& argv, const std::string& dir) {
  return run(argv, dir, environ, {});
}

Result<ProcessOutput> RunProcess(const std::vector<std::string>& argv, const std::string& dir,
                                 const std::vector<std::string>& environment) {
  return run(argv, dir, nullTerminated(environment).data(), {});
}

Result<ProcessOutput> RunProcess(const std::vector<std::string>& argv, const std::string& dir,
                                 const ProcessLimits& limits) {
  return run(argv, dir, environ, limits);
}

}  // namespace support
