// Reading a manifest file.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "engineio/manifest.h"

namespace engineio {

namespace {

namespace fs = std::filesystem;

// The absolute, cleaned form of path: no "." or ".." components, no
// repeated or trailing separators.
std::string absolutePath(std::string_view path) {
  std::error_code ec;
  fs::path abs = fs::absolute(fs::path(path), ec);
  if (ec) abs = fs::path(path);
  std::string out = abs.lexically_normal().string();
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

// The text from the last "." of the last path component to its end; empty
// when that component has no ".".
std::string extensionOf(const std::string& path) {
  for (std::size_t i = path.size(); i > 0; --i) {
    const char c = path[i - 1];
    if (c == '/' || c == '\\') break;
    if (c == '.') return path.substr(i - 1);
  }
  return "";
}

support::Result<support::Bytes> readFile(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return support::Failf("open {}: {}", path, std::strerror(errno));
  support::Bytes out;
  std::uint8_t buf[65536];
  for (;;) {
    const std::size_t n = std::fread(buf, 1, sizeof buf, f);
    out.insert(out.end(), buf, buf + n);
    if (n < sizeof buf) break;
  }
  const bool failed = std::ferror(f) != 0;
  const int err = errno;
  std::fclose(f);
  if (failed) return support::Failf("read {}: {}", path, std::strerror(err));
  return out;
}

}  // namespace

support::Result<Manifest> ReadManifestFile(std::string_view path) {
  const std::string abs = absolutePath(path);

  // Only a missing file is reported here; other failures of the test show
  // up when the file is read.
  std::error_code ec;
  (void)fs::status(abs, ec);
  if (ec == std::errc::no_such_file_or_directory) {
    return support::Failf("manifest file not found @ '{}'", abs);
  }

  const std::string ext = extensionOf(abs);
  Encoding encoding;
  if (ext == ".json") {
    encoding = Encoding::JSON;
  } else if (ext == ".zuna") {
    encoding = Encoding::ZUNA;
  } else if (ext == ".yaml") {
    encoding = Encoding::YAML;
  } else {
    return support::Failf("manifest file has unsupported extension: '{}'", ext);
  }

  auto contents = readFile(abs);
  if (!contents) return std::unexpected(contents.error().Wrap("failed to read manifest file"));
  auto m = NewManifest(*contents, encoding);
  if (!m) return std::unexpected(m.error().Wrap(fmt::format("failed to decode {} manifest data", ext)));
  return m;
}

}  // namespace engineio
