// `vusk init` on the file system: the template written byte for byte, names
// refused, and what stands at "mirel.vusk" already.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cmd/mirel/cmds/vusk_init.h"
#include "cmd/mirel/project/mirelvusk.h"
#include "cmd/mirel/tests/scratch.h"

namespace mirel {
namespace {

namespace fs = std::filesystem;

// The module name appears twice: as given in "name", and in lower case in "output".
const std::string kLedger2 =
    "[mirel]\n"
    "version = \"0.3.4\"\n"
    "\n"
    "[module]\n"
    "name = \"Ledger_2\"\n"
    "version = \"0.0.1\"\n"
    "license = \"\"\n"
    "repository = \"\"\n"
    "authors = \"\"\n"
    "\n"
    "[target]\n"
    "os = \"XARO\"\n"
    "arch = \"VOLM\"\n"
    "\n"
    "[target.xaro]\n"
    "format = \"YAML\"\n"
    "output = \"ledger_2\"\n"
    "\n"
    "[target.volm]\n"
    "format = \"BIN\"\n";

class VuskInit : public CurrentScratchFolder {
 protected:
  // Uses lstat, so a link is not followed. The mask drops the file type bits, and a missing file
  // gives 0.
  static mode_t mode(const std::string& p) {
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }
  // Sorted because a directory iterator promises no order. Hidden files are included, so a
  // leftover temporary file would show up.
  static std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(".")) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(VuskInit, WritesTheTemplate) {
  // The umask makes the expected mode exact: 0666 without the bits of 027 is 0640. It holds for
  // the whole process, so it is restored before the first ASSERT can return.
  const mode_t old = ::umask(027);
  const auto failure = vusk_init("Ledger_2", false);
  ::umask(old);
  ASSERT_EQ(failure, std::nullopt);
  const std::string text = read("mirel.vusk");
  EXPECT_EQ(text, kLedger2);
  // The size and line count also pin kLedger2 itself: changing the literal and the template
  // together still fails here.
  EXPECT_EQ(text.size(), 231u);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 20);
  EXPECT_EQ(mode("mirel.vusk"), 0640u);

  // The template must also be readable by the project file's own parser.
  auto parsed = parse_mirelvusk(text);
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ(parsed->module.name, "Ledger_2");
  EXPECT_EQ(parsed->target.xaro.output, "ledger_2");
}

TEST_F(VuskInit, ModuleNames) {
  for (const char* name : {"_x", "x1", "_", "My_Token", "Z9_"}) EXPECT_TRUE(is_valid_module_name(name)) << name;
  // The two names with \xc3\xa9 hold a letter beyond ASCII, which is refused at the start and
  // later on alike.
  for (const char* name : {"", "1x", "my-module", "a.b", "a b", "\xc3\xa9", "x\xc3\xa9", "../x", "a\"b"}) {
    EXPECT_FALSE(is_valid_module_name(name)) << name;
    // Force does not get round the name check, and the empty listing below shows that no refused
    // name wrote a file.
    EXPECT_EQ(vusk_init(name, true), "Invalid module name: " + std::string(name));
  }
  EXPECT_EQ(names(), std::vector<std::string>{});
  EXPECT_NE(mirelvusk_template("MyToken").find("name = \"MyToken\"\n"), std::string::npos);
  EXPECT_NE(mirelvusk_template("MyToken").find("output = \"mytoken\"\n"), std::string::npos);
}

TEST_F(VuskInit, AnythingAlreadyThereIsKeptWithoutForce) {
  const std::string exists = "Error crating mirel.vusk file: mirel.vusk already exists";
  ASSERT_EQ(vusk_init("Ledger_2", false), std::nullopt);
  write("mirel.vusk", "edited");
  EXPECT_EQ(vusk_init("Ledger_2", false), exists);
  EXPECT_EQ(read("mirel.vusk"), "edited");

  // A dangling link is not followed: its target is not created.
  fs::remove("mirel.vusk");
  // A check that follows links would find nothing here, yet the name is taken and must be refused.
  fs::create_symlink("elsewhere.toml", "mirel.vusk");
  EXPECT_EQ(vusk_init("Ledger_2", false), exists);
  // symlink_status looks at the name itself, so even a link created there would count.
  EXPECT_FALSE(fs::exists(fs::symlink_status("elsewhere.toml")));

  fs::remove("mirel.vusk");
  fs::create_directory("mirel.vusk");
  EXPECT_EQ(vusk_init("Ledger_2", false), exists);
  EXPECT_EQ(names(), std::vector<std::string>{"mirel.vusk"});
}

TEST_F(VuskInit, ForceReplacesTheFileWhole) {
  write("mirel.vusk", "edited");
  ::chmod("mirel.vusk", 0600);
  ASSERT_EQ(vusk_init("Ledger_2", true), std::nullopt);
  EXPECT_EQ(read("mirel.vusk"), kLedger2);
  // The new file takes over the mode of the one it replaces.
  EXPECT_EQ(mode("mirel.vusk"), 0600u);

  // A link is replaced by the file; what it pointed at is left alone.
  write("elsewhere.toml", "other project");
  fs::remove("mirel.vusk");
  fs::create_symlink("elsewhere.toml", "mirel.vusk");
  ASSERT_EQ(vusk_init("Ledger_2", true), std::nullopt);
  // Checked without following links: a link still in place would fail here even if its target were
  // a regular file.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status("mirel.vusk")));
  EXPECT_EQ(read("mirel.vusk"), kLedger2);
  EXPECT_EQ(read("elsewhere.toml"), "other project");

  // A folder cannot be replaced; no temporary file is left behind.
  fs::remove("mirel.vusk");
  fs::create_directory("mirel.vusk");
  EXPECT_EQ(vusk_init("Ledger_2", true), "Error crating mirel.vusk file: Is a directory");
  EXPECT_EQ(names(), (std::vector<std::string>{"elsewhere.toml", "mirel.vusk"}));
}

// A write that fails part-way (here: past a file-size limit) leaves no
// partial project file, and under force the old file whole.
TEST_F(VuskInit, AFailedWriteLeavesNoTornFile) {
  // Written before the limit is lowered; it is put in place later by a rename, which writes no
  // file data.
  write("old.vusk", "old project");
  struct rlimit old;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  // By default SIGXFSZ ends the process. Ignored, it lets the write fail with EFBIG, whose text is
  // "File too large".
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  // The template has 231 bytes, so its write cannot finish within 100. Lowering just the soft
  // limit lets an ordinary process raise it again afterwards.
  small.rlim_cur = 100;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const auto fresh = vusk_init("Ledger_2", false);
  fs::rename("old.vusk", "mirel.vusk");
  const auto forced = vusk_init("Ledger_2", true);
  ::setrlimit(RLIMIT_FSIZE, &old);
  // Limit and handler are back before the checks, whose own output may go to a file.
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_EQ(fresh, "Error crating mirel.vusk file: File too large");
  EXPECT_EQ(forced, "Error crating mirel.vusk file: File too large");
  EXPECT_EQ(read("mirel.vusk"), "old project");
  EXPECT_EQ(names(), std::vector<std::string>{"mirel.vusk"});
}

TEST_F(VuskInit, SystemRefusalsAreReported) {
  // Root passes over permission bits, so neither refusal below would occur.
  if (::geteuid() == 0) GTEST_SKIP() << "root may write anywhere";
  write("mirel.vusk", "read-only");
  ::chmod("mirel.vusk", 0444);
  // The folder is still writable, so a rename over the file would be allowed; the file's own
  // read-only mode has to cause the refusal.
  EXPECT_EQ(vusk_init("Ledger_2", true), "Error crating mirel.vusk file: Permission denied");
  EXPECT_EQ(read("mirel.vusk"), "read-only");

  // Removing a file needs write permission on its folder, not on the file, so this works despite
  // 0444.
  fs::remove("mirel.vusk");
  ::chmod(".", 0555);
  // With the folder at 0555 no new entry can be made in it.
  const auto locked = vusk_init("Ledger_2", false);
  ::chmod(".", 0755);
  EXPECT_EQ(locked, "Error crating mirel.vusk file: Permission denied");
  EXPECT_EQ(names(), std::vector<std::string>{});
}

}  // namespace
}  // namespace mirel
