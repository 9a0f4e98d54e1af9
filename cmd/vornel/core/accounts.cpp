/*
 * Converts user and logic accounts to JSON and back, checks that the parts of a read account
 * agree, and keeps undo notes for a logic's storage writes. Reading builds a temporary and
 * replaces the target at the end, so a failed read leaves the old account whole. FromJSON doesn't
 * call Verify: whoever loads an account has to run it afterwards. ContextDriver writes straight
 * into the account state, and its caller ends a run of writes with Commit to keep them or Rollback
 * to undo them.
 */
#include "cmd/vornel/core/accounts.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "engineio/registry.h"
#include "support/base64.h"
#include "support/format.h"
#include "support/invariant.h"

namespace vornel::core {

using engineio::Json;
using engineio::ReadMember;

namespace {

// The error carries both the JSON value found and the type name wanted, so callers pass the name
// of what they are reading.
support::Status needObject(const Json& j, std::string_view type) {
  if (!j.is_object()) return support::Fail(engineio::JSONTypeError(j, type));
  return {};
}

// A JSON object into a fresh map, each value read by readValue; null gives
// the empty map.
template <class V, class R>
support::Status readMap(const Json& j, std::map<std::string, V>& out, std::string_view type, R readValue) {
  if (j.is_null()) {
    out.clear();
    return {};
  }
  if (auto st = needObject(j, type); !st) return st;
  // Values gather in a separate map, so a bad one halfway through leaves out as it was.
  std::map<std::string, V> m;
  for (auto it = j.begin(); it != j.end(); ++it) {
    V value{};
    if (auto st = readValue(it.value(), value); !st) return st;
    // Files are written in key order, so the hint makes reading linear.
    m.insert_or_assign(m.end(), it.key(), std::move(value));
  }
  out = std::move(m);
  return {};
}

// Null leaves out untouched. The callers here pass an address of a fresh temporary, so it stays at
// its default.
support::Status readAddress(const Json& j, common::Address& out) {
  if (j.is_null()) return {};
  if (!j.is_string()) return support::Fail(engineio::JSONTypeError(j, "common.Address"));
  return out.UnmarshalText(j.get_ref<const std::string&>());
}

// Amounts are whole non-negative numbers.
support::Result<Json> amountJSON(const support::BigInt& amount) {
  // The limit is that of the reader, which takes amounts as 64-bit numbers: 18446744073709551615
  // is stored and one more is refused. Without this test the cast below would change the amount
  // silently.
  if (amount < 0 || amount > std::numeric_limits<std::uint64_t>::max()) {
    return support::Failf("asset amount {} cannot be stored", amount.str());
  }
  return Json(static_cast<std::uint64_t>(amount));
}

// One amount that cannot be stored fails the whole map, so an account is never written with some
// of its assets left out.
support::Result<Json> assetMapJSON(const common::AssetMap& m) {
  Json out = Json::object();
  for (const auto& [id, amount] : m) {
    auto v = amountJSON(amount);
    if (!v) return std::unexpected(std::move(v.error()));
    engineio::AppendMember(out, id.String(), std::move(*v));
  }
  return out;
}

// Amounts are read as 64-bit numbers first and widened to BigInt afterwards, which keeps negative
// or oversized ones from getting in. Null gives an empty map.
support::Status readAssetMap(const Json& j, common::AssetMap& out) {
  std::map<std::string, std::uint64_t> amounts;
  if (auto st = readMap(j, amounts, "common.AssetMap",
                        [](const Json& v, std::uint64_t& a) { return engineio::ReadJSON(v, a); });
      !st) {
    return st;
  }
  common::AssetMap m;
  // As an object key an asset id is its bare text, read back unchecked.
  for (const auto& [id, amount] : amounts) m.emplace(common::AssetID(id), support::BigInt(amount));
  out = std::move(m);
  return {};
}

support::Result<Json> addressMapJSON(const std::map<common::Address, common::AssetMap>& m) {
  Json out = Json::object();
  // Address texts have one length, so the byte order of the addresses is
  // the order of their texts.
  for (const auto& [address, assets] : m) {
    auto v = assetMapJSON(assets);
    if (!v) return std::unexpected(std::move(v.error()));
    engineio::AppendMember(out, address.MarshalText(), std::move(*v));
  }
  return out;
}

// Reads in two steps, by text and then by address. Should two texts decode to the same address,
// the later one in text order replaces the earlier.
support::Status readAddressMap(const Json& j, std::map<common::Address, common::AssetMap>& out) {
  std::map<std::string, common::AssetMap> byText;
  if (auto st = readMap(j, byText, "map[common.Address]common.AssetMap", readAssetMap); !st) return st;
  std::map<common::Address, common::AssetMap> m;
  for (auto& [text, assets] : byText) {
    common::Address address;
    if (auto st = address.UnmarshalText(text); !st) return st;
    m.insert_or_assign(address, std::move(assets));
  }
  out = std::move(m);
  return {};
}

// Storage is written as the lower-case hex of its keys (two digits a byte,
// logic ids and slot keys each of one length) and the padded base64 of its
// values, never empty; anything else was changed by hand or by the disk, and
// read as it is it would miss its entry and read as zero, or fail inside the
// call that reads it.
bool isStoredHex(std::string_view text) {
  // Empty text passes this test, which is why readStorage checks a logic id for emptiness
  // separately and leaves slot keys to their length check.
  return text.size() % 2 == 0 && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// A key of the storage as its messages quote it.
std::string quotedKey(std::string_view key) { return support::QuoteValue(key, "\""); }

// Lengths are counted in digits, two a byte, because the keys are compared as text: an id of 35
// bytes has 70 digits.
constexpr std::size_t kLogicIDDigits = 2 * common::LogicIDV0Length;
constexpr std::size_t kStorageKeyDigits = 2 * kStorageKeyBytes;

// Sets value only when all checks pass. The key is there just for the messages and has already
// been found to be plain hex, so it is quoted without escaping.
support::Status readStoredValue(std::string_view key, const Json& v, support::Bytes& value) {
  if (v.is_null()) return support::Failf("storage value of key \"{}\" is null", key);
  if (!v.is_string()) return support::Fail(engineio::JSONTypeError(v, "[]uint8"));
  const std::string& text = v.get_ref<const std::string&>();
  if (text.empty()) return support::Failf("storage value of key \"{}\" is empty", key);
  auto b = support::Base64Decode(text);
  if (!b) return std::unexpected(b.error().Wrap(fmt::format("storage value of key \"{}\"", key)));
  // Encoding the bytes again catches text that decodes but isn't the form written here. The byte
  // 0x2a is written "Kg=="; "Kh==" differs only in its unused low bits, so if the decoder accepts
  // it, this comparison still refuses it.
  if (support::Base64Encode(*b) != text) {
    return support::Failf("storage value of key \"{}\" is not in the base64 the lab writes", key);
  }
  value = std::move(*b);
  return {};
}

// Stops at the first bad id, key or value. Hex is tested before length, so upper-case digits are
// reported as such even when the length is wrong too.
support::Status readStorage(const Json& j, Storage& out) {
  // The lab writes no storage, or a logic's without entries, as null.
  if (j.is_null()) return support::Fail("storage is null");
  if (auto st = needObject(j, "core.Storage"); !st) return st;
  Storage storage;
  for (auto logic = j.begin(); logic != j.end(); ++logic) {
    if (logic.key().empty() || !isStoredHex(logic.key())) {
      return support::Failf("storage logic id {} is not lower-case hex", quotedKey(logic.key()));
    }
    if (logic.key().size() != kLogicIDDigits) {
      return support::Failf("storage logic id {} is not {} hex digits", quotedKey(logic.key()), kLogicIDDigits);
    }
    std::map<std::string, support::Bytes> entries;
    const Json& inner = logic.value();
    if (inner.is_null()) return support::Failf("storage of logic id {} is null", quotedKey(logic.key()));
    if (auto st = needObject(inner, "map[string][]uint8"); !st) return st;
    for (auto entry = inner.begin(); entry != inner.end(); ++entry) {
      if (!isStoredHex(entry.key())) {
        return support::Failf("storage key {} is not lower-case hex", quotedKey(entry.key()));
      }
      if (entry.key().size() != kStorageKeyDigits) {
        return support::Failf("storage key {} is not {} hex digits", quotedKey(entry.key()), kStorageKeyDigits);
      }
      support::Bytes value;
      if (auto st = readStoredValue(entry.key(), entry.value(), value); !st) return st;
      // Files are written in key order, so the hints make reading linear.
      entries.insert_or_assign(entries.end(), entry.key(), std::move(value));
    }
    storage.insert_or_assign(storage.end(), logic.key(), std::move(entries));
  }
  out = std::move(storage);
  return {};
}

// Empty storage and a logic without entries both come out as {}, not null, since readStorage
// refuses null in either place.
Json storageJSON(const Storage& s) {
  Json out = Json::object();
  for (const auto& [logic, entries] : s) {
    Json inner = Json::object();
    for (const auto& [key, value] : entries) engineio::AppendMember(inner, key, support::Base64Encode(value));
    engineio::AppendMember(out, logic, std::move(inner));
  }
  return out;
}

}  // namespace

AccountState NewAccountState(const common::Address& address) { return AccountState{address, {}, {}}; }

// Keeps asking until all 32 bytes are filled, since one call may return fewer. After 20 bytes, for
// instance, the next call asks for 12 at offset 20.
common::Address RandomAddress() {
  support::Bytes32 b{};
  std::size_t got = 0;
  while (got < b.size()) {
    const ssize_t n = getrandom(b.data() + got, b.size() - got, 0);
    // A signal that interrupts the call is no failure of the source, so it is simply tried again.
    // A return of zero is not retried but stops at the check below, which keeps the loop from
    // spinning.
    if (n < 0 && errno == EINTR) continue;
    // Without the system's random source no address can be made safely.
    support::Check(n > 0, "the secure random source failed");
    got += static_cast<std::size_t>(n);
  }
  return common::Address(b);
}

// The parts that can fail are made first and the object is put together afterwards, so an error
// returns before any of the output exists.
support::Result<Json> AccountState::ToJSON() const {
  auto spendable = assetMapJSON(balances.spendable);
  if (!spendable) return std::unexpected(std::move(spendable.error()));
  auto approvals = addressMapJSON(balances.approvals);
  if (!approvals) return std::unexpected(std::move(approvals.error()));
  auto lockups = addressMapJSON(balances.lockups);
  if (!lockups) return std::unexpected(std::move(lockups.error()));
  Json balanceMaps = Json::object();
  balanceMaps["Spendable"] = std::move(*spendable);
  balanceMaps["Approvals"] = std::move(*approvals);
  balanceMaps["Lockups"] = std::move(*lockups);
  Json out = Json::object();
  out["Address"] = address.MarshalText();
  out["Storage"] = storageJSON(storage);
  out["Balances"] = std::move(balanceMaps);
  return out;
}

// Fills tmp member by member and moves it over this account at the end; an error on the way
// returns with the account unchanged.
support::Status AccountState::FromJSON(const Json& j) {
  if (auto st = needObject(j, "core.AccountState"); !st) return st;
  AccountState tmp;
  if (auto st = ReadMember(j, "Address", [&](const Json& v) { return readAddress(v, tmp.address); }); !st) return st;
  if (auto st = ReadMember(j, "Storage", [&](const Json& v) { return readStorage(v, tmp.storage); }); !st) return st;
  if (auto st = ReadMember(j, "Balances",
                       [&](const Json& b) -> support::Status {
                         // Null balances are accepted and leave the three maps empty, unlike null
                         // storage, which is an error.
                         if (b.is_null()) return {};
                         if (auto st = needObject(b, "core.Balances"); !st) return st;
                         if (auto st = ReadMember(b, "Spendable",
                                              [&](const Json& v) { return readAssetMap(v, tmp.balances.spendable); });
                             !st) {
                           return st;
                         }
                         if (auto st = ReadMember(b, "Approvals",
                                              [&](const Json& v) { return readAddressMap(v, tmp.balances.approvals); });
                             !st) {
                           return st;
                         }
                         return ReadMember(b, "Lockups",
                                       [&](const Json& v) { return readAddressMap(v, tmp.balances.lockups); });
                       });
      !st) {
    return st;
  }
  *this = std::move(tmp);
  return {};
}

// A nil address asks for a random one. The address is settled once and used for both the user and
// its state, the equality that UserAccount::Verify demands.
UserAccount NewUserAccount(std::string name, const common::Address& address) {
  const common::Address addr = address.IsNil() ? RandomAddress() : address;
  return UserAccount{std::move(name), addr, NewAccountState(addr)};
}

// The marks @> and <@ enclose the part to be coloured; the text has to go through
// Environment::Colorize before it is shown.
std::string UserAccount::String() const { return fmt::format("{}\t[@>{}<@]", name, addr.String()); }

support::Result<Json> UserAccount::ToJSON() const {
  auto stateJSON = state.ToJSON();
  if (!stateJSON) return std::unexpected(std::move(stateJSON.error()));
  Json out = Json::object();
  out["Name"] = name;
  out["Addr"] = addr.MarshalText();
  out["State"] = std::move(*stateJSON);
  return out;
}

support::Status UserAccount::FromJSON(const Json& j) {
  if (auto st = needObject(j, "core.UserAccount"); !st) return st;
  UserAccount tmp;
  if (auto st = ReadMember(j, "Name", [&](const Json& v) { return engineio::ReadJSON(v, tmp.name); }); !st) return st;
  if (auto st = ReadMember(j, "Addr", [&](const Json& v) { return readAddress(v, tmp.addr); }); !st) return st;
  if (auto st = ReadMember(j, "State", [&](const Json& v) { return tmp.state.FromJSON(v); }); !st) return st;
  *this = std::move(tmp);
  return {};
}

// The logic pointer must be set: a null one is a broken program and not an error to return, so it
// stops here.
support::Result<Json> LogicAccount::ToJSON() const {
  support::Check(logic != nullptr, "logic account without a logic");
  auto stateJSON = state.ToJSON();
  if (!stateJSON) return std::unexpected(std::move(stateJSON.error()));
  auto logicJSON = logic->ToJSON();
  if (!logicJSON) return std::unexpected(std::move(logicJSON.error()));
  auto manifestJSON = manifest.ToJSON();
  if (!manifestJSON) return std::unexpected(std::move(manifestJSON.error()));
  Json out = Json::object();
  out["Name"] = name;
  out["Ready"] = ready;
  out["State"] = std::move(*stateJSON);
  out["Logic"] = std::move(*logicJSON);
  out["Manifest"] = std::move(*manifestJSON);
  return out;
}

support::Status LogicAccount::FromJSON(const Json& j) {
  if (auto st = needObject(j, "core.LogicAccount"); !st) return st;
  LogicAccount tmp;
  if (auto st = ReadMember(j, "Name", [&](const Json& v) { return engineio::ReadJSON(v, tmp.name); }); !st) return st;
  if (auto st = ReadMember(j, "Ready", [&](const Json& v) { return engineio::ReadJSON(v, tmp.ready); }); !st) return st;
  if (auto st = ReadMember(j, "State", [&](const Json& v) { return tmp.state.FromJSON(v); }); !st) return st;
  // A logic account is nothing without its logic: a missing "Logic" is an
  // error, not an empty logic.
  auto logic = std::make_shared<state::LogicObject>();
  const Json* lj = engineio::FindKey(j, "Logic");
  // The missing key is handed on as null, so the logic's own reader produces the error and its
  // wording.
  if (auto st = logic->FromJSON(lj ? *lj : Json(nullptr)); !st) return st;
  // A logic's own account holds its storage alone; entries under another id
  // would never be met by its calls.
  for (const auto& [id, entries] : tmp.state.storage) {
    // The id alone counts, so even an empty set of entries under another logic's id is refused.
    // The logic has to be read before this loop for its id to be known.
    if (id != logic->id.String()) {
      return support::Failf("storage logic id {} is not the file's ID 0x{}", quotedKey(id), logic->id.String());
    }
  }
  tmp.logic = std::move(logic);
  const Json* mj = engineio::FindKey(j, "Manifest");
  // A missing manifest, a null one and one of another type all end in the same type error; there
  // is no default manifest.
  if (mj == nullptr || !mj->is_object()) {
    return support::Fail(engineio::JSONTypeError(mj ? *mj : Json(nullptr), "engineio.Manifest"));
  }
  if (auto st = tmp.manifest.FromJSON(*mj); !st) return st;
  *this = std::move(tmp);
  return {};
}

// The address is stored twice in the file, so an edit to one copy would leave the user known by
// one address and its state under another.
support::Status UserAccount::Verify() const {
  if (addr != state.address) {
    return support::Failf("key \"Addr\" {} is not \"State.Address\" {}", addr.MarshalText(),
                          state.address.MarshalText());
  }
  return {};
}

namespace {

// Both ends are given for each table, so tables of different size compare as unequal instead of
// reading past the shorter one.
bool sameElements(const engineio::LogicElementTable& a, const engineio::LogicElementTable& b) {
  // The compiled data is the engine's own and may change between builds;
  // only whether an element has any is the file's.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
    return x.first == y.first && x.second.kind == y.second.kind && x.second.deps == y.second.deps &&
           x.second.data.has_value() == y.second.data.has_value();
  });
}

// Takes its argument by value, so the caller's list keeps its order.
std::vector<std::uint64_t> sorted(std::vector<std::uint64_t> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// Compares nodes and edges as sorted lists, because the order a driver gives them in is no part of
// the graph: edges 2, 0 and 0, 2 count as the same.
bool sameGraph(const engineio::DependencyDriver& a, const engineio::DependencyDriver& b) {
  const std::vector<std::uint64_t> nodes = sorted(a.Iter());
  if (nodes != sorted(b.Iter())) return false;
  return std::all_of(nodes.begin(), nodes.end(),
                     [&](std::uint64_t ptr) { return sorted(a.Edges(ptr)) == sorted(b.Edges(ptr)); });
}

}  // namespace

// Goes from cheap to costly: the address first, then the manifest's hash, and last a new compile
// of the manifest whose result is compared with the stored logic. Ready and the storage entries
// take no part.
support::Status LogicAccount::Verify() const {
  support::Check(logic != nullptr, "logic account without a logic");
  if (logic->id.Address() != state.address) {
    return support::Failf("key \"Logic.ID\" is at {}, not at \"State.Address\" {}", logic->id.Address().MarshalText(),
                          state.address.MarshalText());
  }
  // The manifest's hash covers every key and value of it, down to a field's
  // label; one that cannot be encoded fails when saved.
  if (auto hash = manifest.Hash(); hash && common::Hash(*hash) != logic->manifestHash) {
    return support::Failf("key \"Logic.ManifestHash\" {} is not the hash {} of \"Manifest\"",
                          logic->manifestHash.MarshalText(), common::Hash(*hash).MarshalText());
  }
  // Without a runtime for the engine there is nothing to compare with, so the account passes on
  // the address and hash checks alone. A manifest that yields no descriptor below ends the same
  // way.
  const auto runtime = engineio::FetchEngineRuntime(manifest.Header().LogicEngine());
  if (!runtime) return {};
  // The largest fuel amount is given so that the result doesn't depend on the fuel configured when
  // the logic was first compiled.
  const engineio::CompileResult compiled =
      runtime->CompileManifest(std::numeric_limits<std::uint64_t>::max(), manifest);
  if (!compiled.descriptor) return {};
  // Built at the account's own address, so a difference in ID comes from the rest of the id and
  // not from the address.
  const state::LogicObject made = state::NewLogicObject(*compiled.descriptor, state.address);
  // All comparisons run before the loop, which then names the first part that differs, in this
  // order. The stored dependencies may be null and are tested for it before use.
  const struct {
    std::string_view key;
    bool same;
  } parts[] = {
      {"ID", made.id == logic->id},
      {"EngineKind", made.engineKind == logic->engineKind},
      {"Sealed", made.sealed == logic->sealed},
      {"StateMatrix", made.stateMatrix == logic->stateMatrix},
      {"Dependencies", logic->dependencies && sameGraph(*made.dependencies, *logic->dependencies)},
      {"Elements", sameElements(made.elements, logic->elements)},
      {"Callsites", made.callsites == logic->callsites},
      {"Classdefs", made.classdefs == logic->classdefs},
  };
  for (const auto& part : parts) {
    if (!part.same) return support::Failf("key \"Logic.{}\" is not what \"Manifest\" compiles to", part.key);
  }
  return {};
}

// Returns a copy, so later writes don't change what the caller holds. Looking up with find adds
// nothing, not even an empty map for a logic without storage.
std::optional<support::Bytes> ContextDriver::GetStorageEntry(std::span<const std::uint8_t> key) const {
  const auto entries = state_->storage.find(logicText_);
  if (entries == state_->storage.end()) return std::nullopt;
  const auto it = entries->second.find(support::HexEncode(key));
  if (it == entries->second.end()) return std::nullopt;
  return it->second;
}

bool ContextDriver::SetStorageEntry(std::span<const std::uint8_t> key, std::span<const std::uint8_t> value) {
  // An empty value is refused before anything is noted or made. Written to a file it would become
  // empty text, which readStoredValue rejects, and the account could not be read again.
  if (value.empty()) return false;
  auto [entries, made] = state_->storage.try_emplace(logicText_);
  // Remembers across several writes that the logic had no map at the last Commit or Rollback; a
  // later write finds the map and must not clear this.
  madeStorage_ = madeStorage_ || made;
  std::string hex = support::HexEncode(key);
  auto it = entries->second.find(hex);
  // Only the first write to a key since the last Commit or Rollback is noted. With 2a stored and
  // then 2b and 2c written, the note stays 2a, which is what Rollback must bring back; a key that
  // was absent is noted as nullopt.
  if (const auto noted = before_.lower_bound(hex); noted == before_.end() || noted->first != hex) {
    before_.emplace_hint(noted, hex,
                         it == entries->second.end() ? std::nullopt : std::optional<support::Bytes>(it->second));
  }
  // The copy is made before the entry is touched, so running out of memory here leaves the old
  // value in place.
  support::Bytes bytes(value.begin(), value.end());
  if (it == entries->second.end()) {
    entries->second.emplace(std::move(hex), std::move(bytes));
  } else {
    it->second = std::move(bytes);
  }
  return true;
}

// The writes are already in the state, so keeping them means no more than forgetting the old
// values. A Rollback after this has nothing to undo.
void ContextDriver::Commit() {
  before_.clear();
  madeStorage_ = false;
}

// Puts old values back by moving them out of the notes, which needs no new memory and so suits
// noexcept. It also works when no write took place.
void ContextDriver::Rollback() noexcept {
  const auto entries = state_->storage.find(logicText_);
  if (entries != state_->storage.end()) {
    if (madeStorage_) {
      // The whole map is new, so dropping it undoes all its entries at once and leaves no empty
      // map behind for the logic.
      state_->storage.erase(entries);
    } else {
      for (auto& [key, value] : before_) {
        const auto it = entries->second.find(key);
        // A key is noted just before its write, which may have failed.
        if (it == entries->second.end()) continue;
        if (value) {
          it->second = std::move(*value);
        } else {
          // A key noted without a value didn't exist before, so it is removed and doesn't stay
          // behind as an empty entry.
          entries->second.erase(it);
        }
      }
    }
  }
  // The old values have been moved from, so the notes must go before the next write starts a new
  // run.
  before_.clear();
  madeStorage_ = false;
}

}  // namespace vornel::core
