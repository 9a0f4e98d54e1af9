#include "cmd/vornel/core/filestore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "common/unicode/unicode.h"

namespace vornel::core {

namespace {

std::string errnoText(int err) { return std::strerror(err); }

support::Error osError(std::string_view op, std::string_view path, int err) {
  return support::Error(fmt::format("{} {}: {}", op, path, errnoText(err)));
}

std::string joinPath(const std::string& dir, std::string_view file) {
  if (dir.empty()) return std::string(file);
  if (dir.back() == '/') return dir + std::string(file);
  return dir + "/" + std::string(file);
}

support::Result<std::string> readWhole(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return support::Fail(osError("open", path, errno));
  std::string out;
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      ::close(fd);
      return support::Fail(osError("read", path, err));
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

// 0, or the errno of the failed write.
int writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

// Writes text into a new temporary file beside path, makes it durable and
// renames it over path. The temporary file is removed on every failure.
support::Status replaceFile(const std::string& path, std::string_view text) {
  const auto slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string tmp = dir + "." + base + ".tmp-XXXXXX";
  const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) return support::Fail(osError("open", path, errno));
  auto fail = [&](std::string_view op, int err) {
    ::unlink(tmp.c_str());
    return support::Fail(osError(op, path, err));
  };
  // The mode is set explicitly: account files hold state that is the
  // owner's alone, whatever the process umask says.
  if (::fchmod(fd, 0600) != 0) {
    const int err = errno;
    ::close(fd);
    return fail("chmod", err);
  }
  if (const int err = writeAll(fd, text); err != 0) {
    ::close(fd);
    return fail("write", err);
  }
  if (::fsync(fd) != 0) {
    const int err = errno;
    ::close(fd);
    return fail("sync", err);
  }
  if (::close(fd) != 0) return fail("close", errno);
  if (::rename(tmp.c_str(), path.c_str()) != 0) return fail("rename", errno);
  return {};
}

}  // namespace

bool PathExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 || errno != ENOENT;
}

bool IsIdentifierName(std::string_view name) {
  if (name.empty()) return false;
  for (std::size_t i = 0; i < name.size();) {
    const auto r = common::unicode::DecodeRune(name, i);
    // An invalid byte decodes as U+FFFD, which is no letter.
    if (r.value != U'_' && !common::unicode::IsLetter(r.value) && !common::unicode::IsDigit(r.value)) return false;
    i += r.size;
  }
  return true;
}

std::string userFilename(const std::string& dir, std::string_view name) {
  return joinPath(dir, fmt::format("user-{}.json", name));
}

std::string logicFilename(const std::string& dir, std::string_view name) {
  return joinPath(dir, fmt::format("logic-{}.json", name));
}

std::string inventoryFilename(const std::string& dir) { return joinPath(dir, "inventory.json"); }

support::Status loadFile(const std::string& path, const std::function<support::Status(const engineio::Json&)>& decode,
                         std::string* text) {
  if (!PathExists(path)) return support::Fail(ErrMissingFile);
  auto data = readWhole(path);
  if (!data) return std::unexpected(data.error().Wrap("failed to read file"));
  auto j = engineio::ParseJSON(*data);
  if (!j) return std::unexpected(j.error().Wrap("failed to decode file"));
  if (auto st = decode(*j); !st) return std::unexpected(st.error().Wrap("failed to decode file"));
  if (text != nullptr) *text = std::move(*data);
  return {};
}

std::string encodeFile(const engineio::Json& j) {
  return j.dump(1, '\t', false, engineio::Json::error_handler_t::replace);
}

support::Status saveFile(const std::string& path, std::string_view text) {
  return support::WrapErr(replaceFile(path, text), "failed to write file");
}

}  // namespace vornel::core
