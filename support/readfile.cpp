#include "support/readfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace support {

namespace {

std::unexpected<Error> notRegular(const std::string& path) { return Failf("{} is not a regular file", path); }

std::unexpected<Error> tooLarge(const std::string& path, std::size_t maxBytes) {
  return Failf("{} is larger than {}", path, ByteSizeText(maxBytes));
}

}  // namespace

std::string ByteSizeText(std::size_t bytes) {
  constexpr std::size_t kKiB = 1024;
  if (bytes >= kKiB * kKiB && bytes % (kKiB * kKiB) == 0) return fmt::format("{} MiB", bytes / (kKiB * kKiB));
  if (bytes >= kKiB && bytes % kKiB == 0) return fmt::format("{} KiB", bytes / kKiB);
  return fmt::format("{} bytes", bytes);
}

Result<std::string> ReadWholeFile(const std::string& path, std::size_t maxBytes) {
  // Looked at before it is opened: opening a FIFO for reading would wait
  // for a writer. The second look, on the open file, closes the gap in
  // which the name could be replaced.
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return Fail(std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return notRegular(path);
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Fail(std::strerror(errno));
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return notRegular(path);
  }
  if (static_cast<std::size_t>(st.st_size) > maxBytes) {
    ::close(fd);
    return tooLarge(path, maxBytes);
  }
  std::string text;
  text.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  int err = 0;
  // The file may grow while it is read: no more than the limit is taken.
  while (text.size() <= maxBytes) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      text.append(buf, static_cast<std::size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      err = errno;
      break;
    }
  }
  ::close(fd);
  if (err != 0) return Fail(std::strerror(err));
  if (text.size() > maxBytes) return tooLarge(path, maxBytes);
  return text;
}

}  // namespace support
