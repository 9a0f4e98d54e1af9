// Reading a manifest file.
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "engineio/manifest.h"
#include "support/readfile.h"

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

}  // namespace

support::Result<Manifest> ReadManifestFile(std::string_view path, std::size_t maxBytes) {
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

  // Only a regular file is read, so that a FIFO never blocks the reader.
  auto contents = support::ReadWholeFileNamed(abs, maxBytes);
  if (!contents) return std::unexpected(contents.error().Wrap("failed to read manifest file"));
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(contents->data()), contents->size());
  auto m = NewManifest(bytes, encoding);
  if (!m) return std::unexpected(m.error().Wrap(fmt::format("failed to decode {} manifest data", ext)));
  return m;
}

}  // namespace engineio
