#include "support/readfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace support {

namespace {

// How much more room a file that grows while it is read gets at a time.
constexpr std::size_t kGrowBytes = 65536;

std::unexpected<Error> notRegular(const std::string& path) {
  return Fail(Error(ErrNotRegularFile, fmt::format("{} is not a regular file", path)));
}

std::unexpected<Error> tooLarge(const std::string& path, std::size_t maxBytes) {
  return Fail(Error(ErrFileTooLarge, fmt::format("{} is larger than {}", path, ByteSizeText(maxBytes))));
}

}  // namespace

std::string ByteSizeText(std::size_t bytes) {
  constexpr std::size_t kKiB = 1024;
  if (bytes >= kKiB * kKiB && bytes % (kKiB * kKiB) == 0) return fmt::format("{} MiB", bytes / (kKiB * kKiB));
  if (bytes >= kKiB && bytes % kKiB == 0) return fmt::format("{} KiB", bytes / kKiB);
  return fmt::format("{} bytes", bytes);
}

Status CheckFileKind(const std::string& path, std::size_t maxBytes) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return Fail(std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return notRegular(path);
  if (static_cast<std::size_t>(st.st_size) > maxBytes) return tooLarge(path, maxBytes);
  return {};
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
  // Read straight into the string, with room for one byte more than the
  // size to see the end: a copy through a buffer cost as much as the rest.
  std::string text;
  text.reserve(static_cast<std::size_t>(st.st_size) + 1);
  int err = 0;
  // The file may grow while it is read: no more than one byte past the
  // limit is taken.
  while (text.size() <= maxBytes) {
    const std::size_t at = text.size();
    const std::size_t room = text.capacity() > at ? text.capacity() - at : kGrowBytes;
    const std::size_t left = maxBytes - at;
    const std::size_t want = left < room ? left + 1 : room;
    ssize_t n = 0;
    text.resize_and_overwrite(at + want, [&](char* data, std::size_t) {
      n = ::read(fd, data + at, want);
      if (n < 0) err = errno;
      return at + static_cast<std::size_t>(std::max<ssize_t>(n, 0));
    });
    if (n == 0) break;
    if (n < 0 && err != EINTR) break;
    err = 0;
  }
  ::close(fd);
  if (err != 0) return Fail(std::strerror(err));
  if (text.size() > maxBytes) return tooLarge(path, maxBytes);
  return text;
}

Result<std::string> ReadWholeFileNamed(const std::string& path, std::size_t maxBytes) {
  auto text = ReadWholeFile(path, maxBytes);
  if (text || text.error().Is(ErrNotRegularFile) || text.error().Is(ErrFileTooLarge)) return text;
  return std::unexpected(text.error().Wrap(fmt::format("read {}", path)));
}

}  // namespace support
