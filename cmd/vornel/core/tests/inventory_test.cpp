#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "cmd/vornel/core/environment.h"
#include "cmd/vornel/core/filestore.h"
#include "cmd/vornel/core/inventory.h"
#include "cmd/vornel/core/tests/commit_fault.h"
#include "cmd/vornel/core/tests/edited_file.h"
#include "cmd/vornel/core/tests/labdir.h"
#include "state/testing/lab_runtime.h"

namespace vornel::core {
namespace {

using testing::Edit;

common::Address addressOf(std::uint8_t fill) {
  support::Bytes32 b;
  b.fill(fill);
  return common::Address(b);
}

std::span<const std::uint8_t> bytes(std::initializer_list<std::uint8_t> b) { return {b.begin(), b.size()}; }

// A storage key of the length the engine writes, ending in the byte last.
support::Bytes slotKey(std::uint8_t last) {
  support::Bytes key(kStorageKeyBytes, 0);
  key.back() = last;
  return key;
}

class Inventories : public testing::ScratchDir {
 protected:
  void SetUp() override {
    ScratchDir::SetUp();
    state::testing::RegisterLabTestRuntime();
    dir_ = path("lab");
    ASSERT_TRUE(InitEnv(dir_));
  }

  std::shared_ptr<LogicAccount> newLogic(const std::string& name, bool persistent) {
    auto manifest = state::testing::TestManifest(persistent);
    auto compiled = engineio::FetchEngineRuntime("VOLM")->CompileManifest(100, manifest);
    auto account = std::make_shared<LogicAccount>();
    account->name = name;
    account->state = NewAccountState(RandomAddress());
    account->logic = std::make_shared<state::LogicObject>(
        state::NewLogicObject(*compiled.descriptor, account->state.address));
    account->ready = !persistent;
    account->manifest = std::move(manifest);
    return account;
  }

  // A lab with users alice and bob and logics Ledger and Plain; Ledger and
  // alice hold storage of Ledger.
  void populate() {
    Inventory inv;
    ASSERT_TRUE(inv.Load(dir_));
    auto alice = std::make_shared<UserAccount>(NewUserAccount("alice", addressOf(1)));
    ASSERT_TRUE(inv.AddUser(alice));
    ASSERT_TRUE(inv.AddUser(std::make_shared<UserAccount>(NewUserAccount("bob", addressOf(2)))));
    auto ledger = newLogic("Ledger", true);
    NewContextDriver(ledger, ledger->logic->id)->SetStorageEntry(slotKey(0x01), bytes({0x02}));
    NewContextDriver(alice, ledger->logic->id)->SetStorageEntry(slotKey(0x05), bytes({0x06}));
    ledgerLogic_ = engineio::DumpJSON(*ledger->logic->ToJSON());
    ASSERT_TRUE(inv.AddLogic(ledger));
    ASSERT_TRUE(inv.AddLogic(newLogic("Plain", false)));
    auto st = inv.Save();
    ASSERT_TRUE(st) << st.error().Message();
  }

  Inventory load() {
    Inventory inv;
    auto st = inv.Load(dir_);
    EXPECT_TRUE(st) << st.error().Message();
    return inv;
  }

  std::string file(const std::string& name) const { return dir_ + "/" + name; }

  std::string dir_;
  std::string ledgerLogic_;  // the JSON form of Ledger's logic object as made
};

TEST_F(Inventories, InitCreatesOnlyTheDefaultIndex) {
  const std::string want =
      "{\n"
      "\t\"Config\": {\n"
      "\t\t\"HexBigInt\": true,\n"
      "\t\t\"HexBytes\": true,\n"
      "\t\t\"BaseFuel\": 10000\n"
      "\t},\n"
      "\t\"Sender\": \"\",\n"
      "\t\"Receiver\": \"\",\n"
      "\t\"Users\": {},\n"
      "\t\"Logics\": {}\n"
      "}";
  EXPECT_EQ(read(file("inventory.json")), want);
  EXPECT_EQ(mode(file("inventory.json")), 0600u);
  EXPECT_EQ(list(dir_), std::vector<std::string>{"inventory.json"});

  const Inventory inv = load();
  EXPECT_TRUE(inv.config.hexBigInt);
  EXPECT_TRUE(inv.config.hexBytes);
  EXPECT_EQ(inv.config.baseFuel, 10000u);
  EXPECT_EQ(inv.sender, "");
  EXPECT_TRUE(inv.Users().empty());
  EXPECT_EQ(inv.Dir(), dir_);
}

TEST_F(Inventories, InitMakesParentsWithMode0755AndRefusesAnythingExisting) {
  const mode_t old = ::umask(022);
  const std::string nested = path("a/b/c");
  ASSERT_TRUE(InitEnv(nested));
  ::umask(old);
  EXPECT_EQ(mode(path("a")), 0755u);
  EXPECT_EQ(mode(nested), 0755u);
  EXPECT_TRUE(exists(nested + "/inventory.json"));

  struct Case {
    std::string dir;
    std::string want;
  };
  write(path("plain"), "x");
  const Case cases[] = {
      {dir_, "could not initialize Vornel directory at '" + dir_ + "': directory already exists"},
      {path("plain"), "could not initialize Vornel directory at '" + path("plain") + "': directory already exists"},
      // Only "does not exist" counts as free; a path that cannot be looked
      // at is not, and does not exist either.
      {path("plain/sub"), "could not initialize Vornel directory at '" + path("plain/sub") + "': stat " +
                              path("plain/sub") + ": Not a directory"},
  };
  for (const Case& c : cases) {
    auto st = InitEnv(c.dir);
    ASSERT_FALSE(st) << c.dir;
    EXPECT_EQ(st.error().Message(), c.want);
  }
}

TEST_F(Inventories, LoadFailures) {
  ::mkdir(path("empty").c_str(), 0755);
  ::mkdir(path("broken").c_str(), 0755);
  write(path("broken/inventory.json"), "{\"Config\": ");
  ::mkdir(path("typed").c_str(), 0755);
  write(path("typed/inventory.json"), R"({"Config": {"BaseFuel": -5}})");
  ::mkdir(path("tampered").c_str(), 0755);
  write(path("tampered/inventory.json"), R"({"Users": {"../../etc/x": "0x)" + std::string(64, '1') + R"("}})");
  ::mkdir(path("badid").c_str(), 0755);
  write(path("badid/inventory.json"), R"({"Logics": {"L": "0x0800"}})");
  struct Case {
    std::string dir;
    std::string want;  // after "could not start Vornel at directory 'DIR': "
  };
  const Case cases[] = {
      {path("none"), "directory does not exist"},
      {path("empty"), "inventory file missing"},
      {path("broken"), "failed to read inventory file: failed to decode file: json: "},
      {path("typed"),
       "failed to read inventory file: failed to decode file: json: cannot unmarshal number -5 into value of type "
       "uint64"},
      {path("tampered"),
       "failed to read inventory file: failed to decode file: invalid user name \"../../etc/x\": a name holds only "
       "letters, digits and '_'"},
      {path("badid"), "failed to read inventory file: failed to decode file: invalid logic ID: insufficient length for v0"},
  };
  for (const Case& c : cases) {
    auto env = LoadEnv(c.dir);
    ASSERT_FALSE(env) << c.dir;
    const std::string want = "could not start Vornel at directory '" + c.dir + "': " + c.want;
    EXPECT_EQ(env.error().Message().substr(0, want.size()), want);
  }
}

TEST_F(Inventories, AccountsAreSavedAndLoadedOnFirstUse) {
  populate();
  EXPECT_EQ(list(dir_), (std::vector<std::string>{"inventory.json", "logic-Ledger.json", "logic-Plain.json",
                                                  "user-alice.json", "user-bob.json"}));
  for (const auto& name : list(dir_)) EXPECT_EQ(mode(file(name)), 0600u) << name;

  Inventory inv = load();
  EXPECT_EQ(inv.Users().at("alice"), addressOf(1));
  EXPECT_TRUE(inv.UserExists("bob"));
  EXPECT_TRUE(inv.LogicExists("Ledger"));
  EXPECT_FALSE(inv.LogicExists("alice"));
  auto alice = *inv.FindUser("alice");
  ASSERT_NE(alice, nullptr);
  EXPECT_EQ(alice->addr, addressOf(1));
  EXPECT_EQ(*inv.FindUser("alice"), alice);  // cached
  EXPECT_EQ(*inv.FindUser("carol"), nullptr);
  EXPECT_EQ(*inv.FindLogic("alice"), nullptr);

  auto ledger = *inv.FindLogic("Ledger");
  ASSERT_NE(ledger, nullptr);
  EXPECT_EQ(inv.Logics().at("Ledger"), ledger->logic->id);
  EXPECT_FALSE(ledger->ready);
  // Callsites, elements, state matrix and dependencies come back as made.
  EXPECT_EQ(engineio::DumpJSON(*ledger->logic->ToJSON()), ledgerLogic_);
  EXPECT_EQ(ledger->logic->GetElementDeps(3), (std::vector<std::uint64_t>{0, 2}));
  EXPECT_EQ(NewContextDriver(ledger, ledger->logic->id)->GetStorageEntry(slotKey(0x01)), (support::Bytes{0x02}));
  EXPECT_TRUE((*inv.FindLogic("Plain"))->ready);
}

TEST_F(Inventories, LoadingReadsNoAccountFile) {
  populate();
  // A corrupt account file does not stop the session; only its lookup fails,
  // naming the file and why, and the name stays.
  const std::string bobsFile = read(file("user-bob.json"));
  write(file("logic-Ledger.json"), "{ not json");
  write(file("user-bob.json"), R"({"Addr": 5})");
  Inventory inv = load();
  const auto ledger = inv.FindLogic("Ledger");
  ASSERT_FALSE(ledger);
  EXPECT_THAT(ledger.error().Message(),
              ::testing::StartsWith("logic file " + file("logic-Ledger.json") + " is damaged: failed to decode file: "));
  const auto bob = inv.FindUser("bob");
  ASSERT_FALSE(bob);
  EXPECT_THAT(bob.error().Message(),
              ::testing::StartsWith("user file " + file("user-bob.json") + " is damaged: failed to decode file: "));
  EXPECT_THAT(bob.error().Message(), ::testing::HasSubstr("common.Address"));
  EXPECT_TRUE(inv.LogicExists("Ledger"));
  EXPECT_TRUE(inv.UserExists("bob"));
  EXPECT_NE(*inv.FindLogic("Plain"), nullptr);

  // Nothing was cached: the mended file is read at the next lookup.
  write(file("user-bob.json"), bobsFile);
  const auto mended = inv.FindUser("bob");
  ASSERT_TRUE(mended);
  EXPECT_EQ((*mended)->addr, addressOf(2));

  // A file that exists but cannot be read is not called damaged.
  ASSERT_EQ(::unlink(file("logic-Ledger.json").c_str()), 0);
  ASSERT_EQ(::mkdir(file("logic-Ledger.json").c_str(), 0755), 0);
  const auto unreadable = inv.FindLogic("Ledger");
  ASSERT_FALSE(unreadable);
  EXPECT_THAT(unreadable.error().Message(),
              ::testing::StartsWith("logic file " + file("logic-Ledger.json") + " could not be read: failed to read file"));
}

TEST_F(Inventories, SessionThatOnlyReadsRewritesNothing) {
  populate();
  const std::vector<std::string> accounts = {"logic-Ledger.json", "logic-Plain.json", "user-alice.json",
                                             "user-bob.json"};
  std::map<std::string, ino_t> before;
  for (const auto& name : accounts) before[name] = inode(file(name));
  const ino_t index = inode(file("inventory.json"));

  Inventory inv = load();
  ASSERT_NE(*inv.FindUser("alice"), nullptr);
  ASSERT_NE(*inv.FindLogic("Ledger"), nullptr);
  ASSERT_TRUE(inv.Save());
  for (const auto& name : accounts) EXPECT_EQ(inode(file(name)), before[name]) << name;
  EXPECT_EQ(inode(file("inventory.json")), index);

  // A storage write or a deploy makes the account's file be written, and
  // only that file.
  auto ledger = *inv.FindLogic("Ledger");
  NewContextDriver(*inv.FindUser("alice"), ledger->logic->id)->SetStorageEntry(slotKey(0x07), bytes({0x08}));
  ASSERT_TRUE(inv.Save());
  EXPECT_NE(inode(file("user-alice.json")), before["user-alice.json"]);
  EXPECT_EQ(inode(file("logic-Ledger.json")), before["logic-Ledger.json"]);
  EXPECT_EQ(inode(file("inventory.json")), index);
  ledger->ready = true;
  ASSERT_TRUE(inv.Save());
  EXPECT_NE(inode(file("logic-Ledger.json")), before["logic-Ledger.json"]);
  // So does a change of the index alone.
  inv.sender = "bob";
  ASSERT_TRUE(inv.Save());
  EXPECT_NE(inode(file("inventory.json")), index);

  Inventory again = load();
  EXPECT_TRUE((*again.FindLogic("Ledger"))->ready);
  EXPECT_EQ(again.sender, "bob");
  EXPECT_EQ(NewContextDriver(*again.FindUser("alice"), ledger->logic->id)->GetStorageEntry(slotKey(0x07)),
            (support::Bytes{0x08}));
  // No temporary file is left behind.
  EXPECT_EQ(list(dir_).size(), 5u);
}

// Files the lab did not write as it writes them (by hand, by an older lab)
// are compared by what they hold: read and left unchanged, they stay as
// they are.
TEST_F(Inventories, FilesInAnotherLayoutAreNotRewrittenWhenUnchanged) {
  populate();
  const auto compact = [this](const std::string& name) {
    auto j = engineio::ParseJSON(read(file(name)));
    ASSERT_TRUE(j);
    write(file(name), j->dump());
  };
  for (const std::string name : {"inventory.json", "user-bob.json", "logic-Ledger.json"}) compact(name);
  std::map<std::string, std::string> texts;
  for (const auto& name : list(dir_)) texts[name] = read(file(name));
  std::map<std::string, ino_t> inodes;
  for (const auto& name : list(dir_)) inodes[name] = inode(file(name));

  Inventory inv = load();
  ASSERT_NE(*inv.FindUser("bob"), nullptr);
  ASSERT_NE(*inv.FindLogic("Ledger"), nullptr);
  ASSERT_TRUE(inv.Save());
  for (const auto& [name, text] : texts) {
    EXPECT_EQ(read(file(name)), text) << name;
    EXPECT_EQ(inode(file(name)), inodes[name]) << name;
  }
}

TEST_F(Inventories, HandDeletedAccountsLeaveTheIndex) {
  populate();
  ASSERT_EQ(::unlink(file("user-bob.json").c_str()), 0);
  Inventory inv = load();
  EXPECT_TRUE(inv.UserExists("bob"));
  EXPECT_EQ(*inv.FindUser("bob"), nullptr);
  EXPECT_FALSE(inv.UserExists("bob"));
  EXPECT_NE(read(file("inventory.json")).find("\"bob\""), std::string::npos);
  ASSERT_TRUE(inv.Save());
  EXPECT_EQ(read(file("inventory.json")).find("\"bob\""), std::string::npos);
}

TEST_F(Inventories, RemovalsTakeTheirFilesOnlyWithTheSave) {
  populate();
  Inventory inv = load();
  ASSERT_NE(*inv.FindUser("alice"), nullptr);
  inv.RemoveUser("alice");
  inv.RemoveLogic("Plain");
  // Gone for the session at once, cached or not.
  EXPECT_FALSE(inv.UserExists("alice"));
  EXPECT_EQ(*inv.FindUser("alice"), nullptr);
  EXPECT_FALSE(inv.LogicExists("Plain"));
  EXPECT_EQ(*inv.FindLogic("Plain"), nullptr);
  // A session that ends without saving leaves both accounts whole.
  EXPECT_TRUE(exists(file("user-alice.json")));
  EXPECT_TRUE(exists(file("logic-Plain.json")));
  EXPECT_NE(*load().FindUser("alice"), nullptr);
  EXPECT_NE(*load().FindLogic("Plain"), nullptr);

  ASSERT_TRUE(inv.Save());
  EXPECT_EQ(list(dir_), (std::vector<std::string>{"inventory.json", "logic-Ledger.json", "user-bob.json"}));
  EXPECT_FALSE(load().UserExists("alice"));
  EXPECT_FALSE(load().LogicExists("Plain"));
  // A second save has nothing left to remove.
  ASSERT_TRUE(inv.Save());
  EXPECT_EQ(list(dir_).size(), 3u);
}

TEST_F(Inventories, ANameRemovedAndMadeAgainKeepsItsNewAccount) {
  populate();
  Inventory inv = load();
  inv.RemoveUser("alice");
  ASSERT_TRUE(inv.AddUser(std::make_shared<UserAccount>(NewUserAccount("alice", addressOf(9)))));
  EXPECT_EQ((*inv.FindUser("alice"))->addr, addressOf(9));
  // Removed, made and removed again: the last word is the removal.
  inv.RemoveUser("bob");
  ASSERT_TRUE(inv.AddUser(std::make_shared<UserAccount>(NewUserAccount("bob", addressOf(8)))));
  inv.RemoveUser("bob");
  ASSERT_TRUE(inv.Save());

  EXPECT_FALSE(exists(file("user-bob.json")));
  Inventory again = load();
  EXPECT_EQ(again.Users().at("alice"), addressOf(9));
  EXPECT_EQ((*again.FindUser("alice"))->addr, addressOf(9));
  EXPECT_FALSE(again.UserExists("bob"));
}

// A file the index does not name may be all that is left of an account: a
// new account never takes its name, so the save never overwrites it.
TEST_F(Inventories, ANewAccountNeverTakesTheFileOfAnUnnamedOne) {
  populate();
  write(file("user-carol.json"), read(file("user-alice.json")));
  write(file("logic-Old.json"), read(file("logic-Plain.json")));
  // A link is not followed: a dangling one is refused like a file.
  std::filesystem::create_symlink("nowhere.json", file("user-zed.json"));
  const std::string carol = read(file("user-carol.json")), old = read(file("logic-Old.json"));
  Inventory inv = load();
  // Wiped in this session: its file goes with the save.
  inv.RemoveUser("bob");
  const std::string refused = " exists but the index does not name it: move it away first";
  struct Case {
    bool logic;
    std::string name;
    std::string error;  // empty: accepted
  };
  const Case cases[] = {
      {false, "carol", "account file " + file("user-carol.json") + refused},
      {true, "Old", "account file " + file("logic-Old.json") + refused},
      {false, "zed", "account file " + file("user-zed.json") + refused},
      {false, "bob", ""},
      {false, "dave", ""},
      {true, "New", ""},
  };
  // Each user at an address of its own: 7, 8, ... in the order of the cases.
  std::uint8_t fill = 7;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto st = c.logic ? inv.AddLogic(newLogic(c.name, false))
                      : inv.AddUser(std::make_shared<UserAccount>(NewUserAccount(c.name, addressOf(fill++))));
    EXPECT_EQ(st ? "" : st.error().Message(), c.error);
    EXPECT_EQ(st ? "" : (c.logic ? inv.CheckNewLogic(c.name) : inv.CheckNewUser(c.name)).error().Message(), c.error);
    EXPECT_EQ(c.logic ? inv.LogicExists(c.name) : inv.UserExists(c.name), c.error.empty());
  }
  ASSERT_TRUE(inv.Save());
  EXPECT_EQ(read(file("user-carol.json")), carol);
  EXPECT_EQ(read(file("logic-Old.json")), old);
  EXPECT_EQ(std::filesystem::read_symlink(file("user-zed.json")), "nowhere.json");
  EXPECT_EQ((*load().FindUser("bob"))->addr, addressOf(9));
}

TEST_F(Inventories, AFailedSaveChangesNoFile) {
  populate();
  const std::vector<std::string> files = list(dir_);
  std::map<std::string, std::string> before;
  for (const auto& name : files) before[name] = read(file(name));
  Inventory inv = load();
  ASSERT_TRUE(inv.AddUser(std::make_shared<UserAccount>(NewUserAccount("carol", addressOf(3)))));
  NewContextDriver(*inv.FindUser("alice"), (*inv.FindLogic("Ledger"))->logic->id)
      ->SetStorageEntry(slotKey(0x07), bytes({0x08}));
  ASSERT_TRUE(inv.AddUser(std::make_shared<UserAccount>(NewUserAccount("dave", addressOf(4)))));
  // A folder where dave's file belongs cannot be replaced: the save stops
  // before any file takes its place, and leaves no staged file.
  ASSERT_EQ(::mkdir(file("user-dave.json").c_str(), 0755), 0);
  auto st = inv.Save();
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), "failed to save participant 'dave': failed to write file: rename " +
                                      file("user-dave.json") + ": Is a directory");
  std::vector<std::string> want = files;
  want.push_back("user-dave.json");
  std::sort(want.begin(), want.end());
  EXPECT_EQ(list(dir_), want);
  for (const auto& [name, text] : before) EXPECT_EQ(read(file(name)), text) << name;

  // Once the way is clear the same save goes through whole.
  ASSERT_EQ(::rmdir(file("user-dave.json").c_str()), 0);
  ASSERT_TRUE(inv.Save());
  Inventory again = load();
  EXPECT_NE(*again.FindUser("carol"), nullptr);
  EXPECT_NE(*again.FindUser("dave"), nullptr);
  EXPECT_EQ(list(dir_).size(), files.size() + 2);
}

// A save that writes one account file alone (the index unchanged) and fails
// to put it in place names that file: the index was not written.
TEST_F(Inventories, AOneFileSaveThatFailsNamesItsFile) {
  populate();
  struct Case {
    bool logic;
    std::string want;
  };
  const Case cases[] = {
      {false, "failed to save participant 'alice': failed to write file: rename " + file("user-alice.json") +
                  ": Input/output error"},
      {true, "failed to save logic 'Ledger': failed to write file: rename " + file("logic-Ledger.json") +
                 ": Input/output error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    const std::string index = read(file("inventory.json"));
    Inventory inv = load();
    const auto ledger = *inv.FindLogic("Ledger");
    if (c.logic) {
      NewContextDriver(ledger, ledger->logic->id)->SetStorageEntry(slotKey(0x09), bytes({0x01}));
    } else {
      NewContextDriver(*inv.FindUser("alice"), ledger->logic->id)->SetStorageEntry(slotKey(0x09), bytes({0x01}));
    }
    support::Status st;
    {
      testing::CommitFault fault(testing::CommitStep::Rename, 1, EIO);
      st = inv.Save();
    }
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().Message(), c.want);
    EXPECT_EQ(read(file("inventory.json")), index);
  }
}

template <class Found>
std::string errorOf(const Found& found) {
  return found ? std::string() : found.error().Message();
}

// Storage written other than as the lab writes it, by hand or by the disk,
// would miss its entries and read as zero, or fail inside the call that
// reads it: the file is damaged instead, a user's as a logic's, and no save
// rewrites it.
TEST_F(Inventories, StorageUnlikeWhatTheLabWritesIsDamage) {
  populate();
  const std::string id = load().Logics().at("Ledger").String();
  std::string otherID = id;
  otherID.back() = otherID.back() == '0' ? '1' : '0';
  const std::string ledger = "logic-Ledger.json", alice = "user-alice.json";
  const std::string key = std::string(62, '0') + "01", aliceKey = std::string(62, '0') + "05";
  const auto entry = [](const std::string& k, const std::string& value) { return "\"" + k + "\": " + value; };
  const std::string ledgerEntry = entry(key, "\"Ag==\""), aliceEntry = entry(aliceKey, "\"Bg==\"");
  const std::string storageOf = "\"" + id + "\": {";
  // The damaged file is refused, and a save leaves it byte for byte.
  const auto expectDamagedAndKept = [&](const std::string& name, const std::string& good, const std::string& damaged,
                                        const std::string& why) {
    write(file(name), damaged);
    Inventory inv = load();
    const bool logic = name == ledger;
    EXPECT_EQ(logic ? errorOf(inv.FindLogic("Ledger")) : errorOf(inv.FindUser("alice")),
              (logic ? "logic file " : "user file ") + file(name) + " is damaged: failed to decode file: " + why);
    ASSERT_TRUE(inv.Save());
    EXPECT_EQ(read(file(name)), damaged);
    write(file(name), good);
  };
  struct Case {
    std::string file;
    std::string from, to;
    std::string why;  // after "failed to decode file: "
  };
  const Case cases[] = {
      // Keys: the lower-case hex of the engine's 32-byte keys.
      {ledger, ledgerEntry, entry(":1", "\"Ag==\""), "storage key \":1\" is not lower-case hex"},
      {ledger, ledgerEntry, entry("0A", "\"Ag==\""), "storage key \"0A\" is not lower-case hex"},
      {ledger, ledgerEntry, entry("010", "\"Ag==\""), "storage key \"010\" is not lower-case hex"},
      {ledger, ledgerEntry, entry("", "\"Ag==\""), "storage key \"\" is not 64 hex digits"},
      {ledger, ledgerEntry, entry("01", "\"Ag==\""), "storage key \"01\" is not 64 hex digits"},
      {ledger, ledgerEntry, entry(key.substr(2), "\"Ag==\""),
       "storage key \"" + key.substr(2) + "\" is not 64 hex digits"},
      {ledger, ledgerEntry, entry(key + "00", "\"Ag==\""), "storage key \"" + key + "00\" is not 64 hex digits"},
      {ledger, ledgerEntry, entry(std::string(1000, 'a'), "\"Ag==\""),
       "storage key \"" + std::string(80, 'a') + "...\" (1000 bytes) is not 64 hex digits"},
      // Values: non-empty padded base64 that encodes back to itself.
      {ledger, ledgerEntry, entry(key, "\"A:==\""),
       "storage value of key \"" + key + "\": illegal base64 data at input byte 1"},
      {ledger, ledgerEntry, entry(key, "\"Ag\""),
       "storage value of key \"" + key + "\": illegal base64 data at input byte 0"},
      {ledger, ledgerEntry, entry(key, "\"Ah==\""),
       "storage value of key \"" + key + "\" is not in the base64 the lab writes"},
      {ledger, ledgerEntry, entry(key, "\"Ag==\\n\""),
       "storage value of key \"" + key + "\" is not in the base64 the lab writes"},
      {ledger, ledgerEntry, entry(key, "null"), "storage value of key \"" + key + "\" is null"},
      {ledger, ledgerEntry, entry(key, "\"\""), "storage value of key \"" + key + "\" is empty"},
      // The outer key: the logic's own ID, in a logic file.
      {ledger, storageOf, "\"" + id.substr(0, 69) + ":\": {",
       "storage logic id \"" + id.substr(0, 69) + ":\" is not lower-case hex"},
      {ledger, storageOf, "\"" + otherID + "\": {",
       "storage logic id \"" + otherID + "\" is not the file's ID 0x" + id},
      {ledger, storageOf, "\"" + id.substr(2) + "\": {",
       "storage logic id \"" + id.substr(2) + "\" is not 70 hex digits"},
      // A user's storage is read by the same rules; its logic ids, those of
      // the logics it called, have the length of one.
      {alice, aliceEntry, entry("05", "\"Bg==\""), "storage key \"05\" is not 64 hex digits"},
      {alice, aliceEntry, entry(aliceKey, "null"), "storage value of key \"" + aliceKey + "\" is null"},
      {alice, aliceEntry, entry(aliceKey, "\"\""), "storage value of key \"" + aliceKey + "\" is empty"},
      {alice, storageOf, "\"" + id + "00\": {", "storage logic id \"" + id + "00\" is not 70 hex digits"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + ": " + c.to);
    const std::string good = read(file(c.file));
    std::string damaged = good;
    ASSERT_NE(damaged.find(c.from), std::string::npos);
    damaged.replace(damaged.find(c.from), c.from.size(), c.to);
    expectDamagedAndKept(c.file, good, damaged, c.why);
  }
  EXPECT_NE(*load().FindLogic("Ledger"), nullptr);
  EXPECT_NE(*load().FindUser("alice"), nullptr);

  // Null, for the whole storage or a logic's part of it, is no form the lab
  // writes either: read as empty, it would lose the entries with the next
  // save.
  struct Nulled {
    std::string file;
    bool whole;  // else the part of the logic's own ID
    std::string why;
  };
  const Nulled nulled[] = {
      {ledger, true, "storage is null"},
      {ledger, false, "storage of logic id \"" + id + "\" is null"},
      {alice, true, "storage is null"},
      {alice, false, "storage of logic id \"" + id + "\" is null"},
  };
  for (const Nulled& c : nulled) {
    SCOPED_TRACE(c.file + ": " + c.why);
    const std::string good = read(file(c.file));
    engineio::Json j = engineio::Json::parse(good);
    ASSERT_TRUE(j["State"]["Storage"].contains(id));
    if (c.whole) {
      j["State"]["Storage"] = nullptr;
    } else {
      j["State"]["Storage"][id] = nullptr;
    }
    expectDamagedAndKept(c.file, good, j.dump(1, '\t'), c.why);
  }
}

// An index and a logic file that disagree on the logic's id cannot both be
// right: the logic runs under neither, and its name and file stay as they
// are.
TEST_F(Inventories, ALogicFileUnlikeItsIndexEntryIsDamaged) {
  populate();
  const std::string ledger = load().Logics().at("Ledger").String();
  const std::string plain = load().Logics().at("Plain").String();
  const auto other = [](std::string id) {
    id.back() = id.back() == '0' ? '1' : '0';
    return id;
  };
  const std::string index = "inventory.json";
  const auto fileID = [](const std::string& id) { return "\"ID\": \"0x" + id; };
  struct Case {
    std::string logic;
    std::string file, from, to;
    std::string why;  // after "is damaged: "
  };
  const Case cases[] = {
      // One digit of the index's id: Ledger has storage, Plain none.
      {"Ledger", index, ledger, other(ledger), "its ID 0x" + ledger + " is not the index's 0x" + other(ledger)},
      {"Plain", index, plain, other(plain), "its ID 0x" + plain + " is not the index's 0x" + other(plain)},
      // One digit of the file's ID: Ledger's storage is no longer its own.
      {"Plain", "logic-Plain.json", fileID(plain), fileID(other(plain)),
       "its ID 0x" + other(plain) + " is not the index's 0x" + plain},
      {"Ledger", "logic-Ledger.json", fileID(ledger), fileID(other(ledger)),
       "failed to decode file: storage logic id \"" + ledger + "\" is not the file's ID 0x" + other(ledger)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logic + " in " + c.file);
    const std::string good = read(file(c.file));
    std::string changed = good;
    ASSERT_NE(changed.find(c.from), std::string::npos);
    changed.replace(changed.find(c.from), c.from.size(), c.to);
    write(file(c.file), changed);
    const std::string logicFile = file("logic-" + c.logic + ".json");
    const std::string text = read(logicFile);

    Inventory inv = load();
    EXPECT_EQ(errorOf(inv.FindLogic(c.logic)), "logic file " + logicFile + " is damaged: " + c.why);
    EXPECT_TRUE(inv.LogicExists(c.logic));
    ASSERT_TRUE(inv.Save());
    EXPECT_EQ(read(logicFile), text);
    write(file(c.file), good);
  }
}

// A lab file with the member at key ("State.Storage") edited.
std::string edited(const std::string& text, const std::string& dotted, Edit how) {
  std::vector<std::string> path;
  for (std::size_t from = 0, dot; from <= dotted.size(); from = dot + 1) {
    dot = std::min(dotted.find('.', from), dotted.size());
    path.push_back(dotted.substr(from, dot - from));
  }
  return testing::Edited(text, path, how);
}

// Every key the lab writes is read from the file or the file is damaged:
// read as empty, zero or false, a missing key would become the account's
// at its next save. The message names the file and the key, and the file
// stays as it is through a save. Keys the lab writes null may be null.
TEST_F(Inventories, KeysTheLabWritesAreNeverReadAsDefaults) {
  populate();
  const std::string ledger = "logic-Ledger.json", bob = "user-bob.json", index = "inventory.json";
  struct Case {
    std::string file;
    std::string key;
    Edit how;
    std::string why;  // after "is damaged: "; empty: read as before
  };
  const std::string decode = "failed to decode file: ";
  const auto notCompiled = [](const std::string& part) {
    return "key \"Logic." + part + "\" is not what \"Manifest\" compiles to";
  };
  const Case cases[] = {
      // The storage itself: read as empty, it would lose every value.
      {ledger, "State.Storage", Edit::Delete, decode + "key \"State.Storage\" is missing"},
      {ledger, "State.Storage", Edit::Rename, decode + "key \"State.Storage\" is missing"},
      {bob, "State.Storage", Edit::Delete, decode + "key \"State.Storage\" is missing"},
      {ledger, "Name", Edit::Null, decode + "key \"Name\" is null"},
      {ledger, "Ready", Edit::Delete, decode + "key \"Ready\" is missing"},
      {ledger, "State.Balances.Lockups", Edit::Rename, decode + "key \"State.Balances.Lockups\" is missing"},
      {ledger, "Logic.ManifestHash", Edit::Null, decode + "key \"Logic.ManifestHash\" is null"},
      {ledger, "Logic.Callsites", Edit::Delete, decode + "key \"Logic.Callsites\" is missing"},
      {ledger, "Logic.Callsites.Get.Ptr", Edit::Delete, decode + "key \"Logic.Callsites.Get.Ptr\" is missing"},
      {ledger, "Logic.Elements.1.Deps", Edit::Delete, decode + "key \"Logic.Elements.1.Deps\" is missing"},
      {ledger, "Manifest.elements", Edit::Delete, decode + "key \"Manifest.elements\" is missing"},
      {ledger, "Manifest.engine.flags", Edit::Rename, decode + "key \"Manifest.engine.flags\" is missing"},
      // Parts of the logic that its manifest decides.
      {ledger, "Logic.Callsites.Get", Edit::Delete, notCompiled("Callsites")},
      {ledger, "Logic.Callsites.Init!", Edit::Rename, notCompiled("Callsites")},
      {ledger, "Logic.Elements.3", Edit::Delete, notCompiled("Elements")},
      {ledger, "Logic.Elements.1.Data", Edit::Null, notCompiled("Elements")},
      {ledger, "Logic.Dependencies.1", Edit::Delete, notCompiled("Dependencies")},
      {ledger, "Logic.StateMatrix.0", Edit::Delete, notCompiled("StateMatrix")},
      {bob, "Name", Edit::Delete, decode + "key \"Name\" is missing"},
      {bob, "Addr", Edit::Null, decode + "key \"Addr\" is null"},
      {bob, "State.Address", Edit::Rename, decode + "key \"State.Address\" is missing"},
      // Written null by the lab: read as before.
      {ledger, "Manifest.engine.flags", Edit::Null, ""},
      {ledger, "Logic.Elements.0.Deps", Edit::Null, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + " " + c.key + " " + std::to_string(static_cast<int>(c.how)));
    const std::string good = read(file(c.file));
    const std::string text = edited(good, c.key, c.how);
    write(file(c.file), text);
    Inventory inv = load();
    const bool logic = c.file == ledger;
    const std::string error = logic ? errorOf(inv.FindLogic("Ledger")) : errorOf(inv.FindUser("bob"));
    EXPECT_EQ(error,
              c.why.empty() ? "" : (logic ? "logic file " : "user file ") + file(c.file) + " is damaged: " + c.why);
    // A session that changes the index and the other accounts leaves the
    // damaged file as it found it.
    inv.sender = "bob";
    NewContextDriver(*inv.FindUser("alice"), inv.Logics().at("Ledger"))->SetStorageEntry(slotKey(0x09), bytes({0x01}));
    ASSERT_TRUE(inv.Save());
    if (!c.why.empty()) {
      EXPECT_EQ(read(file(c.file)), text);
    }
    write(file(c.file), good);
  }
  {
    // A key in another letter case is the key.
    std::string text = read(file(ledger));
    text.replace(text.find("\"Storage\""), 9, "\"storage\"");
    write(file(ledger), text);
    EXPECT_EQ(errorOf(load().FindLogic("Ledger")), "");
  }

  // The index: a lab whose index is damaged does not open, so no session
  // writes it.
  const std::string goodIndex = read(file(index));
  const Case indexCases[] = {
      {index, "Users.bob", Edit::Null, "key \"Users.bob\" is null"},
      {index, "Config.HexBytes", Edit::Delete, "key \"Config.HexBytes\" is missing"},
      {index, "Config", Edit::Null, "key \"Config\" is null"},
      {index, "Sender", Edit::Rename, "key \"Sender\" is missing"},
      {index, "Logics", Edit::Delete, "key \"Logics\" is missing"},
  };
  for (const Case& c : indexCases) {
    SCOPED_TRACE(c.key);
    write(file(index), edited(goodIndex, c.key, c.how));
    Inventory inv;
    auto st = inv.Load(dir_);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().Message(), "failed to read inventory file: failed to decode file: " + c.why);
  }
  write(file(index), goodIndex);
}

// An index and a user file that disagree on the user cannot both be right,
// and nor can a file whose address is not its state's.
TEST_F(Inventories, AUserFileUnlikeItsIndexEntryIsDamaged) {
  populate();
  const std::string one = addressOf(1).MarshalText(), two = addressOf(2).MarshalText();
  struct Case {
    std::string file, from, to;
    std::string why;  // after "user file PATH is damaged: "
  };
  const Case cases[] = {
      {"inventory.json", "\"bob\": \"" + two, "\"bob\": \"" + one, "its Addr " + two + " is not the index's " + one},
      {"user-bob.json", "\"Address\": \"" + two, "\"Address\": \"" + one,
       "key \"Addr\" " + two + " is not \"State.Address\" " + one},
      {"user-bob.json", "\"Name\": \"bob", "\"Name\": \"alice", "its Name 'alice' is not the index's 'bob'"},
      // Control characters of the name show escaped: raw, they would garble
      // the line.
      {"user-bob.json", "\"Name\": \"bob", "\"Name\": \"a\\nb\\u001b[31m\\r",
       "its Name 'a\\nb\\x1b[31m\\r' is not the index's 'bob'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const std::string good = read(file(c.file));
    std::string changed = good;
    ASSERT_NE(changed.find(c.from), std::string::npos);
    changed.replace(changed.find(c.from), c.from.size(), c.to);
    write(file(c.file), changed);
    const std::string text = read(file("user-bob.json"));

    Inventory inv = load();
    EXPECT_EQ(errorOf(inv.FindUser("bob")), "user file " + file("user-bob.json") + " is damaged: " + c.why);
    EXPECT_TRUE(inv.UserExists("bob"));
    inv.receiver = "alice";
    ASSERT_TRUE(inv.Save());
    EXPECT_EQ(read(file("user-bob.json")), text);
    write(file(c.file), good);
  }
  // Both addresses of the file moved together are still not the index's.
  std::string moved = read(file("user-bob.json"));
  for (std::size_t at; (at = moved.find(two)) != std::string::npos;) moved.replace(at, two.size(), one);
  write(file("user-bob.json"), moved);
  EXPECT_EQ(errorOf(load().FindUser("bob")),
            "user file " + file("user-bob.json") + " is damaged: its Addr " + one + " is not the index's " + two);
}

TEST_F(Inventories, OnlyIdentifierNamesBecomeFileNames) {
  Inventory inv = load();
  for (const std::string bad : {"../x", "a/b", "", "a.b", "a b", "\xff"}) {
    auto user = std::make_shared<UserAccount>(NewUserAccount(bad, addressOf(1)));
    EXPECT_FALSE(inv.AddUser(user)) << bad;
    EXPECT_FALSE(inv.UserExists(bad)) << bad;
  }
  for (const std::string good : {"alice", "A_1", "_", "ünï", "日本"}) {
    EXPECT_TRUE(IsIdentifierName(good)) << good;
  }
  ASSERT_TRUE(inv.AddUser(std::make_shared<UserAccount>(NewUserAccount("ünï", addressOf(1)))));
  ASSERT_TRUE(inv.Save());
  EXPECT_TRUE(exists(file("user-ünï.json")));
  EXPECT_EQ((*load().FindUser("ünï"))->addr, addressOf(1));
}

TEST_F(Inventories, NamesFitInAFileName) {
  std::string e100;
  for (int i = 0; i < 100; ++i) e100 += "é";
  struct Case {
    std::string name;
    std::string error;  // empty: accepted
  };
  // The limit counts bytes, not letters.
  const Case cases[] = {
      {std::string(200, 'a'), ""},
      {e100, ""},
      {std::string(201, 'a'), "user name is too long (201 bytes, at most 200)"},
      {e100 + "b", "user name is too long (201 bytes, at most 200)"},
      {std::string(300, 'a'), "user name is too long (300 bytes, at most 200)"},
  };
  Inventory inv = load();
  std::uint8_t fill = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.size());
    auto st = inv.AddUser(std::make_shared<UserAccount>(NewUserAccount(c.name, addressOf(fill++))));
    EXPECT_EQ(st ? "" : st.error().Message(), c.error);
    EXPECT_EQ(inv.UserExists(c.name), c.error.empty());
  }
  EXPECT_EQ(CheckAccountName("logic", std::string(201, 'L')).error().Message(),
            "logic name is too long (201 bytes, at most 200)");
  // Every accepted name saves: its file and the temporary file beside it fit.
  auto st = inv.Save();
  ASSERT_TRUE(st) << st.error().Message();
  EXPECT_TRUE(exists(file("user-" + std::string(200, 'a') + ".json")));
  EXPECT_TRUE(load().UserExists(e100));
}

}  // namespace
}  // namespace vornel::core
