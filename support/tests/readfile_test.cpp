#include "support/readfile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <fmt/format.h>

namespace support {
namespace {

namespace fs = std::filesystem;

TEST(ReadWholeFile, ReadsAllBytesOrGivesTheSystemText) {
  const fs::path dir = fs::temp_directory_path() / fmt::format("readfile-{}", ::getpid());
  fs::remove_all(dir);
  fs::create_directories(dir / "folder");
  // Longer than one read, with bytes that are not text.
  std::string big(200000, 'x');
  big[5] = '\0';
  big[199999] = '\xff';
  std::ofstream(dir / "big", std::ios::binary) << big;

  EXPECT_EQ(ReadWholeFile((dir / "big").string()).value_or(""), big);
  EXPECT_EQ(ReadWholeFile((dir / "missing").string()).error().Message(), "No such file or directory");
  EXPECT_EQ(ReadWholeFile((dir / "folder").string()).error().Message(), "Is a directory");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace support
