/*
 * Runs the folder helpers against the real environment and file system, with nothing mocked. The
 * random text is tested alone; the folder tests share a fixture that clears the variables naming
 * the temporary folder, gives each test a scratch folder and puts both back. A test then points
 * the variables at that folder, at a plain file or at a missing path, and checks the folder made
 * or the error text.
 */
#include "cmd/mirel/labtest/test_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace mirel::labtest {
namespace {

namespace fs = std::filesystem;

// With even draws each of the 62 characters is expected 200 times in 12,400, so one missing by
// chance is practically impossible.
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

// The variables that name the temporary folder, put back afterwards.
class TemporaryFolderVariables : public ::testing::Test {
 protected:
  static constexpr const char* kNames[] = {"TMPDIR", "TMP", "TEMP", "TEMPDIR"};

  void SetUp() override {
    for (const char* name : kNames) {
      // An empty value is saved too, since getenv gives null only for an unset name. The copy is
      // taken before unsetenv, which may invalidate the pointer.
      if (const char* value = std::getenv(name)) saved_.emplace_back(name, value);
      ::unsetenv(name);
    }
    // Asked for after the variables are cleared, so the scratch folder does not depend on the
    // caller's settings. The process id keeps test programs running at once apart.
    tmp_ = fs::canonical(fs::temp_directory_path()) / fmt::format("testfolder-{}", ::getpid());
    // A folder left by an earlier process with the same id would otherwise bring its files along.
    fs::remove_all(tmp_);
    fs::create_directories(tmp_);
  }
  void TearDown() override {
    // Clearing all names first leaves a variable that was unset before the test unset again;
    // saved_ holds only those that had a value.
    for (const char* name : kNames) ::unsetenv(name);
    for (const auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
    fs::remove_all(tmp_);
  }

  fs::path tmp_;

 private:
  std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(TemporaryFolderVariables, FreshPrivateFolderInTheTemporaryFolder) {
  ::setenv("TMPDIR", tmp_.c_str(), 1);
  // Even a permissive umask leaves the folder to this user alone.
  const mode_t savedMask = ::umask(0);
  const auto first = create_test_folder();
  const auto second = create_test_folder();
  ::umask(savedMask);

  ASSERT_TRUE(first.has_value()) << first.error().Message();
  ASSERT_TRUE(second.has_value()) << second.error().Message();
  // The pattern must match the whole path, so exactly six characters follow the underscore.
  EXPECT_THAT(*first, ::testing::MatchesRegex(tmp_.string() + "/mireltest_[A-Za-z0-9]{6}"));
  EXPECT_NE(*first, *second);
  struct stat st {};
  ASSERT_EQ(::stat(first->c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // The mask drops the file type but keeps the set-id and sticky bits, so these must be clear as
  // well.
  EXPECT_EQ(st.st_mode & 07777, 0700u);
}

TEST_F(TemporaryFolderVariables, TheFirstVariableSetNamesTheFolderAndEachErrorNamesIt) {
  const std::string file = (tmp_ / "file").string();
  // The unnamed stream closes at the end of this statement, so the file exists before the first
  // case runs.
  std::ofstream(file) << "x";
  const std::string missing = (tmp_ / "missing").string();
  const struct {
    const char* name;
    std::vector<std::pair<const char*, std::string>> set;
    std::string folder;
    std::string error;  // none when the folder is made
  } cases[] = {
      {"none set", {}, "/tmp", ""},
      {"TMPDIR first", {{"TMPDIR", tmp_.string()}, {"TMP", missing}}, tmp_.string(), ""},
      {"TMP after TMPDIR", {{"TMP", tmp_.string()}, {"TEMP", missing}}, tmp_.string(), ""},
      {"TEMPDIR last", {{"TEMPDIR", tmp_.string()}}, tmp_.string(), ""},
      {"a missing folder",
       {{"TMPDIR", missing}, {"TMP", tmp_.string()}},
       missing,
       "cannot create a folder in the temporary folder '" + missing + "': No such file or directory"},
      {"a file",
       {{"TEMP", file}},
       file,
       "cannot create a folder in the temporary folder '" + file + "': Not a directory"},
      // Set but empty is no folder, and not the current one either.
      {"an empty name",
       {{"TMPDIR", ""}, {"TMP", tmp_.string()}},
       "",
       "cannot create a folder in the temporary folder '': No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts with none of the names set, or a TMPDIR from the case before would win over
    // its own.
    for (const char* name : kNames) ::unsetenv(name);
    for (const auto& [name, value] : c.set) ::setenv(name, value.c_str(), 1);
    EXPECT_EQ(temporary_folder(), c.folder);
    const auto made = create_test_folder();
    if (c.error.empty()) {
      ASSERT_TRUE(made.has_value()) << made.error().Message();
      // Removes the folder here because the first case makes it in /tmp, outside what TearDown
      // clears. remove takes only an empty folder, so this also shows that nothing was put in it.
      EXPECT_TRUE(fs::remove(*made));
    } else {
      ASSERT_FALSE(made.has_value());
      EXPECT_EQ(made.error().Message(), c.error);
    }
  }
}

}  // namespace
}  // namespace mirel::labtest
