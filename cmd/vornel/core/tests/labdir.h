/*
 * A fixture makes a fresh directory before a test and keeps its location in root_, from which
 * path() builds names; the static helpers use no fixture state and take whole paths.
 */
#pragma once
// A scratch directory per test, removed afterwards, and file helpers.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace vornel::core::testing {

class ScratchDir : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "labstate-XXXXXX").string();
    // mkdtemp fills in the X's within tmpl itself, so root_ is set only after it succeeds.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  std::string path(const std::string& name) const { return root_ + "/" + name; }

  static std::string read(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    // A file that cannot be opened reads as an empty string, just like an empty one.
    ss << in.rdbuf();
    return ss.str();
  }
  static void write(const std::string& p, const std::string& text) {
    // Truncates in place, so an existing file keeps its inode.
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
  }
  static bool exists(const std::string& p) { return std::filesystem::exists(p); }
  static unsigned mode(const std::string& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    // Drops the file type bits: 0100600 gives 0600.
    return st.st_mode & 07777;
  }
  // The inode of a file: a rewrite through rename gives a new one.
  static ino_t inode(const std::string& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_ino;
  }
  // The names in a directory, sorted.
  static std::vector<std::string> list(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    // The iterator's order is unspecified, so comparing lists needs the sort.
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string root_;
};

}  // namespace vornel::core::testing
