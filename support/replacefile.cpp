#include "support/replacefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>

#include <fmt/format.h>

namespace support {

namespace {

std::unexpected<FileFault> fault(std::string_view step, int code) {
  return std::unexpected<FileFault>(FileFault{step, code});
}

constexpr std::string_view kTemporaryMark = ".tmp-";

// Creates a new temporary file "<dir>.<base>.tmp-…" beside path. The file is
// opened with the given bits, so the kernel applies the umask to them (which
// mkstemp's fixed 0600 would not allow without touching the process umask).
// Returns the descriptor, or -1 with errno set.
int createTemporary(const std::string& path, mode_t bits, std::string& tmp) {
  const auto slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  static std::atomic<unsigned> counter = 0;
  for (int attempt = 0;; ++attempt) {
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    tmp = fmt::format("{}.{}{}{}-{}-{:x}", dir, base, kTemporaryMark, ::getpid(), ++counter,
                      static_cast<unsigned long long>(stamp));
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, bits);
    if (fd >= 0 || errno != EEXIST || attempt == 100) return fd;
  }
}

}  // namespace

std::string FileFault::Message() const { return std::strerror(code); }

// Filesystems that cannot sync a folder say EINVAL; they have nothing to make
// durable.
int SyncFolder(const std::string& dir) {
  const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  int err = 0;
  if (::fsync(fd) != 0 && errno != EINVAL) err = errno;
  ::close(fd);
  return err;
}

int WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

namespace {

std::expected<std::string, FileFault> stage(const std::string& path, const FileBody& body, FileMode mode) {
  // The bits the finished file must carry; none to set means the umask'd
  // creation bits stand.
  bool setBits = mode.exact;
  mode_t bits = mode.bits;
  if (!mode.exact) {
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0) {
      if (!S_ISLNK(st.st_mode)) {
        // Renaming needs only the folder's rights: refuse what an in-place
        // overwrite would refuse.
        if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return fault("open", errno);
        setBits = true;
        bits = st.st_mode & 07777;
      }
    } else if (errno != ENOENT) {
      return fault("stat", errno);
    }
  }

  std::string tmp;
  const int fd = createTemporary(path, mode.exact ? mode.bits : 0666, tmp);
  if (fd < 0) return fault("open", errno);
  auto fail = [&](std::string_view step, int err) {
    ::unlink(tmp.c_str());
    return fault(step, err);
  };
  if (setBits && ::fchmod(fd, bits) != 0) {
    const int err = errno;
    ::close(fd);
    return fail("chmod", err);
  }
  if (const int err = body(fd); err != 0) {
    ::close(fd);
    return fail("write", err);
  }
  if (::fsync(fd) != 0) {
    const int err = errno;
    ::close(fd);
    return fail("sync", err);
  }
  if (::close(fd) != 0) return fail("close", errno);
  return tmp;
}

FileBody whole(std::string_view text) {
  return [text](int fd) { return WriteAll(fd, text); };
}

}  // namespace

std::expected<std::string, FileFault> StageFile(const std::string& path, std::string_view text, FileMode mode) {
  return stage(path, whole(text), mode);
}

std::expected<void, FileFault> ReplaceFile(const std::string& path, std::string_view text, FileMode mode) {
  return ReplaceFile(path, whole(text), mode);
}

std::expected<void, FileFault> ReplaceFile(const std::string& path, const FileBody& body, FileMode mode) {
  auto tmp = stage(path, body, mode);
  if (!tmp) return std::unexpected(tmp.error());
  if (::rename(tmp->c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(tmp->c_str());
    return fault("rename", err);
  }
  const auto slash = path.rfind('/');
  if (const int err = SyncFolder(slash == std::string::npos ? std::string() : path.substr(0, slash + 1)); err != 0) {
    return fault("sync folder", err);
  }
  return {};
}

bool IsReplaceTemporary(std::string_view name) {
  const auto mark = name.rfind(kTemporaryMark);
  // A dot, a name of at least one byte, the mark.
  if (mark == std::string_view::npos || mark < 2 || name.front() != '.') return false;
  std::string_view rest = name.substr(mark + kTemporaryMark.size());
  // <pid>-<n>-<hex>
  auto field = [&rest](std::string_view digits, bool last) {
    const auto end = last ? rest.size() : rest.find('-');
    if (end == 0 || end == std::string_view::npos) return false;
    if (rest.substr(0, end).find_first_not_of(digits) != std::string_view::npos) return false;
    rest.remove_prefix(last ? end : end + 1);
    return true;
  };
  return field("0123456789", false) && field("0123456789", false) && field("0123456789abcdef", true);
}

}  // namespace support
