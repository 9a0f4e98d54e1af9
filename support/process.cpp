#include "support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "common/unicode/unicode.h"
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

class FileActions {
 public:
  FileActions() { ::posix_spawn_file_actions_init(&actions_); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  ~FileActions() { ::posix_spawn_file_actions_destroy(&actions_); }
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

// Reads both pipes as data arrives, so that a program filling one of them
// never blocks while this side waits on the other.
void drainTogether(Pipe& out, Pipe& err, std::string& outText, std::string& errText) {
  pollfd fds[2] = {{out.read.get(), POLLIN, 0}, {err.read.get(), POLLIN, 0}};
  std::string* texts[2] = {&outText, &errText};
  int open = 2;
  char buf[65536];
  while (open > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;  // the pipes close with the caller's Fds; the child sees that
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        texts[i]->append(buf, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        fds[i].fd = -1;
        --open;
      }
    }
  }
}

std::string asText(std::string raw) {
  if (common::unicode::IsValidUtf8(raw)) return raw;
  return common::unicode::EncodeUtf8(common::unicode::DecodeUtf8(raw));
}

std::vector<char*> nullTerminated(const std::vector<std::string>& texts) {
  std::vector<char*> out;
  out.reserve(texts.size() + 1);
  for (const std::string& t : texts) out.push_back(const_cast<char*>(t.c_str()));
  out.push_back(nullptr);
  return out;
}

Result<ProcessOutput> run(const std::vector<std::string>& argv, const std::string& dir, char* const* envp) {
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

  const std::vector<char*> args = nullTerminated(argv);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, program.c_str(), actions.get(), nullptr, args.data(), envp);
  // The child holds its own copies of the write ends; only its ends keep
  // the pipes open from here on.
  out.write.reset();
  err.write.reset();
  if (rc != 0) return systemError(rc);

  std::string outRaw, errRaw;
  drainTogether(out, err, outRaw, errRaw);
  out.read.reset();
  err.read.reset();

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return systemError(errno);
  }
  ProcessOutput result;
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = asText(std::move(outRaw));
  result.err = asText(std::move(errRaw));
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
  return run(argv, dir, environ);
}

Result<ProcessOutput> RunProcess(const std::vector<std::string>& argv, const std::string& dir,
                                 const std::vector<std::string>& environment) {
  return run(argv, dir, nullTerminated(environment).data());
}

}  // namespace support
