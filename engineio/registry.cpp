/*
 * Keeps one process-wide map from engine kind to a runtime and its crypto driver, created on first
 * use. Registration takes the lock exclusively; lookups share it and return a copy of the
 * shared_ptr, so an object already handed out outlives the replacement of its entry.
 */
#include "engineio/registry.h"

#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "support/invariant.h"

namespace engineio {

namespace {

struct Entry {
  std::shared_ptr<const EngineRuntime> runtime;
  std::shared_ptr<const CryptoDriver> crypto;
};

struct Registry {
  // Written only at start-up; the lock keeps a stray late write safe.
  std::shared_mutex mu;
  // The transparent std::less<> lets find take a string_view without building a std::string.
  std::map<std::string, Entry, std::less<>> entries;
};

Registry& registry() {
  static Registry r;
  return r;
}

}  // namespace

void RegisterRuntime(std::shared_ptr<const EngineRuntime> runtime, std::shared_ptr<const CryptoDriver> crypto) {
  support::Check(runtime != nullptr, "RegisterRuntime: no runtime");
  // Kind() must be read before runtime is moved into the entry below.
  std::string kind = runtime->Kind();
  Registry& r = registry();
  std::unique_lock lock(r.mu);
  r.entries.insert_or_assign(std::move(kind), Entry{std::move(runtime), std::move(crypto)});
}

std::shared_ptr<const EngineRuntime> FetchEngineRuntime(std::string_view kind) {
  Registry& r = registry();
  std::shared_lock lock(r.mu);
  const auto it = r.entries.find(kind);
  return it == r.entries.end() ? nullptr : it->second.runtime;
}

std::shared_ptr<const CryptoDriver> FetchCryptoDriver(std::string_view kind) {
  Registry& r = registry();
  std::shared_lock lock(r.mu);
  const auto it = r.entries.find(kind);
  return it == r.entries.end() ? nullptr : it->second.crypto;
}

}  // namespace engineio
