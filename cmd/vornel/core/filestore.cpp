/*
 * Builds the paths of a lab directory's files, decides which names may appear in them, and turns
 * those files into JSON and back. Account names go through one shape test in both directions:
 * before a new name is accepted, and when a name is cut back out of a file name. Reading separates
 * a missing file, a failed read and bad content, so callers can react to each differently.
 */
#include "cmd/vornel/core/filestore.h"

#include <sys/stat.h>

#include <cerrno>

#include <fmt/format.h>

#include "common/unicode/unicode.h"
#include "support/readfile.h"

namespace vornel::core {

std::string labFilename(const std::string& dir, std::string_view file) {
  // Without this case an empty dir would give "/file", at the root, instead of a path relative to
  // the working directory.
  if (dir.empty()) return std::string(file);
  if (dir.back() == '/') return dir + std::string(file);
  return dir + "/" + std::string(file);
}

bool PathExists(const std::string& path) {
  struct stat st;
  // errno is consulted only after stat has failed; a refused permission, for example, counts as
  // existing.
  return ::stat(path.c_str(), &st) == 0 || errno != ENOENT;
}

bool EntryExists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 || errno != ENOENT;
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

support::Status CheckAccountName(std::string_view kind, std::string_view name) {
  if (!IsIdentifierName(name)) return support::Failf("invalid {} name '{}'", kind, name);
  // Bytes are counted, not letters: 150 letters of two bytes each make 300 and are refused.
  if (name.size() > kMaxNameBytes) {
    return support::Failf("{} name is too long ({} bytes, at most {})", kind, name.size(), kMaxNameBytes);
  }
  return {};
}

std::string userFilename(const std::string& dir, std::string_view name) {
  return labFilename(dir, fmt::format("user-{}.json", name));
}

std::string logicFilename(const std::string& dir, std::string_view name) {
  return labFilename(dir, fmt::format("logic-{}.json", name));
}

std::string inventoryFilename(const std::string& dir) { return labFilename(dir, "inventory.json"); }

std::optional<std::string_view> AccountOfFile(std::string_view file, std::string_view prefix) {
  if (!file.starts_with(prefix) || !file.ends_with(".json")) return std::nullopt;
  // The 5 is the length of ".json": "user-alice.json" has 15 bytes, and 15 - 5 - 5 leaves the 5 of
  // "alice". "user-.json" leaves an empty name, refused below. The result is a view into file and
  // must not outlive its characters.
  const std::string_view name = file.substr(prefix.size(), file.size() - prefix.size() - 5);
  if (!IsIdentifierName(name)) return std::nullopt;
  return name;
}

support::Status loadFile(const std::string& path, const std::function<support::Status(const engineio::Json&)>& decode,
                         std::string* text) {
  if (!PathExists(path)) return support::Fail(ErrMissingFile);
  auto data = support::ReadWholeFileNamed(path, kMaxLabFileBytes);
  if (!data) return std::unexpected(data.error().Wrap("failed to read file"));
  auto undecodable = [](const support::Error& e) {
    return support::Fail(support::Error(ErrUndecodableFile, e.Wrap(ErrUndecodableFile.text).Message()));
  };
  auto j = engineio::ParseJSON(*data);
  if (!j) return undecodable(j.error());
  if (auto st = decode(*j); !st) return undecodable(st.error());
  // Moved only once decode has succeeded, so a failure leaves the caller's text untouched.
  if (text != nullptr) *text = std::move(*data);
  return {};
}

std::string encodeFile(const engineio::Json& j) {
  // With the replace handler, invalid UTF-8 in a string becomes U+FFFD; the default handler would
  // throw.
  return j.dump(1, '\t', false, engineio::Json::error_handler_t::replace);
}

}  // namespace vornel::core
