#include "cmd/mirel/labtest/test_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace mirel::labtest {
namespace {

namespace fs = std::filesystem;

TEST(RandomLettersAndDigits, DrawsEveryLetterAndDigitAndNothingElse) {
  const auto text = random_letters_and_digits(62 * 200);
  ASSERT_TRUE(text.has_value());
  ASSERT_EQ(text->size(), 62u * 200);
  const std::set<char> seen(text->begin(), text->end());
  std::set<char> alphabet;
  for (char c = 'A'; c <= 'Z'; ++c) alphabet.insert(c);
  for (char c = 'a'; c <= 'z'; ++c) alphabet.insert(c);
  for (char c = '0'; c <= '9'; ++c) alphabet.insert(c);
  EXPECT_EQ(seen, alphabet);
}

TEST(CreateTestFolder, FreshPrivateFolderInTheTemporaryFolder) {
  const fs::path tmp = fs::canonical(fs::temp_directory_path()) / fmt::format("testfolder-{}", ::getpid());
  fs::remove_all(tmp);
  fs::create_directories(tmp);
  const char* saved = std::getenv("TMPDIR");
  const std::string savedTmp = saved ? saved : "";
  ::setenv("TMPDIR", tmp.c_str(), 1);
  // Even a permissive umask leaves the folder to this user alone.
  const mode_t savedMask = ::umask(0);

  const auto first = create_test_folder();
  const auto second = create_test_folder();
  ::setenv("TMPDIR", (tmp / "missing").c_str(), 1);
  const auto missing = create_test_folder();

  ::umask(savedMask);
  if (saved) {
    ::setenv("TMPDIR", savedTmp.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
  ASSERT_TRUE(first.has_value()) << first.error().Message();
  ASSERT_TRUE(second.has_value()) << second.error().Message();
  EXPECT_THAT(*first, ::testing::MatchesRegex(tmp.string() + "/mireltest_[A-Za-z0-9]{6}"));
  EXPECT_NE(*first, *second);
  struct stat st {};
  ASSERT_EQ(::stat(first->c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().Message(), "No such file or directory");
  fs::remove_all(tmp);
}

}  // namespace
}  // namespace mirel::labtest
