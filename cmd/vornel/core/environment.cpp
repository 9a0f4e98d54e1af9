#include "cmd/vornel/core/environment.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <iostream>
#include <new>

#include <fmt/format.h>

#include "cmd/vornel/core/filestore.h"
#include "cmd/vornel/core/save_batch.h"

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
  if (PathExists(dir)) return support::Failf("could not initialize Vornel directory at '{}': directory already exists", dir);
  // The lab directory itself is made here and nowhere else: of two inits
  // racing for one path, only one makes it and writes its index.
  std::string target = dir;
  while (target.size() > 1 && target.back() == '/') target.pop_back();
  const auto slash = target.rfind('/');
  auto st = slash == std::string::npos || slash == 0 ? support::Status() : makeDirs(target.substr(0, slash));
  if (st && ::mkdir(target.c_str(), 0755) != 0) {
    if (errno == EEXIST) return support::Failf("could not initialize Vornel directory at '{}': directory already exists", dir);
    st = support::Failf("mkdir {}: {}", target, std::strerror(errno));
  }
  if (!st) return std::unexpected(st.error().Wrap(fmt::format("could not initialize Vornel directory at '{}'", dir)));
  core::Inventory inventory(dir);
  return support::WrapErr(inventory.Save(), "could not initialize Vornel directory: failed to create inventory file");
}

support::Status Environment::Close(std::string_view message) {
  if (replOn_) std::cerr << message << '\n' << std::flush;
  return inventory_.Save();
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
