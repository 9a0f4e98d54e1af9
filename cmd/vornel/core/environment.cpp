#include "cmd/vornel/core/environment.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <iostream>
#include <new>

#include <fmt/format.h>

#include "cmd/vornel/core/filestore.h"
#include "cmd/vornel/core/save_batch.h"
#include "cmd/vornel/core/save_journal.h"
#include "support/replacefile.h"

namespace vornel::core {

namespace {

// mkdir -p with mode 0755 (the umask applies as usual). The empty path
// fails like any path that cannot be made.
support::Status makeDirs(const std::string& dir) {
  for (std::size_t pos = 0; pos != std::string::npos;) {
    pos = dir.find('/', pos + 1);
    const std::string prefix = dir.substr(0, pos);
    if (::mkdir(prefix.c_str(), 0755) == 0) continue;
    const int err = errno;
    struct stat st;
    if (err == EEXIST && ::stat(prefix.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    return support::Failf("mkdir {}: {}", prefix, std::strerror(err == EEXIST ? ENOTDIR : err));
  }
  return {};
}

// The hidden folder in which init builds the lab BASE: ".BASE.init-PID".
constexpr std::string_view kBuildMark = ".init-";

std::string besideTarget(const std::string& parent, std::string_view name) {
  return parent.empty() ? std::string(name) : labFilename(parent, name);
}

// Removes a build folder that holds nothing but an index and its staged
// files; anything else found in one keeps it where it is.
void removeBuild(const std::string& build) {
  DIR* inside = ::opendir(build.c_str());
  if (inside == nullptr) return;
  std::vector<std::string> files;
  while (const dirent* entry = ::readdir(inside)) {
    const std::string_view file = entry->d_name;
    if (file == "inventory.json" || IsStagedFile(file)) files.emplace_back(file);
  }
  ::closedir(inside);
  for (const std::string& file : files) ::unlink(labFilename(build, file).c_str());
  ::rmdir(build.c_str());
}

// Removes what a killed init of BASE left in parent: its build folders
// whose process is gone.
void removeAbandonedBuilds(const std::string& parent, std::string_view base) {
  DIR* folder = ::opendir(parent.empty() ? "." : parent.c_str());
  if (folder == nullptr) return;
  const std::string prefix = fmt::format(".{}{}", base, kBuildMark);
  std::vector<std::string> abandoned;
  while (const dirent* entry = ::readdir(folder)) {
    const std::string_view name = entry->d_name;
    if (!name.starts_with(prefix)) continue;
    const std::string_view digits = name.substr(prefix.size());
    pid_t pid = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
    if (ec != std::errc() || end != digits.data() + digits.size() || pid <= 0) continue;
    // This process has made none yet: one with its id was another's.
    if (pid != ::getpid() && (::kill(pid, 0) == 0 || errno != ESRCH)) continue;
    abandoned.emplace_back(name);
  }
  ::closedir(folder);
  for (const std::string& name : abandoned) removeBuild(besideTarget(parent, name));
}

// Renames the folder from to a path where nothing may stand: EEXIST when
// something does. Filesystems without the atomic test get a look first.
int renameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  if (PathExists(to)) return EEXIST;
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace

support::Result<std::shared_ptr<Environment>> LoadEnv(const std::string& dir) {
  if (!PathExists(dir)) return support::Failf("could not start Vornel at directory '{}': directory does not exist", dir);
  const std::string context = fmt::format("could not start Vornel at directory '{}'", dir);
  // An index or a journal too large for the memory left ends the opening
  // like any other failure to read it.
  try {
    // The index is read under the lock, so it is the last one a finished
    // session saved.
    auto lock = LabLock::Acquire(dir);
    if (!lock) {
      if (lock.error().Is(ErrLabInUse)) return std::unexpected(std::move(lock.error()));
      return std::unexpected(lock.error().Wrap(context));
    }
    // A save killed mid-way is finished (or dropped) before the index is read.
    if (auto st = FinishInterruptedSave(dir); !st) return std::unexpected(st.error().Wrap(context));
    core::Inventory inventory;
    if (auto st = inventory.Load(dir); !st) return std::unexpected(st.error().Wrap(context));
    if (auto st = inventory.CheckAccountFiles(); !st) return std::unexpected(st.error().Wrap(context));
    const std::vector<std::string> unnamed = inventory.RemoveLeftovers();
    auto env = std::make_shared<Environment>(Environment::Key{}, std::move(inventory), std::move(*lock));
    for (const std::string& file : unnamed) {
      env->warnings_.push_back(fmt::format("account file {} is not named in the index", file));
    }
    return env;
  } catch (const std::bad_alloc&) {
    return support::Failf("{}: out of memory", context);
  }
}

support::Status InitEnv(const std::string& dir) {
  const auto exists = [&dir] {
    return support::Failf("could not initialize Vornel directory at '{}': directory already exists", dir);
  };
  const std::string context = fmt::format("could not initialize Vornel directory at '{}'", dir);
  // Only a path that exists is taken; one that cannot be looked at (under a
  // file, a name too long, the empty path) says why.
  struct stat st;
  if (::stat(dir.c_str(), &st) == 0) return exists();
  if (const int err = errno; err != ENOENT || dir.empty()) {
    return support::Failf("{}: stat {}: {}", context, dir, std::strerror(err));
  }
  std::string target = dir;
  while (target.size() > 1 && target.back() == '/') target.pop_back();
  const auto slash = target.rfind('/');
  const std::string parent = slash == std::string::npos ? "" : slash == 0 ? "/" : target.substr(0, slash);
  const std::string base = target.substr(slash == std::string::npos ? 0 : slash + 1);
  if (!parent.empty() && parent != "/") {
    if (auto st = makeDirs(parent); !st) return std::unexpected(st.error().Wrap(context));
  }
  removeAbandonedBuilds(parent, base);

  // The lab is whole before it takes its name: a kill at any step leaves
  // either no lab or one that opens.
  const std::string build = besideTarget(parent, fmt::format(".{}{}{}", base, kBuildMark, ::getpid()));
  if (::mkdir(build.c_str(), 0755) != 0) {
    return support::Failf("{}: mkdir {}: {}", context, target, std::strerror(errno));
  }
  core::Inventory inventory(build);
  if (auto st = inventory.Save(); !st) {
    removeBuild(build);
    return std::unexpected(st.error().Wrap("could not initialize Vornel directory: failed to create inventory file"));
  }
  // Of two inits racing for one path, only one renames its lab into place.
  if (const int err = renameNoReplace(build, target); err != 0) {
    removeBuild(build);
    if (err == EEXIST || err == ENOTEMPTY) return exists();
    return support::Failf("{}: rename {}: {}", context, target, std::strerror(err));
  }
  // The lab is in place and opens; a retry would find it there.
  if (const int err = support::SyncFolder(parent); err != 0) {
    return support::Failf("initialized Vornel directory at '{}', but it may not survive a crash: sync folder {}: {}",
                          dir, parent.empty() ? "." : parent, std::strerror(err));
  }
  return {};
}

support::Status Environment::Close(std::string_view message) {
  if (replOn_) std::cerr << message << '\n' << std::flush;
  auto saved = inventory_.Save();
  if (!saved && saved.error().Is(ErrSaveUnfinished)) return std::unexpected(saved.error().Wrap(ErrSaveUnfinished.text));
  return saved;
}

const support::HostValue* Environment::Memory(std::string_view name) const {
  const auto it = memory_.find(name);
  return it == memory_.end() ? nullptr : &it->second;
}

void Environment::SetMemory(std::string name, support::HostValue value) {
  memory_.insert_or_assign(std::move(name), std::move(value));
}

void Environment::WipeMemory(std::string_view name) {
  if (const auto it = memory_.find(name); it != memory_.end()) memory_.erase(it);
}

vornel::DisplaySettings Environment::Display() const {
  return {.hexBigInt = inventory_.config.hexBigInt, .hexBytes = inventory_.config.hexBytes};
}

std::string Environment::Format(const support::HostValue& value) const { return FormatValue(value, Display()); }

std::optional<support::HostValue> Environment::GetReference(const support::Reference& ref) const {
  const support::HostValue* v = Memory(ref.name);
  if (v == nullptr) return std::nullopt;
  return *v;
}

std::int64_t Environment::Timestamp() const {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace vornel::core
