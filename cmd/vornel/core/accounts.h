#pragma once
// The lab's participants: users and logics, each owning the AccountState of
// one account (its storage and balances), and the ContextDriver through which
// an engine reads and writes one account's storage for one logic.
//
// Storage is kept per logic: the outer key is the logic id text (no prefix),
// the inner key the storage key's bytes in lower-case hex, so equal byte
// sequences meet the same entry whatever their origin.
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "common/address.h"
#include "common/asset_id.h"
#include "common/logic_id.h"
#include "engineio/engine.h"
#include "engineio/json.h"
#include "engineio/manifest.h"
#include "state/logic.h"
#include "support/error.h"
#include "support/hostvalue.h"

namespace vornel::core {

// logic id text -> storage key hex -> value.
using Storage = std::map<std::string, std::map<std::string, support::Bytes>>;

// The length of every storage key the engine writes: the hash of a state
// field's slot.
inline constexpr std::size_t kStorageKeyBytes = 32;

struct Balances {
  common::AssetMap spendable;
  std::map<common::Address, common::AssetMap> approvals;
  std::map<common::Address, common::AssetMap> lockups;
};

struct AccountState {
  common::Address address;
  core::Storage storage;
  core::Balances balances;

  // {"Address": "0x"+64 digits, "Storage": {id: {key: base64}}, "Balances":
  // {"Spendable", "Approvals", "Lockups"}}. Balance amounts are JSON
  // numbers; amounts beyond 64 bits cannot be stored.
  support::Result<engineio::Json> ToJSON() const;
  // Storage must be as ToJSON writes it: logic ids (70 digits) and keys
  // (kStorageKeyBytes) in lower-case hex, values in padded base64 and never
  // empty ("storage key \"01:b\" is not lower-case hex", "storage key \"01\"
  // is not 64 hex digits", "storage value of key \"K\" is null"). On failure
  // the state is unchanged.
  support::Status FromJSON(const engineio::Json& j);
};

// A fresh state at address: no storage, three empty balance maps.
AccountState NewAccountState(const common::Address& address);

// 32 bytes from the operating system's secure random source.
common::Address RandomAddress();

struct UserAccount {
  std::string name;
  common::Address addr;
  AccountState state;

  // "NAME\t[@>ADDRESS<@]": the view that the users command shows, to be
  // passed through Colorize.
  std::string String() const;

  // {"Name", "Addr", "State"}.
  support::Result<engineio::Json> ToJSON() const;
  support::Status FromJSON(const engineio::Json& j);
  // Whether the account read agrees with itself as the lab writes it: its
  // Addr is its state's (`key "Addr" 0xA is not "State.Address" 0xB`).
  support::Status Verify() const;
};

// A user named name at address; the nil address is replaced by a random one.
UserAccount NewUserAccount(std::string name, const common::Address& address);

struct LogicAccount {
  std::string name;
  // Deployed, or needing no deploy (no persistent state).
  bool ready = false;
  // The logic's own account.
  AccountState state;
  // Never null in an account that was made or read.
  std::shared_ptr<state::LogicObject> logic;
  // The manifest the logic was compiled from.
  engineio::Manifest manifest;

  // {"Name", "Ready", "State", "Logic", "Manifest"}. Reading needs the
  // engine runtime of the logic's and the manifest's engine kind, and
  // storage under the logic's own ID alone ("storage logic id \"X\" is not
  // the file's ID 0xY").
  support::Result<engineio::Json> ToJSON() const;
  support::Status FromJSON(const engineio::Json& j);
  // Whether the account read agrees with itself as the lab writes it: the
  // logic's ID is at the state's address (`key "Logic.ID" is at 0xA, not
  // at "State.Address" 0xB`), its ManifestHash is the hash of its Manifest
  // (`key "Logic.ManifestHash" 0xA is not the hash 0xB of "Manifest"`),
  // and the rest of the logic (ID flags, engine kind, state matrix,
  // dependencies, elements but their compiled data, callsites, classes) is
  // what compiling that manifest gives (`key "Logic.Callsites" is not what
  // "Manifest" compiles to`). A manifest this build no longer compiles is
  // taken as it stands.
  support::Status Verify() const;
};

// The engine's view of one account's storage for one logic. It shares the
// state with the account that owns it: writes through the driver change the
// account at once, and the driver keeps a journal of them (each key's value
// before its first write, or its absence) until Commit keeps them or
// Rollback undoes them. The journal holds one entry per key written, never a
// copy of the storage.
class ContextDriver final : public engineio::CtxDriver {
 public:
  ContextDriver(common::LogicID logic, std::shared_ptr<AccountState> state)
      : logic_(std::move(logic)), logicText_(logic_.String()), state_(std::move(state)) {}

  support::Bytes32 Address() const override { return state_->address.Array(); }
  // Not found when the logic has no storage in this account or the key no
  // entry.
  std::optional<support::Bytes> GetStorageEntry(std::span<const std::uint8_t> key) const override;
  const engineio::LogicID& LogicID() const override { return logic_; }
  // Stores (replacing an earlier value) and answers true. An empty value,
  // which no state field encodes to and which the account file could not
  // hold (an empty stored value is damage), is refused: false.
  bool SetStorageEntry(std::span<const std::uint8_t> key, std::span<const std::uint8_t> value) override;

  // Keeps the writes made so far and empties the journal.
  void Commit();
  // Puts every key written since the last Commit back as it was, value or
  // absence, and drops the logic's storage map if those writes made it.
  // Allocates nothing, so it may run while memory is exhausted. Two drivers
  // over one account and one logic would each restore their own view: a
  // call never has such a pair (the sender is a user, the state a logic's).
  void Rollback() noexcept;

 private:
  common::LogicID logic_;
  std::string logicText_;  // the outer storage key
  std::shared_ptr<AccountState> state_;
  // Written keys (hex) and their values before the first write; none when
  // absent.
  std::map<std::string, std::optional<support::Bytes>> before_;
  // Whether the writes since the last Commit created the logic's map.
  bool madeStorage_ = false;
};

// A driver over the state of account (a UserAccount or LogicAccount) for
// logic; it keeps the account alive.
template <class Account>
std::shared_ptr<ContextDriver> NewContextDriver(const std::shared_ptr<Account>& account, const common::LogicID& logic) {
  return std::make_shared<ContextDriver>(logic, std::shared_ptr<AccountState>(account, &account->state));
}

}  // namespace vornel::core
