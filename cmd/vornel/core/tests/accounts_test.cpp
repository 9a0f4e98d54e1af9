/*
 * Exercises the accounts of a lab: how a user account is created, how a context driver reads and
 * writes the storage of one logic in it, and how account state and logic accounts pass through
 * JSON. Drivers write straight into the shared account, so the tests look at the account's own
 * state as well as at what the driver returns. Commit and Rollback are checked by comparing the
 * JSON of the whole state. Refusal tests start from a good document, spoil one member, and expect
 * the exact message and an untouched target.
 */
#include <gtest/gtest.h>

#include "cmd/vornel/core/accounts.h"
#include "state/testing/lab_runtime.h"

namespace vornel::core {
namespace {

using engineio::Json;

// Equal fills give equal addresses, so an expectation can build the address again instead of
// keeping it.
common::Address addressOf(std::uint8_t fill) {
  support::Bytes32 b;
  b.fill(fill);
  return common::Address(b);
}

// Only the address differs between two ids made here; the other arguments stay fixed.
common::LogicID logicID(std::uint8_t fill) { return common::NewLogicIDv0(true, false, false, false, 0, addressOf(fill)); }

// The span views the list's temporary array, which lives until the end of the full expression. Use
// it directly as a call argument; a stored span would dangle.
std::span<const std::uint8_t> bytes(std::initializer_list<std::uint8_t> b) { return {b.begin(), b.size()}; }

// The hex text of a storage key of the length the engine writes.
std::string slotKeyText(std::string_view last) {
  // A byte takes two hex digits, so "01" is preceded by 2 * kStorageKeyBytes - 2 zeros. A text
  // longer than the whole key would make the unsigned subtraction wrap.
  return std::string(2 * kStorageKeyBytes - last.size(), '0') + std::string(last);
}

TEST(Accounts, NewUserHasItsAddressNoStorageAndEmptyBalances) {
  const UserAccount user = NewUserAccount("alice", addressOf(0x11));
  EXPECT_EQ(user.addr, addressOf(0x11));
  EXPECT_EQ(user.state.address, addressOf(0x11));
  const std::string addr = addressOf(0x11).MarshalText();
  // Comparing the whole text pins the order of the members too, and that empty maps are written as
  // {} rather than left out.
  EXPECT_EQ(engineio::DumpJSON(*user.ToJSON()),
            R"({"Name":"alice","Addr":")" + addr + R"(","State":{"Address":")" + addr +
                R"(","Storage":{},"Balances":{"Spendable":{},"Approvals":{},"Lockups":{}}}})");
  EXPECT_EQ(user.String(), "alice\t[@>" + addr + "<@]");
}

// Both users ask for the nil address, so differing results show that each gets its own. The state
// must carry the same address as the account.
TEST(Accounts, NilAddressBecomesRandom) {
  const UserAccount a = NewUserAccount("a", common::NilAddress);
  const UserAccount b = NewUserAccount("b", common::NilAddress);
  EXPECT_FALSE(a.addr.IsNil());
  EXPECT_NE(a.addr, b.addr);
  EXPECT_EQ(a.state.address, a.addr);
}

TEST(Accounts, ContextDriverReadsAndWritesTheOwnersStoragePerLogic) {
  // Shared, because the drivers below hold the account too; both work on this one object.
  auto user = std::make_shared<UserAccount>(NewUserAccount("alice", addressOf(0x22)));
  auto driver = NewContextDriver(user, logicID(1));
  auto other = NewContextDriver(user, logicID(2));
  EXPECT_EQ(driver->Address(), addressOf(0x22).Array());
  EXPECT_EQ(driver->LogicID().String(), logicID(1).String());

  // A key never written reads as no value, not as an empty one.
  EXPECT_EQ(driver->GetStorageEntry(bytes({0x01, 0xab})), std::nullopt);
  EXPECT_TRUE(driver->SetStorageEntry(bytes({0x01, 0xab}), bytes({0x03, 0x07})));
  EXPECT_EQ(driver->GetStorageEntry(bytes({0x01, 0xab})), (support::Bytes{0x03, 0x07}));
  // Each logic has its own entries in the account.
  EXPECT_EQ(other->GetStorageEntry(bytes({0x01, 0xab})), std::nullopt);
  EXPECT_TRUE(driver->SetStorageEntry(bytes({0x01, 0xab}), bytes({0x09})));
  EXPECT_EQ(driver->GetStorageEntry(bytes({0x01, 0xab})), (support::Bytes{0x09}));

  // Writes land in the account itself: under the logic id text and the key's
  // lower-case hex, the value Base64 in JSON.
  driver->SetStorageEntry(bytes({0xff}), bytes({0x03, 0x07}));
  // The key bytes 0x01 0xab become "01ab". In the JSON below, the byte 0x09 is "CQ==" and the
  // bytes 0x03 0x07 are "Awc=".
  EXPECT_EQ(user->state.storage.at(logicID(1).String()).at("01ab"), (support::Bytes{0x09}));
  const Json j = *user->state.ToJSON();
  EXPECT_EQ(engineio::DumpJSON(j["Storage"]),
            R"({")" + logicID(1).String() + R"(":{"01ab":"CQ==","ff":"Awc="}})");

  // An empty value is never stored: the account's file could not hold it.
  EXPECT_FALSE(driver->SetStorageEntry(bytes({0xff}), {}));
  // This key was never written, so the refused write must not leave an entry behind; the one
  // before it must not replace the value already there.
  EXPECT_FALSE(driver->SetStorageEntry(bytes({0x01}), {}));
  EXPECT_EQ(driver->GetStorageEntry(bytes({0xff})), (support::Bytes{0x03, 0x07}));
  EXPECT_EQ(driver->GetStorageEntry(bytes({0x01})), std::nullopt);

  // The driver keeps the account alive.
  std::weak_ptr<UserAccount> weak = user;
  // From here on only the drivers own the account.
  user.reset();
  EXPECT_FALSE(weak.expired());
  EXPECT_EQ(driver->GetStorageEntry(bytes({0xff})), (support::Bytes{0x03, 0x07}));
}

// A failed call is undone through its drivers: whatever the writes did
// (replace, add, create the logic's map, write one key twice), the state
// reads as it did at the last Commit, down to its JSON.
TEST(Accounts, ContextDriverRollsBackToItsLastCommit) {
  const std::string id = logicID(1).String();
  struct Case {
    std::string name;
    Storage start;
  };
  // The first two cases differ only in whether the logic's map exists. A rollback that left an
  // empty map behind would pass every read but show in the JSON of the first.
  const Case cases[] = {
      {"no storage of the logic yet", {}},
      {"the logic's map is there but empty", {{id, {}}}},
      {"entries to replace and keep",
       {{id, {{"01", {0x01}}, {"02", {0x02}}}}, {logicID(2).String(), {{"01", {0x05}}}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto user = std::make_shared<UserAccount>(NewUserAccount("alice", addressOf(0x22)));
    user->state.storage = c.start;
    const std::string before = engineio::DumpJSON(*user->state.ToJSON());
    auto driver = NewContextDriver(user, logicID(1));
    driver->SetStorageEntry(bytes({0x01}), bytes({0x0a}));
    // The second write of a key must not become what the rollback restores: in the last case key
    // 01 has to return to 0x01, not to 0x0a.
    driver->SetStorageEntry(bytes({0x01}), bytes({0x0b}));
    driver->SetStorageEntry(bytes({0x03}), bytes({0x0c}));
    // Shows that the writes landed; otherwise the comparison after the rollback would hold without
    // undoing anything.
    ASSERT_EQ(driver->GetStorageEntry(bytes({0x01})), (support::Bytes{0x0b}));
    driver->Rollback();
    EXPECT_EQ(engineio::DumpJSON(*user->state.ToJSON()), before);

    // Commit keeps what was written before it; a rollback reaches back only
    // to it.
    driver->SetStorageEntry(bytes({0x01}), bytes({0x0d}));
    driver->Commit();
    const std::string committed = engineio::DumpJSON(*user->state.ToJSON());
    // One key is replaced and one added after the commit, so the rollback has to restore 0x0d for
    // the first and erase the second.
    driver->SetStorageEntry(bytes({0x01}), bytes({0x0e}));
    driver->SetStorageEntry(bytes({0x04}), bytes({0x0f}));
    driver->Rollback();
    EXPECT_EQ(engineio::DumpJSON(*user->state.ToJSON()), committed);
    EXPECT_EQ(driver->GetStorageEntry(bytes({0x01})), (support::Bytes{0x0d}));
    EXPECT_EQ(driver->GetStorageEntry(bytes({0x04})), std::nullopt);
  }
}

TEST(Accounts, StateRoundTripsWithBalances) {
  AccountState state = NewAccountState(addressOf(3));
  // A single zero byte is a value, unlike an empty one, and must survive the trip.
  state.storage[logicID(1).String()][slotKeyText("00")] = support::Bytes{0};
  state.storage[logicID(1).String()][slotKeyText("01")] = support::Bytes{1, 2, 3};
  const common::AssetID asset(std::string(72, 'a'));
  state.balances.spendable[asset] = 500;
  state.balances.approvals[addressOf(4)][asset] = 7;
  // An address with no lockups under it must come back as an empty entry, not disappear.
  state.balances.lockups[addressOf(5)] = {};
  const Json j = *state.ToJSON();
  EXPECT_EQ(engineio::DumpJSON(j["Balances"]["Spendable"]), R"({")" + asset.String() + R"(":500})");
  AccountState back;
  // Goes through text, so writing and parsing are covered along with the conversion.
  ASSERT_TRUE(back.FromJSON(*engineio::ParseJSON(engineio::DumpJSON(j))));
  EXPECT_EQ(back.address, state.address);
  EXPECT_EQ(back.storage, state.storage);
  EXPECT_EQ(back.balances.spendable, state.balances.spendable);
  EXPECT_EQ(back.balances.approvals, state.balances.approvals);
  EXPECT_EQ(back.balances.lockups, state.balances.lockups);

  // Amounts that do not fit a JSON integer cannot be written.
  state.balances.spendable[asset] = support::BigInt(1) << 70;
  // 2^70 is above 2^64 - 1, the largest unsigned 64-bit integer; writing must fail rather than cut
  // the amount.
  EXPECT_FALSE(state.ToJSON());
}

TEST(Accounts, CorruptStateIsRefusedAndChangesNothing) {
  const AccountState good = NewAccountState(addressOf(6));
  const Json base = *good.ToJSON();
  const std::string id = logicID(1).String(), key = slotKeyText("01");
  struct Case {
    const char* name;
    std::function<void(Json&)> spoil;
    std::string want;
  };
  // Each case damages one member and leaves the rest valid. "0x12" decodes to one byte, hence the
  // length 1 in its message.
  const Case cases[] = {
      {"address", [](Json& j) { j["Address"] = "0x12"; }, "invalid address length: 1"},
      {"storage value", [&](Json& j) { j["Storage"] = Json{{id, {{key, "%%"}}}}; },
       "storage value of key \"" + key + "\": illegal base64 data at input byte 0"},
      {"storage shape", [](Json& j) { j["Storage"] = Json::array(); },
       "json: cannot unmarshal array into value of type core.Storage"},
      {"amount", [](Json& j) { j["Balances"]["Spendable"] = Json{{"a", -1}}; },
       "json: cannot unmarshal number -1 into value of type uint64"},
      {"approval key", [](Json& j) { j["Balances"]["Approvals"] = Json{{"alice", Json::object()}}; },
       "invalid address"},
  };
  for (const Case& c : cases) {
    Json bad = base;
    c.spoil(bad);
    // Starts with address 7 while the document holds 6, so a reader that assigned the address
    // before finding a later fault would be caught.
    AccountState target = NewAccountState(addressOf(7));
    auto st = target.FromJSON(bad);
    ASSERT_FALSE(st) << c.name;
    EXPECT_EQ(st.error().Message(), c.want) << c.name;
    EXPECT_EQ(target.address, addressOf(7)) << c.name;
  }
}

class LogicAccounts : public ::testing::Test {
 protected:
  // The runtime must be registered before make looks up "VOLM".
  void SetUp() override { state::testing::RegisterLabTestRuntime(); }

  // Builds an account by compiling the test manifest. A logic with persistent state starts out not
  // ready, any other ready. The manifest is moved into the account last, since the compilation
  // still reads it.
  static LogicAccount make(bool persistent) {
    auto manifest = state::testing::TestManifest(persistent);
    auto compiled = engineio::FetchEngineRuntime("VOLM")->CompileManifest(100, manifest);
    LogicAccount account;
    account.name = "Ledger";
    account.state = NewAccountState(addressOf(8));
    account.logic = std::make_shared<state::LogicObject>(state::NewLogicObject(*compiled.descriptor, addressOf(8)));
    account.ready = !persistent;
    account.manifest = std::move(manifest);
    return account;
  }
};

TEST_F(LogicAccounts, RoundTripKeepsLogicManifestAndState) {
  LogicAccount account = make(true);
  account.state.storage[account.logic->id.String()][slotKeyText("00")] = support::Bytes{5};
  const Json j = *account.ToJSON();
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  // The order counts: the members are listed as they are written to the file.
  EXPECT_EQ(keys, (std::vector<std::string>{"Name", "Ready", "State", "Logic", "Manifest"}));

  LogicAccount back;
  auto st = back.FromJSON(*engineio::ParseJSON(engineio::DumpJSON(j)));
  ASSERT_TRUE(st) << st.error().Message();
  EXPECT_EQ(back.name, "Ledger");
  EXPECT_FALSE(back.ready);
  EXPECT_EQ(back.state.storage, account.state.storage);
  EXPECT_EQ(back.logic->id, account.logic->id);
  EXPECT_EQ(back.logic->callsites, account.logic->callsites);
  EXPECT_EQ(back.logic->elements, account.logic->elements);
  EXPECT_EQ(back.logic->stateMatrix, account.logic->stateMatrix);
  EXPECT_EQ(back.logic->GetElementDeps(3), account.logic->GetElementDeps(3));
  EXPECT_EQ(*back.manifest.Hash(), *account.manifest.Hash());
  // Writing the copy again covers whatever the comparisons above do not look at one by one.
  EXPECT_EQ(engineio::DumpJSON(*back.ToJSON()), engineio::DumpJSON(j));
}

TEST_F(LogicAccounts, ForeignOrIncompleteFilesAreRefused) {
  const Json base = *make(false).ToJSON();
  struct Case {
    const char* name;
    std::function<void(Json&)> spoil;
    std::string want;
  };
  // An erased member is reported as null, and the number 1 is not taken for true.
  const Case cases[] = {
      {"engine", [](Json& j) { j["Logic"]["EngineKind"] = "EVM"; }, "unidentified engine runtime"},
      {"no logic", [](Json& j) { j.erase("Logic"); }, "json: cannot unmarshal null into value of type LogicObject"},
      {"no manifest", [](Json& j) { j.erase("Manifest"); },
       "json: cannot unmarshal null into value of type engineio.Manifest"},
      {"ready", [](Json& j) { j["Ready"] = 1; }, "json: cannot unmarshal number 1 into value of type bool"},
  };
  for (const Case& c : cases) {
    Json bad = base;
    c.spoil(bad);
    LogicAccount target;
    auto st = target.FromJSON(bad);
    ASSERT_FALSE(st) << c.name;
    EXPECT_EQ(st.error().Message(), c.want) << c.name;
    // The logic starts null, so a reader that set it before failing on the manifest would show
    // here.
    EXPECT_EQ(target.logic, nullptr) << c.name;
  }
}

}  // namespace
}  // namespace vornel::core
