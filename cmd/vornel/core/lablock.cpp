#include "cmd/vornel/core/lablock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "cmd/vornel/core/filestore.h"

namespace vornel::core {

support::Result<LabLock> LabLock::Acquire(const std::string& dir) {
  const std::string path = labFilename(dir, ".lock");
  // The file is only a handle for the lock: it stays empty and is never
  // removed (removing it would let two sessions lock two different files).
  // Opened without waiting: a FIFO put in its place must not block the
  // opening of the lab; it is refused below.
  constexpr int kFlags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | kFlags, 0600);
  if (fd < 0) {
    const int err = errno;
    // A lab the user may read but not write can still be locked through an
    // existing lock file.
    const bool readOnly = err == EACCES || err == EROFS;
    if (readOnly) fd = ::open(path.c_str(), O_RDONLY | kFlags);
    // Without one, a folder nobody here may write needs no lock: no session
    // of ours can save into it, so none can overwrite another's save.
    if (fd < 0 && readOnly && errno == ENOENT && ::access(dir.c_str(), W_OK) != 0) return LabLock(-1);
    if (fd < 0) return support::Failf("open {}: {}", path, std::strerror(err));
  }
  LabLock lock(fd);
  struct stat st;
  if (::fstat(fd, &st) != 0) return support::Failf("stat {}: {}", path, std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return support::Failf("{} is not a regular file", path);
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return lock;
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) {
      return support::Fail(
          support::Error(ErrLabInUse, fmt::format("lab directory '{}' is in use by another vornel session", dir)));
    }
    return support::Failf("lock {}: {}", path, std::strerror(errno));
  }
}

LabLock& LabLock::operator=(LabLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

LabLock::~LabLock() {
  // Closing the only descriptor of the open file releases the lock.
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace vornel::core
