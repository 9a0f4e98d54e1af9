// The lab directory as vornel keeps it: wipes that wait for the save, saves
// that write only what changed, account files the index does not name, files
// of the wrong kind or size, damaged storage, and running out of memory while
// a lab opens.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <regex>

#include "cmd/vornel/lab/tests/program.h"

namespace vornel::lab::testing {
namespace {

using ::testing::HasSubstr;

const std::string kCount = "Execution Complete! [55 FUEL]\nExecution Outputs ||| count: 7 \n";

class LabDirectory : public Program {
 protected:
  // D with users alice (the sender) and bob, a deployed logic C (count 7)
  // and a logic S that spins as long as its fuel lasts.
  void SetUp() override {
    Program::SetUp();
    init();
    copyData("manifest_b.yaml", "c.yaml");
    copyData("spin.yaml", "s.yaml");
    ASSERT_EQ(formula("register alice\nregister bob\nset designated.sender alice\ncompile C from manifest(\"c.yaml\")\n"
                      "deploy C.Init!()\ncompile S from manifest(\"s.yaml\")\nexit\n")
                  .status,
              0);
    ASSERT_EQ(formula("invoke C.Get()\n", {"-s"}).out, kCount);
  }

  // vornel run f.logic -e D with the formula text, its output dropped; its
  // process id.
  pid_t startFormula(const std::string& text) {
    write("f.logic", text);
    const pid_t pid = ::fork();
    if (pid == 0) {
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      if (::chdir(root_.c_str()) != 0) ::_exit(126);
      ::execl(VORNEL_BIN, VORNEL_BIN, "run", "f.logic", "-e", "D", nullptr);
      ::_exit(127);
    }
    return pid;
  }

  // What the index names and which account files are there.
  std::string state() {
    return formula("users\nlogics\n", {}).out + (exists(path("D/user-alice.json")) ? "alice's file\n" : "") +
           (exists(path("D/logic-C.json")) ? "C's file\n" : "");
  }
};

TEST_F(LabDirectory, AWipeHappensOnlyWhenTheSessionSaves) {
  const std::string before = state();
  ASSERT_THAT(before, HasSubstr("] alice "));
  ASSERT_THAT(before, HasSubstr("] C "));
  ASSERT_THAT(before, HasSubstr("alice's file\nC's file\n"));

  // Without exit the wipes are the session's alone.
  EXPECT_EQ(formula("wipe users.alice\nwipe logics.C\nget users.alice\ninvoke C.Get()\n").out,
            ">>  wipe users.alice\nwiped user 'alice'\n>>  wipe logics.C\nwiped logic 'C'\n>>  get users.alice\n"
            "user 'alice' does not exist\n>>  invoke C.Get()\nlogic 'C' does not exist\n");
  EXPECT_EQ(state(), before);

  // A run stopped by a signal before its exit saves nothing either.
  const pid_t pid = startFormula(
      "wipe users.alice\nwipe logics.C\nset designated.sender bob\nset config.basefuel 3000000000\n"
      "invoke S.Spin()\nexit\n");
  ::usleep(300000);
  ASSERT_EQ(::kill(pid, SIGINT), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exited with " << WEXITSTATUS(status);
  EXPECT_EQ(state(), before);
  EXPECT_THAT(formula("get users.alice\n", {"-s"}).out, ::testing::StartsWith("alice\t["));
  EXPECT_EQ(formula("invoke C.Get()\n", {"-s"}).out, kCount);

  // The save takes the names and then the files.
  EXPECT_EQ(formula("wipe users.alice\nwipe logics.C\nexit\n").status, 0);
  const std::string after = state();
  EXPECT_THAT(after, ::testing::Not(HasSubstr("] alice ")));
  EXPECT_THAT(after, ::testing::Not(HasSubstr("] C ")));
  EXPECT_EQ(list(path("D")), (std::vector<std::string>{".lock", "inventory.json", "logic-S.json", "user-bob.json"}));
}

TEST_F(LabDirectory, ANameWipedAndRegisteredAgainIsTheNewAccount) {
  const Ran ran = formula("wipe users.alice\nregister alice as 0x0a\nget users.alice\nexit\n", {"-s"});
  EXPECT_EQ(ran.status, 0);
  EXPECT_EQ(formula("get users.alice\n", {"-s"}).out, "alice\t[0x" + std::string(63, '0') + "a]\n");
}

// exit writes what the session changed and nothing else. A session that
// changed nothing touches no file, and ends with status 0 also in a lab
// folder it may not write.
TEST_F(LabDirectory, ExitWritesOnlyWhatTheSessionChanged) {
  copyData("counter.yaml", "k.yaml");
  copyData("spinwrite.yaml", "w.yaml");
  ASSERT_EQ(formula("compile K from manifest(\"k.yaml\")\ndeploy K.Init!()\ncompile W from manifest(\"w.yaml\")\n"
                    "deploy W.Init!()\ncompile V from manifest(\"w.yaml\")\nexit\n")
                .status,
            0);
  const std::string copy = path("copy");
  std::filesystem::copy(path("D"), copy);
  struct Case {
    std::string name;
    std::string lines;                 // the session's, before its exit
    std::vector<std::string> written;  // the files its exit writes or removes
    std::string goneBefore;            // a file removed by hand before it
  };
  const Case cases[] = {
      {"looking",
       "users\nlogics\nget users.alice\nget logics.C\ninvoke C.Get()\nget config.basefuel\nset x 5\n",
       {},
       ""},
      {"calls that fail", "invoke S.Spin()\ninvoke W.Slow!()\ninvoke V.Get()\ninvoke K.None()\n", {}, ""},
      {"values set as they were", "set config.basefuel 10000\nset designated.sender alice\n", {}, ""},
      {"a setting", "set config.hexbytes false\n", {"inventory.json"}, ""},
      {"the designated receiver", "set designated.receiver bob\n", {"inventory.json"}, ""},
      {"a call that writes", "invoke K.Inc()\n", {"logic-K.json"}, ""},
      {"a deploy", "deploy V.Init!()\n", {"logic-V.json"}, ""},
      {"a registration", "register carol\n", {"inventory.json", "user-carol.json"}, ""},
      {"a compile", "compile N from manifest(\"k.yaml\")\n", {"inventory.json", "logic-N.json"}, ""},
      {"a wipe", "wipe users.bob\n", {"inventory.json", "user-bob.json"}, ""},
      {"a name whose file is gone", "get users.bob\n", {"inventory.json"}, "user-bob.json"},
  };
  using std::filesystem::perms;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(path("D"));
    std::filesystem::copy(copy, path("D"));
    if (!c.goneBefore.empty()) std::filesystem::remove(path("D/" + c.goneBefore));
    const bool readOnly = c.written.empty();
    if (readOnly) std::filesystem::permissions(path("D"), perms::owner_read | perms::owner_exec);
    const auto before = Snapshot("D");
    const Ran ran = formula(c.lines + "exit\n");
    EXPECT_EQ(ran.status, 0) << ran.out;
    std::vector<std::string> want = c.written;
    // Every write renames a file into the folder.
    if (!want.empty()) want.insert(want.begin(), ".");
    EXPECT_EQ(Changed(before, Snapshot("D")), want);
    std::filesystem::permissions(path("D"), perms::owner_all);
  }
}

// A file the index does not name may be all that is left of an account:
// registering or compiling under its name is refused, naming the file, and
// the file stays as it was.
TEST_F(LabDirectory, ANewAccountNeverOverwritesAnUnnamedFile) {
  write("D/user-zed.json", read(path("D/user-alice.json")));
  write("D/logic-Z.json", read(path("D/logic-C.json")));
  const std::string zed = read(path("D/user-zed.json")), z = read(path("D/logic-Z.json"));
  const std::string refused = " exists but the index does not name it: move it away first\n";
  const Ran ran = formula("register zed\ncompile Z from manifest(\"c.yaml\")\nusers\nlogics\nexit\n");
  EXPECT_EQ(ran.status, 0);
  EXPECT_THAT(ran.out, HasSubstr(">>  register zed\naccount file D/user-zed.json" + refused));
  EXPECT_THAT(ran.out, HasSubstr(">>  compile Z from manifest(\"c.yaml\")\naccount file D/logic-Z.json" + refused));
  EXPECT_THAT(ran.out, ::testing::Not(HasSubstr("] zed ")));
  EXPECT_THAT(ran.out, ::testing::Not(HasSubstr("] Z ")));
  EXPECT_EQ(
      ran.err,
      "account file logic-Z.json is not named in the index\naccount file user-zed.json is not named in the index\n");
  EXPECT_EQ(read(path("D/user-zed.json")), zed);
  EXPECT_EQ(read(path("D/logic-Z.json")), z);

  // Once the file is moved away, the name is free.
  std::filesystem::rename(path("D/user-zed.json"), path("zed.json"));
  EXPECT_EQ(formula("register zed\nexit\n").status, 0);
  EXPECT_THAT(formula("users\n", {"-s"}).out, HasSubstr("] zed "));
  EXPECT_EQ(read(path("zed.json")), zed);
}

// An account file whose name the index lost (a hand edit, a flipped bit) is
// all that is left of the account: the lab leaves it and says so.
TEST_F(LabDirectory, AnAccountFileTheIndexDoesNotNameStays) {
  const std::string file = read(path("D/user-alice.json"));
  std::string index = read(path("D/inventory.json"));
  index.replace(index.find("\"alice\": \"0x"), 7, "\"alicf\"");
  write("D/inventory.json", index);

  const std::string warning = "account file user-alice.json is not named in the index\n";
  Ran ran = formula("users\n", {"-s"});
  EXPECT_EQ(ran.status, 0);
  EXPECT_THAT(ran.out, HasSubstr("] alicf "));
  EXPECT_EQ(ran.err, warning);
  EXPECT_EQ(read(path("D/user-alice.json")), file);
  // A session that saves leaves it too, and the next one says it again.
  EXPECT_EQ(formula("exit\n").err, warning);
  EXPECT_EQ(formula("exit\n").err, warning);
  EXPECT_EQ(read(path("D/user-alice.json")), file);
}

// A lab file that is a FIFO, a device or larger than the cap ends the
// opening at once with status 1; a manifest that is one fails only its line.
TEST_F(LabDirectory, FilesOfTheWrongKindOrSizeAreRefusedAtOnce) {
  const std::string copy = path("copy");
  std::filesystem::copy(path("D"), copy);
  enum class Kind { Fifo, DevZero, Sparse };
  struct Case {
    std::string file;
    Kind kind;
    std::string want;
  };
  const Case cases[] = {
      {"inventory.json", Kind::Fifo,
       "failed to read inventory file: failed to read file: D/inventory.json is not a regular file"},
      {"inventory.json", Kind::DevZero,
       "failed to read inventory file: failed to read file: D/inventory.json is not a regular file"},
      {"inventory.json", Kind::Sparse,
       "failed to read inventory file: failed to read file: D/inventory.json is larger than 256 MiB"},
      {".save-journal", Kind::Fifo, "failed to finish the last save: D/.save-journal is not a regular file"},
      {".save-journal", Kind::DevZero, "failed to finish the last save: D/.save-journal is not a regular file"},
      {".save-journal", Kind::Sparse, "failed to finish the last save: D/.save-journal is larger than 256 MiB"},
      {".lock", Kind::Fifo, "D/.lock is not a regular file"},
      // Account files are read only when a command needs them, but what
      // could block or exhaust that command is refused when the lab opens.
      {"user-alice.json", Kind::Fifo, "D/user-alice.json is not a regular file"},
      {"user-alice.json", Kind::DevZero, "D/user-alice.json is not a regular file"},
      {"user-alice.json", Kind::Sparse, "D/user-alice.json is larger than 256 MiB"},
      {"logic-C.json", Kind::Fifo, "D/logic-C.json is not a regular file"},
      {"logic-C.json", Kind::DevZero, "D/logic-C.json is not a regular file"},
      {"logic-C.json", Kind::Sparse, "D/logic-C.json is larger than 256 MiB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    std::filesystem::remove_all(path("D"));
    std::filesystem::copy(copy, path("D"));
    const std::string file = path("D/" + c.file);
    std::filesystem::remove(file);
    switch (c.kind) {
      case Kind::Fifo: ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); break;
      case Kind::DevZero: std::filesystem::create_symlink("/dev/zero", file); break;
      case Kind::Sparse:
        write("D/" + c.file, "");
        std::filesystem::resize_file(file, std::uintmax_t{2} << 30);
        break;
    }
    const Ran ran = formula("users\n");
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.out, "could not start Vornel at directory 'D': " + c.want + "\n");
    const Ran start = Vornel({"start", "-s", "-e", "D"});
    EXPECT_EQ(start.status, 1);
    EXPECT_EQ(start.out, std::string(54, '=') + "\ncould not start Vornel at directory 'D': " + c.want + "\n");
  }
  std::filesystem::remove_all(path("D"));
  std::filesystem::copy(copy, path("D"));

  ASSERT_EQ(::mkfifo(path("fifo.yaml").c_str(), 0600), 0);
  const Ran ran = formula("register carol\ncompile G from manifest(\"fifo.yaml\")\nexit\n");
  EXPECT_EQ(ran.status, 0);
  EXPECT_THAT(ran.out, HasSubstr(">>  compile G from manifest(\"fifo.yaml\")\ninvalid command: invalid manifest file: "
                                 "failed to read manifest file: " +
                                 path("fifo.yaml") + " is not a regular file\n"));
  EXPECT_THAT(formula("users\n", {"-s"}).out, HasSubstr("] carol "));
}

// Storage in the lab's alphabet but not its shape, in C's file: every
// command that needs C says the file is damaged, none reads a count of 0 or
// writes beside the damage, and the file stays as it is through the save.
TEST_F(LabDirectory, DamagedStorageIsNeverReadOrRewritten) {
  const std::string good = read(path("D/logic-C.json"));
  std::smatch m;
  ASSERT_TRUE(std::regex_search(good, m, std::regex("\"([0-9a-f]{70})\": \\{\\s*\"([0-9a-f]{64})\": (\"[^\"]+\")")));
  const std::string id = m[1], key = m[2], value = m[3];
  std::string otherID = id;
  otherID[40] = otherID[40] == '0' ? '1' : '0';
  struct Case {
    std::string id, key, value;
    std::string why;
  };
  const Case cases[] = {
      {id, "", value, "storage key \"\" is not 64 hex digits"},
      {id, key.substr(0, 2), value, "storage key \"" + key.substr(0, 2) + "\" is not 64 hex digits"},
      {id, key.substr(0, 62), value, "storage key \"" + key.substr(0, 62) + "\" is not 64 hex digits"},
      {id, key + "00", value, "storage key \"" + key + "00\" is not 64 hex digits"},
      {otherID, key, value, "storage logic id \"" + otherID + "\" is not the file's ID 0x" + id},
      {id, key, "null", "storage value of key \"" + key + "\" is null"},
      {id, key, "\"\"", "storage value of key \"" + key + "\" is empty"},
  };
  const std::string damaged = "logic file D/logic-C.json is damaged: failed to decode file: ";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::string text = good;
    text.replace(m.position(1), m.length(1), c.id);
    text.replace(text.find("\"" + key + "\": " + value), key.size() + value.size() + 4,
                 "\"" + c.key + "\": " + c.value);
    write("D/logic-C.json", text);
    const std::string error = damaged + c.why + "\n";
    const Ran ran = formula("invoke C.Get()\ndeploy C.Init!()\nget logics.C\nexit\n");
    EXPECT_EQ(ran.status, 0);
    EXPECT_EQ(ran.out,
              ">>  invoke C.Get()\n" + error + ">>  deploy C.Init!()\n" + error + ">>  get logics.C\n" + error);
    EXPECT_EQ(read(path("D/logic-C.json")), text);
  }
  write("D/logic-C.json", good);
  EXPECT_EQ(formula("invoke C.Get()\n", {"-s"}).out, kCount);
}

// The lab keeps no checksum of storage: a stored value deleted from C's
// file by hand reads as a value never stored, zero, and is no damage.
TEST_F(LabDirectory, AStoredValueDeletedByHandReadsAsZero) {
  const std::string good = read(path("D/logic-C.json"));
  std::smatch m;
  ASSERT_TRUE(std::regex_search(good, m, std::regex("\"[0-9a-f]{64}\": \"[^\"]+\"")));
  write("D/logic-C.json", good.substr(0, m.position(0)) + good.substr(m.position(0) + m.length(0)));
  EXPECT_EQ(formula("invoke C.Get()\n", {"-s"}).out,
            "Execution Complete! [55 FUEL]\nExecution Outputs ||| count: 0 \n");
}

TEST_F(LabDirectory, RunningOutOfMemoryWhileOpeningEndsTheCommand) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "needs an address-space limit";
#endif
  // An index of 48 MiB does not fit twice in 80 MiB.
  write("D/inventory.json", "{\"Sender\": \"" + std::string(48 << 20, 's') + "\"}");
  const Ran ran = formula("users\n", {}, rlim_t(80) << 20);
  EXPECT_EQ(ran.status, 1);
  EXPECT_EQ(ran.out, "could not start Vornel at directory 'D': out of memory\n");
}

}  // namespace
}  // namespace vornel::lab::testing
