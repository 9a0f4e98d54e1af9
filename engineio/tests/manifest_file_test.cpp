/*
 * Tests reading manifests from real files: how the extension selects the decoder, and which
 * message each kind of bad path or file gives. Each test runs inside its own temporary directory,
 * made current by the fixture, so relative paths can be used and the absolute paths in messages
 * are predictable. The manifests name the kind VOLM, which is why the fixture registers the test
 * runtime first.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engineio/manifest.h"
#include "engineio/testing/test_runtime.h"

namespace engineio {
namespace {

namespace fs = std::filesystem;

// A fresh directory that is the current directory while a test runs.
class ManifestFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // Runs again for each test; a repeated registration just replaces the entry of the same kind.
    testing::RegisterTestRuntime();
    std::string tmpl = (fs::temp_directory_path() / "manifest-XXXXXX").string();
    // mkdtemp overwrites the X's in place, so it needs a writable buffer, and tmpl holds the real
    // name afterwards.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    // Resolves symbolic links in the temporary path. The expected messages are built from dir_ and
    // would not match if the current directory were reported in its resolved form.
    dir_ = fs::canonical(tmpl);
    old_ = fs::current_path();
    fs::current_path(dir_);
  }
  void TearDown() override {
    // Leave the directory before deleting it, so that the process is not left in one that no
    // longer exists.
    fs::current_path(old_);
    fs::remove_all(dir_);
  }
  void write(const fs::path& name, std::string_view text) {
    fs::create_directories((dir_ / name).parent_path());
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }

  fs::path dir_;
  fs::path old_;
};

// 1 << 20 is 1048576 bytes, the 1 MiB named in the size error.
constexpr std::size_t kLimit = 1 << 20;

constexpr std::string_view kJSON = R"({"syntax":"0.1.0","engine":{"kind":"VOLM"},"elements":[{"ptr":0,"kind":"typedef","data":"u64"}]})";
constexpr std::string_view kYAML = "syntax: 0.1.0\nengine:\n  kind: VOLM\nelements:\n  - {ptr: 0, kind: typedef, data: u64}\n";

TEST_F(ManifestFiles, ExtensionChoosesTheReader) {
  write("logic.json", kJSON);
  write("logic.yaml", kYAML);
  auto fromJSON = ReadManifestFile("logic.json", kLimit);
  ASSERT_TRUE(fromJSON) << fromJSON.error().Message();
  // The encoding of the JSON manifest serves twice: as the content of logic.zuna and as the
  // reference the other readings are compared with.
  const support::Bytes zuna = *fromJSON->Encode(Encoding::ZUNA);
  std::ofstream(dir_ / "logic.zuna", std::ios::binary).write(reinterpret_cast<const char*>(zuna.data()),
                                                            static_cast<std::streamsize>(zuna.size()));
  // No directory called sub is created, so the last path works only if "sub/.." is removed from
  // the text of the path before the file is opened.
  for (const char* name : {"logic.yaml", "logic.zuna", "./sub/../logic.json"}) {
    auto m = ReadManifestFile(name, kLimit);
    ASSERT_TRUE(m) << name << ": " << m.error().Message();
    EXPECT_EQ(*m->Encode(Encoding::ZUNA), zuna) << name;
  }
}

TEST_F(ManifestFiles, Failures) {
  write("logic.yml", kYAML);
  write("logic.JSON", kJSON);
  // The dot belongs to the directory, so the extension of this file is empty.
  write("v1.2/manifest", kJSON);
  write("bad.json", R"({"syntax":"0.1.1"})");
  fs::create_directory(dir_ / "folder.zuna");
  // Nothing opens the other end, so an ordinary blocking open for reading would hang the test.
  ASSERT_EQ(::mkfifo("fifo.yaml", 0600), 0);
  // One byte over the limit, 1048577 in all. Spaces alone are not valid JSON either, so getting
  // the size message shows that the size is checked before decoding.
  write("big.json", std::string(kLimit + 1, ' '));
  const std::string d = dir_.string();
  struct Case {
    std::string path;
    std::string want;
  };
  const Case cases[] = {
      // Missing is reported before the extension is looked at.
      {"x.txt", "manifest file not found @ '" + d + "/x.txt'"},
      {"./a/../x.json", "manifest file not found @ '" + d + "/x.json'"},
      {"logic.yml", "manifest file has unsupported extension: '.yml'"},
      {"logic.JSON", "manifest file has unsupported extension: '.JSON'"},
      {"v1.2/manifest", "manifest file has unsupported extension: ''"},
      {"bad.json", "failed to decode .json manifest data: unsupported manifest syntax"},
      // Only a regular file within the limit is read: a FIFO never blocks.
      {"folder.zuna", "failed to read manifest file: " + d + "/folder.zuna is not a regular file"},
      {"fifo.yaml", "failed to read manifest file: " + d + "/fifo.yaml is not a regular file"},
      {"big.json", "failed to read manifest file: " + d + "/big.json is larger than 1 MiB"},
  };
  for (const Case& c : cases) {
    auto m = ReadManifestFile(c.path, kLimit);
    ASSERT_FALSE(m) << c.path;
    EXPECT_EQ(m.error().Message(), c.want);
  }
}

}  // namespace
}  // namespace engineio
