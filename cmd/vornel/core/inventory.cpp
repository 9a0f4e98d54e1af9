#include "cmd/vornel/core/inventory.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <new>
#include <type_traits>
#include <vector>

#include <fmt/format.h>

#include "cmd/vornel/core/filestore.h"
#include "cmd/vornel/core/save_batch.h"
#include "support/format.h"
#include "support/invariant.h"
#include "support/readfile.h"

namespace vornel::core {

using engineio::Json;
using engineio::ReadMember;

namespace {

// The identifiers are read from their JSON strings directly: the index is
// read at every start of the lab, and a reparse per entry would dominate it.
support::Status readValue(const Json& v, common::Address& out) {
  if (v.is_null()) return {};
  if (!v.is_string()) return support::Fail(engineio::JSONTypeError(v, "common.Address"));
  return out.UnmarshalText(v.get_ref<const std::string&>());
}

// "0x" and a decodable identifier; null reads as empty text and so fails.
support::Status readValue(const Json& v, common::LogicID& out) {
  if (!v.is_null() && !v.is_string()) return support::Fail(engineio::JSONTypeError(v, "common.LogicID"));
  const std::string_view text = v.is_string() ? std::string_view(v.get_ref<const std::string&>()) : "";
  if (!text.starts_with("0x")) return support::Fail("missing 0x prefix");
  common::LogicID id{std::string(text.substr(2))};
  if (auto identifier = id.Identifier(); !identifier) return std::unexpected(std::move(identifier.error()));
  out = std::move(id);
  return {};
}

// A name table of the index: each name must be identifier-shaped.
template <class V>
support::Status readTable(const Json& j, std::map<std::string, V, std::less<>>& out, std::string_view what) {
  out.clear();
  if (j.is_null()) return {};
  if (!j.is_object()) return support::Fail(engineio::JSONTypeError(j, fmt::format("map[string]{}", what)));
  for (auto it = j.begin(); it != j.end(); ++it) {
    if (!IsIdentifierName(it.key())) {
      return support::Failf("invalid {} name {}: a name holds only letters, digits and '_'", what,
                            support::QuoteValue(it.key(), [](std::string_view name) {
                              return engineio::DumpJSON(Json(std::string(name)));
                            }));
    }
    V value;
    if (auto st = readValue(it.value(), value); !st) return st;
    out.insert_or_assign(out.end(), it.key(), std::move(value));
  }
  return {};
}

// The index as the lab writes it.
Json indexDocument(const LabConfig& config, const std::string& sender, const std::string& receiver,
                   const std::map<std::string, common::Address, std::less<>>& users,
                   const std::map<std::string, common::LogicID, std::less<>>& logics) {
  Json configJSON = Json::object();
  configJSON["HexBigInt"] = config.hexBigInt;
  configJSON["HexBytes"] = config.hexBytes;
  configJSON["BaseFuel"] = config.baseFuel;
  Json usersJSON = Json::object();
  for (const auto& [name, address] : users) engineio::AppendMember(usersJSON, name, address.MarshalText());
  Json logicsJSON = Json::object();
  for (const auto& [name, id] : logics) engineio::AppendMember(logicsJSON, name, "0x" + id.String());
  Json out = Json::object();
  out["Config"] = std::move(configJSON);
  out["Sender"] = sender;
  out["Receiver"] = receiver;
  out["Users"] = std::move(usersJSON);
  out["Logics"] = std::move(logicsJSON);
  return out;
}

}  // namespace

support::Status Inventory::Load(const std::string& dir) { return Load(dir, inventoryFilename(dir)); }

support::Status Inventory::Load(const std::string& dir, const std::string& path) {
  // Read over the zero values of a fresh record; a key the file lacks is
  // refused below, never taken as that zero.
  LabConfig config{false, false, 0};
  std::string sender, receiver;
  std::map<std::string, common::Address, std::less<>> users;
  std::map<std::string, common::LogicID, std::less<>> logics;
  Json written;
  auto decode = [&](const Json& j) -> support::Status {
    if (!j.is_object()) return support::Fail(engineio::JSONTypeError(j, "core.Inventory"));
    if (auto st = ReadMember(j, "Config",
                         [&](const Json& c) -> support::Status {
                           if (c.is_null()) return {};
                           if (!c.is_object()) return support::Fail(engineio::JSONTypeError(c, "core.LabConfig"));
                           if (auto st = ReadMember(c, "HexBigInt",
                                                [&](const Json& v) { return engineio::ReadJSON(v, config.hexBigInt); });
                               !st) {
                             return st;
                           }
                           if (auto st = ReadMember(c, "HexBytes",
                                                [&](const Json& v) { return engineio::ReadJSON(v, config.hexBytes); });
                               !st) {
                             return st;
                           }
                           return ReadMember(c, "BaseFuel",
                                         [&](const Json& v) { return engineio::ReadJSON(v, config.baseFuel); });
                         });
        !st) {
      return st;
    }
    if (auto st = ReadMember(j, "Sender", [&](const Json& v) { return engineio::ReadJSON(v, sender); }); !st) return st;
    if (auto st = ReadMember(j, "Receiver", [&](const Json& v) { return engineio::ReadJSON(v, receiver); }); !st) {
      return st;
    }
    if (auto st = ReadMember(j, "Users", [&](const Json& v) { return readTable(v, users, "user"); }); !st) return st;
    if (auto st = ReadMember(j, "Logics", [&](const Json& v) { return readTable(v, logics, "logic"); }); !st) {
      return st;
    }
    // The lab writes every key of the index: one missing (or null) would
    // read as false, zero or no entries, and the next save would keep that.
    written = indexDocument(config, sender, receiver, users, logics);
    return engineio::CheckHoldsKeys(j, written);
  };
  if (auto st = loadFile(path, decode); !st) {
    if (st.error().Is(ErrMissingFile)) return support::Fail("inventory file missing");
    return std::unexpected(st.error().Wrap("failed to read inventory file"));
  }
  this->config = config;
  this->sender = std::move(sender);
  this->receiver = std::move(receiver);
  users_ = std::move(users);
  logics_ = std::move(logics);
  labdir_ = dir;
  ucache_.clear();
  lcache_.clear();
  removedUsers_.clear();
  removedLogics_.clear();
  // As the lab would write it: an index written otherwise (by hand, in
  // another layout) is not rewritten unless something in it changes.
  savedIndex_ = encodeFile(written);
  return {};
}

Json Inventory::indexJSON() const { return indexDocument(config, sender, receiver, users_, logics_); }

template <class Account>
support::Status Inventory::stageCache(Cache<Account>& cache,
                                      std::string (*filename)(const std::string&, std::string_view),
                                      std::string_view what, SaveBatch& batch, std::vector<Written>& written) {
  for (auto& [name, cached] : cache) {
    const std::string context = fmt::format("failed to save {} '{}'", what, name);
    auto j = cached.account->ToJSON();
    if (!j) return std::unexpected(j.error().Wrap(context));
    std::string text = encodeFile(*j);
    const std::string path = filename(labdir_, name);
    // An account read and left as it was is not rewritten, unless its file
    // went away meanwhile.
    if (cached.stored && *cached.stored == text && PathExists(path)) continue;
    if (auto st = batch.Stage(path, text); !st) return std::unexpected(st.error().Wrap(context));
    written.push_back(Written{&cached.stored, std::move(text), context});
  }
  return {};
}

support::Status Inventory::Save() {
  // A failed allocation ends the save like a failed write: the batch takes
  // its staged files away, and the lab stays as the last save left it.
  try {
    return save();
  } catch (const std::bad_alloc&) {
    return support::Fail("out of memory");
  }
}

support::Status Inventory::save() {
  // Every file is staged before any takes its place, so the lab holds either
  // all of this save or none of it.
  SaveBatch batch(labdir_);
  std::vector<Written> written;
  if (auto st = stageCache(ucache_, userFilename, "participant", batch, written); !st) return st;
  if (auto st = stageCache(lcache_, logicFilename, "logic", batch, written); !st) return st;
  // Staged, and so renamed, last: until then the index is the previous save's.
  constexpr std::string_view kIndexContext = "failed to write inventory file";
  std::string index = encodeFile(indexJSON());
  const bool indexStaged = !savedIndex_ || *savedIndex_ != index || !PathExists(inventoryFilename(labdir_));
  if (indexStaged) {
    if (auto st = batch.Stage(inventoryFilename(labdir_), index); !st) {
      return std::unexpected(st.error().Wrap(kIndexContext));
    }
  }
  // Removed after the index, so that no index in place names a missing
  // file; a name registered again keeps its (new) file.
  for (const std::string& name : removedUsers_) {
    if (!users_.contains(name)) batch.Remove(userFilename(labdir_, name));
  }
  for (const std::string& name : removedLogics_) {
    if (!logics_.contains(name)) batch.Remove(logicFilename(labdir_, name));
  }
  auto committed = batch.Commit();
  if (!committed && !committed.error().Is(ErrSaveUnfinished)) {
    // A save of one account file alone (the index unchanged, and so no
    // removal) failed on that file.
    const bool oneAccount = !indexStaged && written.size() == 1;
    return std::unexpected(committed.error().Wrap(oneAccount ? written.front().context : kIndexContext));
  }
  // Saved, if perhaps still to be finished by the next session.
  for (Written& w : written) *w.stored = std::move(w.text);
  savedIndex_ = std::move(index);
  removedUsers_.clear();
  removedLogics_.clear();
  return committed;
}

std::vector<std::string> Inventory::RemoveLeftovers() const {
  std::vector<std::string> unnamed;
  DIR* dir = ::opendir(labdir_.c_str());
  if (dir == nullptr) return unnamed;
  auto isUnnamed = [](std::string_view file, std::string_view prefix, const auto& table) {
    const auto name = AccountOfFile(file, prefix);
    return name && !table.contains(*name);
  };
  std::vector<std::string> staged;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view file = entry->d_name;
    if (IsStagedFile(file)) {
      staged.emplace_back(file);
    } else if (isUnnamed(file, "user-", users_) || isUnnamed(file, "logic-", logics_)) {
      // Never made by a save that finished or was finished: a hand edit of
      // the index, or a file put there. Its account may be all someone has.
      unnamed.emplace_back(file);
    }
  }
  ::closedir(dir);
  for (const std::string& file : staged) ::unlink(labFilename(labdir_, file).c_str());
  std::sort(unnamed.begin(), unnamed.end());
  return unnamed;
}

support::Status Inventory::CheckAccountFiles() const {
  const auto check = [this](const auto& table, std::string (*filename)(const std::string&, std::string_view)) {
    for (const auto& [name, id] : table) {
      if (!IsIdentifierName(name)) continue;
      auto st = support::CheckFileKind(filename(labdir_, name), kMaxLabFileBytes);
      // A missing file is the lookup's to report ("does not exist").
      if (!st && (st.error().Is(support::ErrNotRegularFile) || st.error().Is(support::ErrFileTooLarge))) return st;
    }
    return support::Status{};
  };
  if (auto st = check(users_, userFilename); !st) return st;
  return check(logics_, logicFilename);
}

template <class Account, class Table>
support::Result<std::shared_ptr<Account>> Inventory::find(
    std::string_view name, Cache<Account>& cache, Table& table,
    std::string (*filename)(const std::string&, std::string_view), std::string_view kind) {
  const auto entry = table.find(name);
  if (entry == table.end()) return nullptr;
  if (const auto it = cache.find(name); it != cache.end()) return it->second.account;
  if (!IsIdentifierName(name)) return nullptr;
  auto account = std::make_shared<Account>();
  std::string text;
  std::optional<Json> written;
  const std::string path = filename(labdir_, name);
  const auto decode = [&](const Json& j) -> support::Status {
    if (auto st = account->FromJSON(j); !st) return st;
    // An account the lab cannot write back fails when saved, not here.
    if (auto w = account->ToJSON()) written = std::move(*w);
    // Every key the lab writes for what was read: one missing or null was
    // read as empty, zero or false, and a save would make that the file.
    return written ? engineio::CheckHoldsKeys(j, *written) : support::Status();
  };
  auto st = loadFile(path, decode, &text);
  if (!st) {
    if (st.error().Is(ErrMissingFile)) {
      table.erase(entry);
      return nullptr;
    }
    const std::string_view what = st.error().Is(ErrUndecodableFile) ? "is damaged" : "could not be read";
    return std::unexpected(st.error().Wrap(fmt::format("{} file {} {}", kind, path, what)));
  }
  // An index and an account file that disagree cannot both be right: the
  // account is not used under either identity.
  if (account->name != entry->first) {
    return support::Failf("{} file {} is damaged: its Name {} is not the index's {}", kind, path,
                          support::QuoteValue(account->name), support::QuoteValue(entry->first));
  }
  if constexpr (std::is_same_v<Account, LogicAccount>) {
    if (account->logic->id != entry->second) {
      return support::Failf("{} file {} is damaged: its ID 0x{} is not the index's 0x{}", kind, path,
                            account->logic->id.String(), entry->second.String());
    }
  } else {
    if (account->addr != entry->second) {
      return support::Failf("{} file {} is damaged: its Addr {} is not the index's {}", kind, path,
                            account->addr.MarshalText(), entry->second.MarshalText());
    }
  }
  if (auto st = account->Verify(); !st) {
    return std::unexpected(st.error().Wrap(fmt::format("{} file {} is damaged", kind, path)));
  }
  // Compared at the save with what the lab writes for the account then: a
  // file the lab did not write (an older layout, a hand edit) is not
  // rewritten when nothing in it changed.
  if (written) text = encodeFile(*written);
  cache.insert_or_assign(std::string(name), Cached<Account>{account, std::move(text)});
  return account;
}

support::Result<std::shared_ptr<UserAccount>> Inventory::FindUser(std::string_view name) {
  return find(name, ucache_, users_, userFilename, "user");
}

support::Result<std::shared_ptr<LogicAccount>> Inventory::FindLogic(std::string_view name) {
  return find(name, lcache_, logics_, logicFilename, "logic");
}

template <class Table, class Removed>
support::Status Inventory::checkNew(std::string_view kind, std::string_view name, const Table& table,
                                    const Removed& removed,
                                    std::string (*filename)(const std::string&, std::string_view)) const {
  if (auto st = CheckAccountName(kind, name); !st) return st;
  if (table.contains(name) || removed.contains(name)) return {};
  const std::string path = filename(labdir_, name);
  // Not followed: the save would replace a link, a dangling one too, and
  // whatever it was put there for.
  if (!EntryExists(path)) return {};
  return support::Failf("account file {} exists but the index does not name it: move it away first", path);
}

support::Status Inventory::CheckNewUser(std::string_view name) const {
  return checkNew("user", name, users_, removedUsers_, userFilename);
}

support::Status Inventory::CheckNewLogic(std::string_view name) const {
  return checkNew("logic", name, logics_, removedLogics_, logicFilename);
}

support::Status Inventory::AddUser(std::shared_ptr<UserAccount> user) {
  if (auto st = CheckNewUser(user->name); !st) return st;
  for (const auto& [name, addr] : users_) {
    if (addr == user->addr && name != user->name) {
      return support::Failf("address {} already belongs to user {}", addr.String(), name);
    }
  }
  std::string name = user->name;
  users_.insert_or_assign(name, user->addr);
  ucache_.insert_or_assign(std::move(name), Cached<UserAccount>{std::move(user), std::nullopt});
  return {};
}

support::Status Inventory::AddLogic(std::shared_ptr<LogicAccount> logic) {
  support::Check(logic->logic != nullptr, "logic account without a logic");
  if (auto st = CheckNewLogic(logic->name); !st) return st;
  std::string name = logic->name;
  logics_.insert_or_assign(name, logic->logic->id);
  lcache_.insert_or_assign(std::move(name), Cached<LogicAccount>{std::move(logic), std::nullopt});
  return {};
}

void Inventory::RemoveUser(std::string_view name) {
  if (const auto it = ucache_.find(name); it != ucache_.end()) ucache_.erase(it);
  if (const auto it = users_.find(name); it != users_.end()) {
    removedUsers_.insert(it->first);
    users_.erase(it);
  }
}

void Inventory::RemoveLogic(std::string_view name) {
  if (const auto it = lcache_.find(name); it != lcache_.end()) lcache_.erase(it);
  if (const auto it = logics_.find(name); it != logics_.end()) {
    removedLogics_.insert(it->first);
    logics_.erase(it);
  }
}

}  // namespace vornel::core
