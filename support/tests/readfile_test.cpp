/*
 * Checks whole-file reading against real files, links, FIFOs and /proc entries: the bytes
 * returned, the size limit, and the exact error texts and kinds. Most tests work in a scratch
 * folder that the fixture makes anew for each of them.
 */
#include "support/readfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <fmt/format.h>

namespace support {
namespace {

namespace fs = std::filesystem;

class ReadWholeFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps parallel runs of the program apart. Tests within one process share the
    // path, so it is emptied before each of them.
    dir_ = fs::temp_directory_path() / fmt::format("readfile-{}", ::getpid());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "folder");
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  fs::path dir_;
};

TEST_F(ReadWholeFiles, ReadsAllBytesOrGivesTheSystemText) {
  // Longer than one read, with bytes that are not text.
  std::string big(200000, 'x');
  big[5] = '\0';
  big[199999] = '\xff';
  // The temporary stream closes at the end of this statement, so the bytes are in the file before
  // it is read.
  std::ofstream(path("big"), std::ios::binary) << big;
  fs::create_symlink(path("big"), path("link"));

  EXPECT_EQ(ReadWholeFile(path("big"), big.size()).value_or(""), big);
  EXPECT_EQ(ReadWholeFile(path("link"), big.size()).value_or(""), big);
  EXPECT_EQ(ReadWholeFile(path("missing"), 10).error().Message(), "No such file or directory");
  // The limit is inclusive: 200000 bytes pass with a limit of 200000 and fail with 199999.
  const auto tooLarge = ReadWholeFile(path("big"), big.size() - 1);
  EXPECT_EQ(tooLarge.error().Message(), path("big") + " is larger than 199999 bytes");
  EXPECT_TRUE(tooLarge.error().Is(ErrFileTooLarge));
  EXPECT_FALSE(ReadWholeFile(path("missing"), 10).error().Is(ErrNotRegularFile));
  EXPECT_EQ(ReadWholeFile(path("big")).value_or(""), big);  // no limit
  std::ofstream(path("empty"), std::ios::binary).flush();
  // The fallback "x" tells a successful empty read from a failure, which an empty fallback would
  // hide.
  EXPECT_EQ(ReadWholeFile(path("empty"), 0).value_or("x"), "");
}

TEST_F(ReadWholeFiles, ReadsPastTheSizeTheFileHadWhenOpened) {
  // A /proc file says it is empty and then gives text, as a file that grows
  // while it is read.
  const std::string proc = "/proc/self/cmdline";
  std::ifstream in(proc, std::ios::binary);
  const std::string want{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // Makes sure that the limit of 3 below is really exceeded.
  ASSERT_GT(want.size(), 3u);
  EXPECT_EQ(ReadWholeFile(proc).value_or(""), want);
  EXPECT_EQ(ReadWholeFile(proc, 3).error().Message(), proc + " is larger than 3 bytes");
}

TEST_F(ReadWholeFiles, RefusesWhatIsNoRegularFileWithoutWaiting) {
  // Opening a FIFO without a writer would block this test for good.
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
  fs::create_symlink(path("fifo"), path("fifo-link"));
  // The link shows that the target's kind decides, while the message names the path as given.
  // /dev/zero has no end, so reading it until the end would not return.
  for (const std::string& p : {path("folder"), path("fifo"), path("fifo-link"), std::string("/dev/zero")}) {
    SCOPED_TRACE(p);
    const auto read = ReadWholeFile(p, 1 << 20);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().Message(), p + " is not a regular file");
    EXPECT_TRUE(read.error().Is(ErrNotRegularFile));
  }
}

TEST_F(ReadWholeFiles, NamedFailuresNameTheFileOnce) {
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
  std::ofstream(path("big"), std::ios::binary) << std::string(100, 'x');
  struct Case {
    std::string path;
    std::string want;
  };
  // The system's text names no file, so "read" and the path are put before it. The other two
  // messages hold the path already and stay as they are.
  const Case cases[] = {
      {path("missing"), "read " + path("missing") + ": No such file or directory"},
      {path("fifo"), path("fifo") + " is not a regular file"},
      {path("big"), path("big") + " is larger than 99 bytes"},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadWholeFileNamed(c.path, 99).error().Message(), c.want);
  EXPECT_EQ(ReadWholeFileNamed(path("big"), 100).value_or(""), std::string(100, 'x'));
}

TEST(ByteSizeText, WholeUnitsOrBytes) {
  // The largest unit that divides the size evenly is used: 8 << 20 is also 8192 KiB but is shown
  // in MiB. One byte more than 1 MiB divides by neither unit and is shown in bytes.
  EXPECT_EQ(ByteSizeText(8 << 20), "8 MiB");
  EXPECT_EQ(ByteSizeText(64 << 10), "64 KiB");
  EXPECT_EQ(ByteSizeText((1 << 20) + 1), "1048577 bytes");
  EXPECT_EQ(ByteSizeText(0), "0 bytes");
}

}  // namespace
}  // namespace support
