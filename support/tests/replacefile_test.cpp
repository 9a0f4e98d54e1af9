/*
 * Checks that ReplaceFile swaps in whole files and that IsReplaceTemporary recognises the names of
 * its temporary files. Each fixture test works in a folder of its own, calls ReplaceFile there,
 * then looks at the content, the mode bits and the list of names left over. That list is the
 * common thread: a leftover temporary file would show up as an extra name. Failures are compared
 * by step name and system error text.
 */
#include "support/replacefile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include <fmt/format.h>

namespace support {
namespace {

namespace fs = std::filesystem;

// Gives a test an empty folder, dir_, made before the body and deleted after it. The helpers take
// plain names and look at the result through the file system, not through ReplaceFile's own
// report.
class ReplaceFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id plus test name keeps tests that run at the same time apart. A folder left by an
    // earlier process with the same id is cleared first, so names() starts out empty.
    dir_ = fs::temp_directory_path() / fmt::format("replacefile-{}-{}", ::getpid(), ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  static std::string read(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The temporary stream is destroyed at the end of the statement, so the text is flushed and the
  // file closed before the next line runs.
  static void write(const std::string& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
  static mode_t mode(const std::string& p) {
    struct stat st;
    // lstat looks at a symbolic link itself, not its target. The mask drops the file type bits,
    // and a path that cannot be examined reads as mode 0.
    return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }
  // The names in the folder: a failure must leave no temporary file behind.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir_)) out.push_back(e.path().filename().string());
    // Directory order is unspecified, so the names are sorted to compare with a fixed list.
    std::sort(out.begin(), out.end());
    return out;
  }

  fs::path dir_;
};

// Sets the umask for one test and restores it.
struct Umask {
  // umask returns the previous mask while setting the new one, which is the only portable way to
  // read it. Nested guards unwind in reverse order, so the process ends with the mask it began
  // with.
  explicit Umask(mode_t m) : old(::umask(m)) {}
  ~Umask() { ::umask(old); }
  mode_t old;
};

TEST_F(ReplaceFiles, ModesOfNewAndReplacedFiles) {
  Umask mask(022);
  // A new file under LikeOverwrite: 0666 less the umask.
  ASSERT_TRUE(ReplaceFile(path("new"), "one", FileMode::LikeOverwrite()));
  EXPECT_EQ(read(path("new")), "one");
  // 0666 with the bits of 022 cleared is 0644.
  EXPECT_EQ(mode(path("new")), 0644u);

  // An existing file keeps its own mode.
  write(path("kept"), "old");
  ::chmod(path("kept").c_str(), 0640);
  ASSERT_TRUE(ReplaceFile(path("kept"), "new", FileMode::LikeOverwrite()));
  EXPECT_EQ(read(path("kept")), "new");
  // A file made afresh under this umask would have 0644, so 0640 shows that the mode came from the
  // replaced file.
  EXPECT_EQ(mode(path("kept")), 0640u);

  // Exactly ignores both the umask and the old mode.
  Umask strict(0277);
  // Under umask 0277 a plain creation with 0600 would end up as 0400, so getting 0600 needs the
  // mode to be set regardless of the mask.
  ASSERT_TRUE(ReplaceFile(path("kept"), "private", FileMode::Exactly(0600)));
  ASSERT_TRUE(ReplaceFile(path("fresh"), "", FileMode::Exactly(0600)));
  EXPECT_EQ(mode(path("kept")), 0600u);
  EXPECT_EQ(mode(path("fresh")), 0600u);
  EXPECT_EQ(read(path("fresh")), "");
  EXPECT_EQ(names(), (std::vector<std::string>{"fresh", "kept", "new"}));
}

TEST_F(ReplaceFiles, ASymbolicLinkIsReplacedNotFollowed) {
  write(path("target"), "target text");
  // The link text is relative and resolves in the link's own folder, so the test does not depend
  // on the working directory.
  ASSERT_EQ(::symlink("target", path("link").c_str()), 0);
  ASSERT_EQ(::symlink("nowhere", path("dangling").c_str()), 0);
  for (const char* name : {"link", "dangling"}) {
    ASSERT_TRUE(ReplaceFile(path(name), "mine", FileMode::LikeOverwrite())) << name;
    // symlink_status does not follow links, so this holds only if the link itself gave way to a
    // regular file.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path(name)))) << name;
    EXPECT_EQ(read(path(name)), "mine");
  }
  EXPECT_EQ(read(path("target")), "target text");
  // Writing through the dangling link would have created "nowhere", which would appear here.
  EXPECT_EQ(names(), (std::vector<std::string>{"dangling", "link", "target"}));
}

TEST_F(ReplaceFiles, FailuresLeaveTheOldStateAndNoTemporaryFile) {
  fs::create_directory(path("folder"));
  auto onFolder = ReplaceFile(path("folder"), "x", FileMode::LikeOverwrite());
  ASSERT_FALSE(onFolder);
  // A regular file cannot be renamed over a directory, so the failure comes at the last step, when
  // the temporary file already exists and has to be removed.
  EXPECT_EQ(onFolder.error().step, "rename");
  EXPECT_EQ(onFolder.error().Message(), "Is a directory");

  auto noFolder = ReplaceFile(path("missing/file"), "x", FileMode::Exactly(0600));
  ASSERT_FALSE(noFolder);
  // The parent folder is absent, so not even the temporary file can be opened.
  EXPECT_EQ(noFolder.error().step, "open");
  EXPECT_EQ(noFolder.error().Message(), "No such file or directory");
  EXPECT_EQ(names(), (std::vector<std::string>{"folder"}));
}

// A body writes the file in pieces; one that fails is a failed "write"
// that keeps the old file.
TEST_F(ReplaceFiles, ABodyWritesThePiecesOrFailsTheWrite) {
  write(path("kept"), "old");
  const FileBody pieces = [](int fd) {
    // The empty piece in the middle must count as a success and add nothing.
    for (const std::string_view piece : {"one ", "", "two"}) {
      if (const int err = WriteAll(fd, piece); err != 0) return err;
    }
    return 0;
  };
  ASSERT_TRUE(ReplaceFile(path("new"), pieces, FileMode::LikeOverwrite()));
  EXPECT_EQ(read(path("new")), "one two");

  // The body first writes "half" and then reports ENOSPC, so the failure comes with partial data
  // on disk. Should WriteAll itself fail, the body returns 0 and the ASSERT below catches it.
  auto failed = ReplaceFile(path("kept"), [](int fd) { return WriteAll(fd, "half") == 0 ? ENOSPC : 0; },
                            FileMode::LikeOverwrite());
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().step, "write");
  EXPECT_EQ(failed.error().Message(), "No space left on device");
  EXPECT_EQ(read(path("kept")), "old");
  EXPECT_EQ(names(), (std::vector<std::string>{"kept", "new"}));
}

TEST_F(ReplaceFiles, AFileTheUserMayNotWriteIsRefused) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may write any file";
  write(path("ro"), "old");
  ::chmod(path("ro").c_str(), 0444);
  // A rename needs write permission on the folder, not on the file it replaces, so this refusal
  // must come from looking at the old file itself.
  auto ro = ReplaceFile(path("ro"), "new", FileMode::LikeOverwrite());
  ASSERT_FALSE(ro);
  EXPECT_EQ(ro.error().Message(), "Permission denied");
  EXPECT_EQ(read(path("ro")), "old");

  // A folder the user may not write: the temporary file cannot be made.
  write(path("kept"), "old");
  ::chmod(dir_.c_str(), 0555);
  auto locked = ReplaceFile(path("kept"), "new", FileMode::LikeOverwrite());
  ::chmod(dir_.c_str(), 0755);
  // The folder's mode is restored before this check because a failing ASSERT leaves the test at
  // once, and TearDown could not empty a folder it may not write.
  ASSERT_FALSE(locked);
  EXPECT_EQ(locked.error().Message(), "Permission denied");
  EXPECT_EQ(read(path("kept")), "old");
  EXPECT_EQ(names(), (std::vector<std::string>{"kept", "ro"}));
}

// The accepted form is a dot, a non-empty name, ".tmp-" and three parts joined by dashes, the last
// in lower-case hex. In ".a.tmp-b.tmp-1-2-3" the last ".tmp-" is the one that counts.
TEST(ReplaceTemporary, NamesOnlyTheWritersOwnFiles) {
  struct Case {
    std::string_view name;
    bool temporary;
  };
  const Case cases[] = {
      {".inventory.json.tmp-4242-1-1a2b3c", true},
      {".x.tmp-1-22-f", true},
      {".a.tmp-b.tmp-1-2-3", true},
      {"inventory.json", false},
      {".lock", false},
      {"user-a.json", false},
      {"inventory.json.tmp-1-2-3", false},  // no leading dot
      {"..tmp-1-2-3", false},               // no name
      {".x.tmp-1-2", false},
      {".x.tmp-1-2-", false},
      {".x.tmp--2-3", false},
      {".x.tmp-1-2-3g", false},
      {".x.tmp-1-2-3-4", false},
      {".x.tmp-a-2-3", false},
      {".x.tmp-1-2-ABC", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsReplaceTemporary(c.name), c.temporary) << c.name;
}

}  // namespace
}  // namespace support
