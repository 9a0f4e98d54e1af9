#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <variant>

#include "cmd/vornel/core/environment.h"
#include "cmd/vornel/core/tests/commit_fault.h"
#include "cmd/vornel/core/tests/labdir.h"
#include "cmd/vornel/parse/parse.h"
#include "engineio/values.h"

namespace vornel::core {
namespace {

class Sessions : public testing::ScratchDir {
 protected:
  void SetUp() override {
    ScratchDir::SetUp();
    dir_ = path("lab");
    ASSERT_TRUE(InitEnv(dir_));
    env_ = open();
  }

  std::shared_ptr<Environment> open() {
    auto env = LoadEnv(dir_);
    EXPECT_TRUE(env) << env.error().Message();
    return env ? *env : nullptr;
  }

  // Parses a line and runs it when it is one of the session's own commands.
  std::string run(std::string_view line) {
    return std::visit(
        [&](const auto& cmd) -> std::string {
          if constexpr (requires { core::Run(*env_, cmd); }) {
            return core::Run(*env_, cmd);
          } else if constexpr (std::is_same_v<std::decay_t<decltype(cmd)>, InvalidCommand>) {
            return cmd.Output();
          } else {
            ADD_FAILURE() << "not a session command: " << line;
            return "";
          }
        },
        Parse(line));
  }

  std::string dir_;
  std::shared_ptr<Environment> env_;
};

TEST_F(Sessions, CommandsPrintWhatTheyDid) {
  struct Case {
    std::string line;
    std::string want;
  };
  const Case cases[] = {
      {"get nothing", "no value for 'nothing'"},
      {"wipe nothing", "nothing wiped"},
      {"set x [1, -2, \"a\", 0xff, true, big(10)]", "x: [1 -2 a [255] true 10]"},
      {"get x", "x: [1 -2 a [255] true 10]"},
      {"set b big(010)", "b: big(0x08)"},
      {"set h 0xf6cd", "h: 0xf6cd"},
      {"set r True", "r: ref<True>"},
      {"get r", "r: ref<True>"},
      {"set x 5", "x: 5"},
      {"get x", "x: 5"},
      {"wipe x", "x wiped"},
      {"get x", "no value for 'x'"},
      {"get config.basefuel", "config.basefuel: 10000"},
      {"get config.hexbigint", "config.hexbigint: true"},
      {"set config.hexbigint false", "config.hexbigint: false"},
      {"get b", "b: big(8)"},
      {"set config.hexbytes false", "config.hexbytes: false"},
      {"get h", "h: [246 205]"},
      {"set config.hexbytes True", "value for config.hexbytes must be a bool"},
      {"set config.hexbigint 1", "value for config.hexbigint must be a bool"},
      {"set config.basefuel -1", "value for config.basefuel must be a uint"},
      {"set config.basefuel big(5)", "value for config.basefuel must be a uint"},
      {"set config.basefuel true", "value for config.basefuel must be a uint"},
      {"get config.basefuel", "config.basefuel: 10000"},
      {"set config.basefuel 250", "config.basefuel: 250"},
      {"get config.basefuel", "config.basefuel: 250"},
      {"get designated.sender", "designated.sender: "},
      {"get designated.other", "invalid designated parameter: other"},
      {"set designated.other alice", "invalid designated parameter: other"},
      {"wipe designated.other", "invalid designated parameter: other"},
      {"set designated.sender ghost", "designated.sender: ref<ghost>"},
      {"get designated.sender", "designated.sender: ghost"},
      {"set designated.receiver bob", "designated.receiver: ref<bob>"},
      {"wipe designated.sender", "wiped designated.sender"},
      {"get designated.sender", "designated.sender: "},
      {"get designated.receiver", "designated.receiver: bob"},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.line), c.want) << c.line;
}

TEST_F(Sessions, ConfigurationAndDesignatedUsersAreSavedButMemoryIsNot) {
  run("set config.basefuel 42");
  run("set config.hexbytes false");
  run("set designated.sender alice");
  run("set x 5");
  ASSERT_TRUE(env_->Close("bye"));
  env_.reset();

  auto again = open();
  EXPECT_EQ(again->Inventory().config.baseFuel, 42u);
  EXPECT_FALSE(again->Inventory().config.hexBytes);
  EXPECT_TRUE(again->Inventory().config.hexBigInt);
  EXPECT_EQ(again->Inventory().sender, "alice");
  EXPECT_EQ(again->Memory("x"), nullptr);
  EXPECT_FALSE(again->Aborted());
  EXPECT_FALSE(again->Active());
}

TEST_F(Sessions, OneSessionPerLabDirectory) {
  const std::string inUse = "lab directory '" + dir_ + "' is in use by another vornel session";
  auto second = LoadEnv(dir_);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().Message(), inUse);
  EXPECT_TRUE(second.error().Is(ErrLabInUse));
  // A closed session still holds the directory until it ends.
  ASSERT_TRUE(env_->Close(""));
  EXPECT_FALSE(LoadEnv(dir_));
  env_.reset();
  env_ = open();
  ASSERT_NE(env_, nullptr);
  env_.reset();

  // A session killed while holding the lock does not block the next one.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    auto held = LoadEnv(dir_);
    const char ok = held ? '1' : '0';
    (void)!::write(ready[1], &ok, 1);
    ::pause();
    ::_exit(0);
  }
  ::close(ready[1]);
  char ok = 0;
  ASSERT_EQ(::read(ready[0], &ok, 1), 1);
  ::close(ready[0]);
  EXPECT_EQ(ok, '1');
  second = LoadEnv(dir_);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().Message(), inUse);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  EXPECT_TRUE(LoadEnv(dir_));
}

// A lab that was never opened has no lock file; made read-only so, it still
// opens for looking, and a session that changed nothing ends well.
TEST_F(Sessions, AReadOnlyLabWithoutALockFileOpens) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may write any folder";
  env_.reset();
  std::filesystem::remove(dir_ + "/.lock");
  ASSERT_EQ(::chmod(dir_.c_str(), 0555), 0);
  auto env = LoadEnv(dir_);
  ASSERT_TRUE(env) << env.error().Message();
  EXPECT_TRUE((*env)->Close(""));
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/.lock"));
  ::chmod(dir_.c_str(), 0755);
}

TEST_F(Sessions, OpeningRemovesOnlyStagedFilesAndNamesUnnamedAccounts) {
  ASSERT_TRUE(env_->Inventory().AddUser(std::make_shared<UserAccount>(NewUserAccount("alice", common::NilAddress))));
  ASSERT_TRUE(env_->Close(""));
  env_.reset();
  EXPECT_TRUE(open()->Warnings().empty());
  // Account files the index does not name may be all that is left of an
  // account (a hand edit of the index): they stay, named in a warning.
  const std::string kept[] = {".lock",           "inventory.json",   "notes.txt",  "user-a.b.json",
                              "user-alice.json", "user-alice.json~", ".tmp-1-2-3", ".notes.txt.tmp-7-1-a",
                              "user-bob.json",   "logic-Ghost.json"};
  const std::string removed[] = {".inventory.json.tmp-77-1-9f3", ".user-bob.json.tmp-77-2-a0",
                                 ".logic-Ghost.json.tmp-77-3-b", "..save-journal.tmp-77-4-c"};
  for (const auto& name : kept) {
    if (!exists(dir_ + "/" + name)) write(dir_ + "/" + name, "x");
  }
  for (const auto& name : removed) write(dir_ + "/" + name, "x");

  env_ = open();
  ASSERT_NE(env_, nullptr);
  std::vector<std::string> want(std::begin(kept), std::end(kept));
  std::sort(want.begin(), want.end());
  EXPECT_EQ(list(dir_), want);
  EXPECT_EQ(env_->Warnings(), (std::vector<std::string>{"account file logic-Ghost.json is not named in the index",
                                                        "account file user-bob.json is not named in the index"}));
  EXPECT_EQ(read(dir_ + "/user-bob.json"), "x");
}

TEST_F(Sessions, AnInterruptedSaveLeavesThePreviousCommit) {
  // A committed lab whose index is larger than any account file.
  env_->Inventory().sender = std::string(4096, 's');
  ASSERT_TRUE(env_->Inventory().AddUser(std::make_shared<UserAccount>(NewUserAccount("alice", common::NilAddress))));
  ASSERT_TRUE(env_->Close(""));
  env_.reset();
  const std::string index = read(dir_ + "/inventory.json");
  ASSERT_GT(index.size(), 4096u);

  // A session that adds carol and is killed while it writes the index: the
  // file size limit lets every account file through and stops the index.
  const pid_t child = ::fork();
  if (child == 0) {
    const rlimit noCore{0, 0}, small{2048, 2048};
    ::setrlimit(RLIMIT_CORE, &noCore);
    auto env = LoadEnv(dir_);
    if (!env) ::_exit(2);
    if (!(*env)->Inventory().AddUser(std::make_shared<UserAccount>(NewUserAccount("carol", common::NilAddress)))) {
      ::_exit(3);
    }
    ::setrlimit(RLIMIT_FSIZE, &small);
    (void)(*env)->Close("");
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
  // carol's file was staged, the new index only in part; neither took its
  // place.
  EXPECT_FALSE(exists(dir_ + "/user-carol.json"));
  std::size_t temporaries = 0;
  for (const auto& name : list(dir_)) {
    temporaries += name.starts_with(".inventory.json.tmp-") || name.starts_with(".user-carol.json.tmp-");
  }
  EXPECT_EQ(temporaries, 2u);
  EXPECT_EQ(read(dir_ + "/inventory.json"), index);

  // The next session opens on the previous commit and clears the rest.
  env_ = open();
  ASSERT_NE(env_, nullptr);
  EXPECT_TRUE(env_->Inventory().UserExists("alice"));
  EXPECT_FALSE(env_->Inventory().UserExists("carol"));
  EXPECT_EQ(list(dir_), (std::vector<std::string>{".lock", "inventory.json", "user-alice.json"}));
}

// A save killed after its journal was written is finished by the next
// session, journals of the build before (no checksum) too; a journal that
// is incomplete, or that names anything but the lab's own files, keeps the
// lab shut and changes nothing.
TEST_F(Sessions, ASaveJournalIsFinishedOrKeepsTheLabShut) {
  for (const char* name : {"alice", "carol"}) {
    ASSERT_TRUE(env_->Inventory().AddUser(std::make_shared<UserAccount>(NewUserAccount(name, common::NilAddress))));
  }
  ASSERT_TRUE(env_->Close(""));
  env_.reset();
  const std::string oldIndex = read(dir_ + "/inventory.json"), carol = read(dir_ + "/user-carol.json");
  // What a session adding bob and wiping carol saves, taken from a copy of
  // the lab.
  const std::string copy = path("copy");
  std::filesystem::copy(dir_, copy);
  {
    auto env = LoadEnv(copy);
    ASSERT_TRUE(env);
    ASSERT_TRUE((*env)->Inventory().AddUser(std::make_shared<UserAccount>(NewUserAccount("bob", common::NilAddress))));
    (*env)->Inventory().RemoveUser("carol");
    ASSERT_TRUE((*env)->Close(""));
  }
  const std::string bob = read(copy + "/user-bob.json"), newIndex = read(copy + "/inventory.json");

  const std::string stagedBob = ".user-bob.json.tmp-9-1-a", stagedIndex = ".inventory.json.tmp-9-2-b";
  const std::string renames =
      "vornel save journal\n" + stagedBob + " user-bob.json\n" + stagedIndex + " inventory.json\n";
  const std::string journal = renames + "remove user-carol.json\n";
  struct Case {
    std::string name;
    std::string journal;
    bool bobRenamed;  // the first rename was done before the kill
    std::string refused;  // the reason, when the lab stays shut
  };
  const Case cases[] = {
      {"complete", journal + "end\n", false, ""},
      {"complete, half done", journal + "end\n", true, ""},
      {"incomplete", journal, false, "its last line is not \"end\""},
      {"foreign target", "vornel save journal\n" + stagedBob + " ../user-bob.json\nend\n", false,
       "line 2 is not one a save writes"},
      {"foreign staged file", "vornel save journal\nnotes.txt user-bob.json\nend\n", false,
       "line 2 is not one a save writes"},
      {"foreign removal", renames + "remove notes.txt\nend\n", false, "line 4 is not one a save writes"},
      {"removal of the index", renames + "remove inventory.json\nend\n", false, "line 4 is not one a save writes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& name : list(dir_)) {
      if (name != ".lock" && name != "user-alice.json") std::filesystem::remove(dir_ + "/" + name);
    }
    write(dir_ + "/inventory.json", oldIndex);
    write(dir_ + (c.bobRenamed ? "/user-bob.json" : "/" + stagedBob), bob);
    write(dir_ + "/" + stagedIndex, newIndex);
    write(dir_ + "/notes.txt", bob);
    write(dir_ + "/user-carol.json", carol);
    write(dir_ + "/.save-journal", c.journal);
    const std::vector<std::string> before = list(dir_);

    auto env = LoadEnv(dir_);
    if (!c.refused.empty()) {
      ASSERT_FALSE(env);
      EXPECT_EQ(env.error().Message(), "could not start Vornel at directory '" + dir_ +
                                           "': failed to finish the last save: " + dir_ +
                                           "/.save-journal is not what a save wrote: " + c.refused +
                                           "; nothing was changed: finish it by hand (its renames in order, then "
                                           "its removals) and remove it, or remove it to drop that save");
      EXPECT_EQ(list(dir_), before);
      EXPECT_EQ(read(dir_ + "/inventory.json"), oldIndex);
      continue;
    }
    ASSERT_TRUE(env) << env.error().Message();
    EXPECT_TRUE((*env)->Inventory().UserExists("bob"));
    EXPECT_FALSE((*env)->Inventory().UserExists("carol"));
    EXPECT_EQ(read(dir_ + "/inventory.json"), newIndex);
    EXPECT_EQ(list(dir_),
              (std::vector<std::string>{".lock", "inventory.json", "notes.txt", "user-alice.json", "user-bob.json"}));
  }
}

// From the moment its journal is in place (for a save of one file, its
// rename) a save has happened: a step that fails after it says so, and the
// next session finds the new save. One that fails before changes nothing.
TEST_F(Sessions, AStepThatFailsAfterTheSaveHappenedIsLeftToTheNextSession) {
  ASSERT_TRUE(env_->Inventory().AddUser(std::make_shared<UserAccount>(NewUserAccount("alice", common::NilAddress))));
  ASSERT_TRUE(env_->Inventory().AddUser(std::make_shared<UserAccount>(NewUserAccount("bob", common::NilAddress))));
  ASSERT_TRUE(env_->Close(""));
  env_.reset();
  const std::string copy = path("copy");
  std::filesystem::copy(dir_, copy);

  using testing::CommitStep;
  const std::string happened = "the session was saved, but finishing the save failed: ";
  const std::string later = "; the next session finishes it";
  const std::string notSaved = "failed to write inventory file: failed to write file: ";
  struct Case {
    std::string name;
    bool oneFile;  // the session only sets the sender; else it also adds carol and wipes bob
    std::vector<testing::StepFault> faults;
    std::string want;
  };
  // The renames are the journal's, carol's file's, the index's; the syncs
  // the one before the journal, the journal's and the final one.
  const Case cases[] = {
      {"sync before the journal", false, {{CommitStep::SyncFolder, 1, EIO}},
       notSaved + "sync folder " + dir_ + ": Input/output error"},
      {"rename of the journal", false, {{CommitStep::Rename, 1, EIO}},
       notSaved + "rename " + dir_ + "/.save-journal: Input/output error"},
      {"sync of the journal, which is removed", false, {{CommitStep::SyncFolder, 2, EIO}},
       notSaved + "sync folder " + dir_ + "/.save-journal: Input/output error"},
      // A journal that stays would be carried out by the next session
      // without the staged files: the save goes on from it.
      {"sync of the journal, which cannot be removed", false,
       {{CommitStep::SyncFolder, 2, EIO}, {CommitStep::Remove, 1, EIO}},
       happened + "sync folder " + dir_ + ": Input/output error, then remove " + dir_ +
           "/.save-journal: Input/output error" + later},
      {"sync of the journal, its removal and a rename", false,
       {{CommitStep::SyncFolder, 2, EIO}, {CommitStep::Remove, 1, EPERM}, {CommitStep::Rename, 3, EIO}},
       happened + "sync folder " + dir_ + ": Input/output error, then remove " + dir_ +
           "/.save-journal: Operation not permitted" + later},
      {"rename of carol's file", false, {{CommitStep::Rename, 2, EIO}},
       happened + "rename " + dir_ + "/user-carol.json: Input/output error" + later},
      {"rename of the index", false, {{CommitStep::Rename, 3, EROFS}},
       happened + "rename " + dir_ + "/inventory.json: Read-only file system" + later},
      {"removal of bob's file", false, {{CommitStep::Remove, 1, EPERM}},
       happened + "remove " + dir_ + "/user-bob.json: Operation not permitted" + later},
      {"final sync", false, {{CommitStep::SyncFolder, 3, EIO}},
       happened + "sync folder " + dir_ + ": Input/output error" + later},
      {"one file, its rename", true, {{CommitStep::Rename, 1, EIO}},
       notSaved + "rename " + dir_ + "/inventory.json: Input/output error"},
      {"one file, the sync after it", true, {{CommitStep::SyncFolder, 1, EIO}},
       happened + "sync folder " + dir_ + ": Input/output error"},
  };
  const std::vector<std::string> before = {".lock", "inventory.json", "user-alice.json", "user-bob.json"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir_);
    std::filesystem::copy(copy, dir_);
    env_ = open();
    ASSERT_NE(env_, nullptr);
    env_->Inventory().sender = "carol";
    if (!c.oneFile) {
      ASSERT_TRUE(
          env_->Inventory().AddUser(std::make_shared<UserAccount>(NewUserAccount("carol", common::NilAddress))));
      env_->Inventory().RemoveUser("bob");
    }
    support::Status st;
    {
      testing::CommitFault fault(c.faults);
      st = env_->Close("");
    }
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().Message(), c.want);
    const bool saved = st.error().Is(ErrSaveUnfinished);
    EXPECT_EQ(saved, c.want.starts_with(happened));
    // What did not happen left no file behind; what did left its journal.
    if (!saved) {
      EXPECT_EQ(list(dir_), before);
    }
    EXPECT_EQ(exists(dir_ + "/.save-journal"), saved && !c.oneFile);
    env_.reset();

    env_ = open();
    ASSERT_NE(env_, nullptr);
    const bool carol = saved && !c.oneFile;
    EXPECT_EQ(env_->Inventory().sender, saved ? "carol" : "");
    EXPECT_EQ(env_->Inventory().UserExists("carol"), carol);
    EXPECT_EQ(env_->Inventory().UserExists("bob"), !carol);
    const std::vector<std::string> after = {".lock", "inventory.json", "user-alice.json", "user-carol.json"};
    EXPECT_EQ(list(dir_), carol ? after : before);
    env_.reset();
  }
}

// A journal the opening cannot remove would be carried out again at a later
// opening, over the saves made since (its removals would take a user
// registered anew): the lab does not open until it can be removed.
TEST_F(Sessions, AJournalThatCannotBeRemovedKeepsTheLabShut) {
  ASSERT_TRUE(env_->Inventory().AddUser(std::make_shared<UserAccount>(NewUserAccount("bob", common::NilAddress))));
  ASSERT_TRUE(env_->Close(""));
  env_.reset();
  env_ = open();
  ASSERT_NE(env_, nullptr);
  ASSERT_TRUE(env_->Inventory().AddUser(std::make_shared<UserAccount>(NewUserAccount("carol", common::NilAddress))));
  env_->Inventory().RemoveUser("bob");
  {
    testing::CommitFault fault({{testing::CommitStep::SyncFolder, 2, EIO}, {testing::CommitStep::Remove, 1, EIO}});
    ASSERT_FALSE(env_->Close(""));
  }
  env_.reset();
  ASSERT_TRUE(exists(dir_ + "/.save-journal"));
  {
    testing::CommitFault fault(testing::CommitStep::Remove, 1, EACCES);
    auto refused = LoadEnv(dir_);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().Message(), "could not start Vornel at directory '" + dir_ +
                                             "': failed to finish the last save: remove " + dir_ +
                                             "/.save-journal: Permission denied");
  }
  env_ = open();
  ASSERT_NE(env_, nullptr);
  EXPECT_FALSE(exists(dir_ + "/.save-journal"));
  EXPECT_TRUE(env_->Inventory().UserExists("carol"));
  EXPECT_FALSE(env_->Inventory().UserExists("bob"));
}

// Each file the lab reads is read only when it is a regular file of at most
// 256 MiB: a FIFO would block the reader, a device or a huge file would take
// the host's memory.
TEST_F(Sessions, LabFilesAreReadOnlyWhenRegularAndBelowTheCap) {
  ASSERT_TRUE(env_->Inventory().AddUser(std::make_shared<UserAccount>(NewUserAccount("alice", common::NilAddress))));
  ASSERT_TRUE(env_->Close(""));
  env_.reset();
  const std::string copy = path("copy");
  std::filesystem::copy(dir_, copy);
  enum class Kind { Fifo, DevZero, Sparse };
  auto replace = [](const std::string& file, Kind kind) {
    std::filesystem::remove(file);
    switch (kind) {
      case Kind::Fifo: ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); break;
      case Kind::DevZero: std::filesystem::create_symlink("/dev/zero", file); break;
      case Kind::Sparse:
        write(file, "");
        std::filesystem::resize_file(file, std::uintmax_t{2} << 30);
        break;
    }
  };
  const std::string opening = "could not start Vornel at directory '" + dir_ + "': ";
  struct Case {
    std::string file;
    Kind kind;
    std::string want;  // of opening the lab, or else of looking alice up
  };
  const std::string index = dir_ + "/inventory.json", journal = dir_ + "/.save-journal",
                    alice = dir_ + "/user-alice.json", lock = dir_ + "/.lock";
  const std::string aliceUnread = "user file " + alice + " could not be read: failed to read file: ";
  const Case cases[] = {
      {index, Kind::Fifo,
       opening + "failed to read inventory file: failed to read file: " + index + " is not a regular file"},
      {index, Kind::DevZero,
       opening + "failed to read inventory file: failed to read file: " + index + " is not a regular file"},
      {index, Kind::Sparse,
       opening + "failed to read inventory file: failed to read file: " + index + " is larger than 256 MiB"},
      {journal, Kind::Fifo, opening + "failed to finish the last save: " + journal + " is not a regular file"},
      {journal, Kind::DevZero, opening + "failed to finish the last save: " + journal + " is not a regular file"},
      {journal, Kind::Sparse, opening + "failed to finish the last save: " + journal + " is larger than 256 MiB"},
      {lock, Kind::Fifo, opening + lock + " is not a regular file"},
      // Account files are looked at, not read, when the lab opens.
      {alice, Kind::Fifo, opening + alice + " is not a regular file"},
      {alice, Kind::DevZero, opening + alice + " is not a regular file"},
      {alice, Kind::Sparse, opening + alice + " is larger than 256 MiB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    std::filesystem::remove_all(dir_);
    std::filesystem::copy(copy, dir_);
    replace(c.file, c.kind);
    auto env = LoadEnv(dir_);
    ASSERT_FALSE(env);
    EXPECT_EQ(env.error().Message(), c.want);
  }

  // An account file is read when it is first needed: one that turned into
  // a FIFO after the lab opened fails that lookup alone, without waiting.
  std::filesystem::remove_all(dir_);
  std::filesystem::copy(copy, dir_);
  auto env = LoadEnv(dir_);
  ASSERT_TRUE(env) << env.error().Message();
  replace(alice, Kind::Fifo);
  const auto user = (*env)->Inventory().FindUser("alice");
  ASSERT_FALSE(user);
  EXPECT_EQ(user.error().Message(), aliceUnread + alice + " is not a regular file");
  EXPECT_TRUE((*env)->Inventory().UserExists("alice"));
}

TEST_F(Sessions, InitBuildsTheLabBesideItsPlace) {
  // Nothing but the lab is left beside it.
  EXPECT_EQ(list(root_), std::vector<std::string>{"lab"});
  EXPECT_EQ(list(dir_), (std::vector<std::string>{".lock", "inventory.json"}));

  // What an init killed before its rename left: a hidden folder named after
  // the lab and the process. The next init of that lab removes it once its
  // process is gone.
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
  const std::string abandoned = path(".next.init-" + std::to_string(gone));
  const std::string running = path(".next.init-" + std::to_string(::getppid()));
  const std::string other = path(".other.init-" + std::to_string(gone));
  for (const std::string& build : {abandoned, running, other}) {
    ASSERT_EQ(::mkdir(build.c_str(), 0755), 0);
    write(build + "/inventory.json", "{}");
    write(build + "/.inventory.json.tmp-1-2-3", "{");
  }
  ASSERT_TRUE(InitEnv(path("next")));
  EXPECT_EQ(list(root_), (std::vector<std::string>{".next.init-" + std::to_string(::getppid()),
                                                   ".other.init-" + std::to_string(gone), "lab", "next"}));
  EXPECT_EQ(list(path("next")), std::vector<std::string>{"inventory.json"});
  EXPECT_TRUE(LoadEnv(path("next")));

  struct Case {
    std::string dir;
    std::string want;
  };
  const Case cases[] = {
      {path("next"), "could not initialize Vornel directory at '" + path("next") + "': directory already exists"},
      {"/proc/nope",
       "could not initialize Vornel directory at '/proc/nope': mkdir /proc/nope: No such file or directory"},
  };
  for (const Case& c : cases) {
    auto st = InitEnv(c.dir);
    ASSERT_FALSE(st) << c.dir;
    EXPECT_EQ(st.error().Message(), c.want);
  }
}

TEST_F(Sessions, CloseSpeaksOnlyWhileTheLoopIsActive) {
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(env_->Close("quiet"));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

  env_->Activate();
  EXPECT_TRUE(env_->Active());
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(env_->Close("\rClosing"));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "\rClosing\n");
  env_->Deactivate();
  EXPECT_FALSE(env_->Active());

  env_->Abort();
  EXPECT_TRUE(env_->Aborted());

  // A failed save is returned.
  std::filesystem::remove_all(dir_);
  auto st = env_->Close("");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message().substr(0, 35), "failed to write inventory file: fai");
}

TEST_F(Sessions, ResolvesReferencesFromMemory) {
  run("set amount 7");
  run("set alias amount");  // a reference, stored unresolved
  const engineio::ReferenceProvider& refs = *env_;
  EXPECT_EQ(refs.GetReference({"amount"}), support::HostValue(std::uint64_t{7}));
  EXPECT_EQ(refs.GetReference({"alias"}), support::HostValue(support::Reference{"amount"}));
  EXPECT_EQ(refs.GetReference({"none"}), std::nullopt);

  // The encoder follows the chain through the session.
  auto viaAlias = engineio::EncodeValues(support::Reference{"alias"}, env_.get());
  ASSERT_TRUE(viaAlias) << viaAlias.error().Message();
  EXPECT_EQ(*viaAlias, *engineio::EncodeValues(std::uint64_t{7}, nullptr));
  auto missing = engineio::EncodeValues(support::Reference{"none"}, env_.get());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Message(), "unable to resolve reference 'ref<none>'");
}

TEST_F(Sessions, IsTheEnvironmentOfEngines) {
  std::shared_ptr<const engineio::EnvDriver> driver = env_->shared_from_this();
  EXPECT_EQ(driver->ClusterID(), "Vornel");
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  EXPECT_LE(std::abs(driver->Timestamp() - now), 2);
}

}  // namespace
}  // namespace vornel::core
