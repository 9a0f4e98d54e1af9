#pragma once
// Inventory: the in-memory form of a lab directory's index
// ("inventory.json": configuration, designated users, the user and logic
// tables) with caches of the accounts this session has loaded or created.
//
// Loading reads only the index; an account file is read on its first lookup.
// Save writes the cached accounts whose content differs from what their file
// held (new accounts, changed storage or readiness) and the index when it
// differs, and removes the files of removed accounts, as one batch; a
// session that changed nothing writes nothing. Until then a removal changes
// only the session's view: a session that does not save leaves the files
// be.
//
// Names become file names ("user-NAME.json", "logic-NAME.json") only when
// identifier-shaped: an index naming anything else is refused when loaded,
// and other names are never looked up on disk.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cmd/vornel/core/accounts.h"
#include "cmd/vornel/core/save_batch.h"
#include "common/address.h"
#include "common/logic_id.h"
#include "support/error.h"

namespace vornel::core {

struct LabConfig {
  bool hexBigInt = true;           // show big integers in hex
  bool hexBytes = true;            // show bytes in hex
  std::uint64_t baseFuel = 10000;  // fuel of logic calls and manifest compiles
};

class Inventory {
 public:
  // An empty inventory for dir with the default configuration.
  explicit Inventory(std::string dir = {}) : labdir_(std::move(dir)) {}

  // Reads "inventory.json" of dir: "inventory file missing", or the read or
  // decode failure wrapped in "failed to read inventory file" (a key the lab
  // writes that is missing or null is one: `key "Users.alice" is null`).
  // On success the saved fields are replaced, the directory becomes dir and
  // the caches are emptied; on failure nothing changes.
  support::Status Load(const std::string& dir);
  // As Load, with the index read from path: the staged index of a save, to
  // check the save's journal against.
  support::Status Load(const std::string& dir, const std::string& path);
  // Writes every cached user that changed, every cached logic that changed
  // and the index if it changed, then removes the files of the accounts
  // removed since the last save, all or nothing (SaveBatch): a save that
  // fails or is killed leaves the lab as the previous save left it, or, once
  // its journal is written, as this one leaves it. With nothing changed (and
  // every file still there) no file is touched. The first failure ends the
  // save: "failed to save participant 'NAME': ...", "failed to save logic
  // 'NAME': ...", "failed to write inventory file: ...", or "out of memory";
  // nothing was saved. A failure once the save has happened is of kind
  // ErrSaveUnfinished, its step and reason unwrapped; the inventory then
  // counts as saved.
  support::Status Save();

  // Removes the staged files that an interrupted save left in the lab
  // directory, and answers the account files ("user-NAME.json",
  // "logic-NAME.json") whose name the index does not hold, by name: those
  // stay where they are. Only for the session that holds the directory,
  // after the save's journal was finished (FinishInterruptedSave); failures
  // to remove are ignored.
  std::vector<std::string> RemoveLeftovers() const;

  // Whether every account file the index names is, where it exists, a
  // regular file below the lab's size cap: the first that is not fails with
  // "PATH is not a regular file" or "PATH is larger than 256 MiB". A FIFO
  // or a device in the lab is refused when it opens, never waited on or
  // read without end by the command that first needs the account.
  support::Status CheckAccountFiles() const;

  // The account of name, read from its file on first use (null: not found).
  // A missing file drops the name from the table and gives not found. A file
  // that cannot be read or decoded keeps the name and is an error naming the
  // file: "user file PATH is damaged: failed to decode file: ..." (or
  // "could not be read" for a failed read); so is a file without a key the
  // lab writes for what it holds (`key "State.Storage" is missing`, or `is
  // null`), one whose Name, Addr or logic ID is not the index's ("its Addr
  // 0xA is not the index's 0xB"), and one unlike itself (Verify). Nothing
  // is cached, so no save rewrites a damaged file, and a mended file is
  // read at the next lookup.
  support::Result<std::shared_ptr<UserAccount>> FindUser(std::string_view name);
  support::Result<std::shared_ptr<LogicAccount>> FindLogic(std::string_view name);

  // Whether a new account may take name: CheckAccountName's errors, or,
  // when the index does not name it but its file is there, "account file
  // PATH exists but the index does not name it: move it away first" (that
  // file may be all that is left of an account). A name removed in this
  // session is free: its file goes with the save.
  support::Status CheckNewUser(std::string_view name) const;
  support::Status CheckNewLogic(std::string_view name) const;

  // Caches the account and enters its name with its address (users) or its
  // logic's id (logics), replacing an earlier entry of the name. A name not
  // in the table that CheckNewUser (CheckNewLogic) refuses is refused with
  // its error; a user whose address another user has is refused with
  // "address 0x… already belongs to user NAME" (the first such name): a
  // sender is known by its address alone. An index of an earlier build that
  // holds two users at one address is read as it is.
  support::Status AddUser(std::shared_ptr<UserAccount> user);
  support::Status AddLogic(std::shared_ptr<LogicAccount> logic);

  // Drops the name from the cache and the table; the next save removes its
  // file, unless the name is in the table again by then.
  void RemoveUser(std::string_view name);
  void RemoveLogic(std::string_view name);

  bool UserExists(std::string_view name) const { return users_.contains(name); }
  bool LogicExists(std::string_view name) const { return logics_.contains(name); }

  // Every user and logic of the lab, by name.
  const std::map<std::string, common::Address, std::less<>>& Users() const { return users_; }
  const std::map<std::string, common::LogicID, std::less<>>& Logics() const { return logics_; }

  const std::string& Dir() const { return labdir_; }

  // Saved with the index.
  LabConfig config;
  std::string sender;    // the designated sender's user name, "" for none
  std::string receiver;  // the designated receiver's user name, "" for none

 private:
  // A cached account and the text the lab writes for it as last read or
  // written (none for an account made in this session).
  template <class Account>
  struct Cached {
    std::shared_ptr<Account> account;
    std::optional<std::string> stored;
  };
  template <class Account>
  using Cache = std::map<std::string, Cached<Account>, std::less<>>;

  template <class Account, class Table>
  support::Result<std::shared_ptr<Account>> find(std::string_view name, Cache<Account>& cache, Table& table,
                                                 std::string (*filename)(const std::string&, std::string_view),
                                                 std::string_view kind);
  // A staged account file's text, for its cache entry once the save is
  // committed.
  struct Written {
    std::optional<std::string>* stored;
    std::string text;
    std::string context;  // of a failure: "failed to save logic 'C'"
  };
  template <class Account>
  support::Status stageCache(Cache<Account>& cache, std::string (*filename)(const std::string&, std::string_view),
                             std::string_view what, SaveBatch& batch, std::vector<Written>& written);

  template <class Table, class Removed>
  support::Status checkNew(std::string_view kind, std::string_view name, const Table& table, const Removed& removed,
                           std::string (*filename)(const std::string&, std::string_view)) const;

  engineio::Json indexJSON() const;
  support::Status save();

  std::string labdir_;
  Cache<UserAccount> ucache_;
  Cache<LogicAccount> lcache_;
  std::map<std::string, common::Address, std::less<>> users_;
  std::map<std::string, common::LogicID, std::less<>> logics_;
  // Names removed from the tables since the last save, whose files the next
  // save removes.
  std::set<std::string, std::less<>> removedUsers_;
  std::set<std::string, std::less<>> removedLogics_;
  // The text of the index as last read or written (none before either).
  std::optional<std::string> savedIndex_;
};

}  // namespace vornel::core
