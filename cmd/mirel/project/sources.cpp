/*
 * Lists a folder, keeps the names that end in the source extension, reads those files and returns
 * the ones whose header names the wanted module. read_module_sources drives the rest: the project
 * path becomes a folder, its listing is filtered and sorted, and each text is then read, checked
 * as UTF-8 and matched. The helpers below it report errors without a path, and it puts the folder
 * or file name in front.
 */
#include "cmd/mirel/project/sources.h"

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "cmd/mirel/project/header.h"
#include "common/unicode/unicode.h"
#include "support/readfile.h"

namespace mirel {
namespace {

constexpr std::string_view kSourceExtension = ".mirel";
constexpr std::string_view kProjectFile = "mirel.vusk";

// An empty folder is the current one, so the bare name is the path. Both "proj" and "proj/" give
// "proj/a.mirel" for "a.mirel".
std::string join(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The error with the path it is about in front, unless it names the path
// already (as ReadWholeFile's own refusals do).
support::Error naming(const std::string& path, const support::Error& error) {
  // The space makes the whole path match: an error about "a.mirel2" is not taken for one that
  // already names "a.mirel".
  if (error.Message().starts_with(path + " ")) return error;
  return error.Wrap(path);
}

}  // namespace

support::Result<std::vector<FolderEntry>> list_folder(const std::string& folder) {
  // opendir does not accept an empty name, hence ".". The pointer closes the directory on every
  // way out.
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.empty() ? "." : folder.c_str()), ::closedir);
  if (!dir) return support::Fail(std::strerror(errno));
  std::vector<FolderEntry> entries;
  for (;;) {
    // readdir returns null both at the end and on an error, and only errno tells them apart, so it
    // is cleared before each call.
    errno = 0;
    const dirent* e = ::readdir(dir.get());
    // The failure becomes the last entry, not the function's result, so the names read before it
    // are kept.
    if (e == nullptr) {
      // The listing broke off: the rest cannot be read.
      if (errno != 0) entries.emplace_back(support::Fail(std::strerror(errno)));
      break;
    }
    // The name lies in storage that the next readdir may overwrite, so the entry gets a string of
    // its own.
    const std::string_view name = e->d_name;
    if (name != "." && name != "..") entries.emplace_back(std::string(name));
  }
  return entries;
}

std::optional<std::string> is_source_file(const FolderEntry& entry) {
  // The failed entry has to be ruled out first, because the other two checks read the name.
  if (!entry || !common::unicode::IsValidUtf8(*entry) || !entry->ends_with(kSourceExtension)) return std::nullopt;
  return *entry;
}

std::vector<std::string> list_source_files(const std::vector<FolderEntry>& listing) {
  std::vector<std::string> names;
  for (const FolderEntry& entry : listing) {
    if (auto name = is_source_file(entry)) names.push_back(std::move(*name));
  }
  // The listing's order differs between machines; the files' order decides
  // the manifest's and the pairing of test comments.
  std::ranges::sort(names);
  return names;
}

support::Result<std::vector<std::string>> sorted_source_files(const std::string& folder) {
  auto listing = list_folder(folder);
  if (!listing) return support::Fail(listing.error());
  return list_source_files(*listing);
}

std::string project_folder(std::string_view path) {
  if (path.empty()) return ".";
  // This is a plain test of the ending: "proj/mirel.vusk" gives "proj/", and "mirel.vusk" alone
  // gives "".
  if (!path.ends_with(kProjectFile)) return std::string(path);
  while (path.ends_with(kProjectFile)) path.remove_suffix(kProjectFile.size());
  return std::string(path);
}

support::Result<std::string> read_source_text(const std::string& path) {
  auto text = support::ReadWholeFile(path, kMaxSourceBytes);
  if (!text) return support::Fail(text.error());
  if (!common::unicode::IsValidUtf8(*text)) return support::Fail("stream did not contain valid UTF-8");
  return text;
}

support::Result<std::vector<SourceFile>> read_module_sources(std::string_view path, std::string_view module) {
  const std::string folder = project_folder(path);
  auto listing = list_folder(folder);
  if (!listing) return support::Fail(naming(folder.empty() ? "." : folder, listing.error()));
  std::vector<SourceFile> sources;
  std::size_t total = 0;
  // Since the names are sorted before anything is read, the first bad file reported does not
  // depend on the system's listing order.
  for (std::string& name : list_source_files(*listing)) {
    const std::string file = join(folder, name);
    auto text = read_source_text(file);
    if (!text) return support::Fail(naming(file, text.error()));
    if (!header_names(*text, module)) continue;
    // Files of other modules are skipped before this and do not count. The check follows each
    // addition, so a total of exactly kMaxSourceBytes still passes.
    total += text->size();
    if (total > kMaxSourceBytes) {
      return support::Failf("the sources of module {} are larger than {} in total", module,
                            support::ByteSizeText(kMaxSourceBytes));
    }
    sources.push_back({std::move(name), std::move(*text)});
  }
  return sources;
}

}  // namespace mirel
