/*
 * Checks how a project path becomes a folder, how names from a folder listing are filtered and
 * sorted, and how the files of one module are read. Tests that need real files build them in a
 * scratch folder and compare names, texts and exact error messages; the others pass in plain
 * values. The current folder belongs to the whole process, so the test that changes it puts it
 * back before it checks anything.
 */
#include "cmd/mirel/project/sources.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "cmd/mirel/tests/scratch.h"

namespace mirel {
namespace {

using Sources = std::vector<SourceFile>;

class Discovery : public ScratchFolder {
 protected:
  void SetUp() override {
    ScratchFolder::SetUp();
    // The files differ from a plain match by one trait each. Comments and blank lines before the
    // header, and any whitespace inside it, still match; an indented header, a longer name,
    // another ending or case, and a subfolder do not.
    write("a.mirel", "mirel Ledger");
    write("b.mirel", "// notes\n\nmirel   Ledger // main");
    write("c.mirel", "  mirel Ledger");
    write("d.mirel", "mirel Ledgers");
    write("e.mirel", "mirel\n\tLedger");
    write("f.mirel", "mirel Other");
    write("g.txt", "mirel Ledger");
    write("LEDGER.MIREL", "mirel Ledger");
    write("h.mirel.bak", "mirel Ledger");
    mkdir("sub");
    write("sub/s.mirel", "mirel Ledger");
  }
  // The names carry no folder, and the texts are whole, comments included.
  const Sources kLedger{{"a.mirel", "mirel Ledger"},
                        {"b.mirel", "// notes\n\nmirel   Ledger // main"},
                        {"e.mirel", "mirel\n\tLedger"}};
};

TEST_F(Discovery, TakesTheModulesFilesWithTheirTexts) {
  // In the order of their names, whatever the listing's.
  auto found = read_module_sources(root_, "Ledger");
  ASSERT_TRUE(found) << found.error().Message();
  EXPECT_EQ(*found, kLedger);

  EXPECT_EQ(read_module_sources(root_, "Other").value_or(Sources{}), (Sources{{"f.mirel", "mirel Other"}}));
  // Names are literal text: none of these is a pattern, none fails.
  for (const char* module : {"L.dger", "(", "[a", ".*", "Nobody"}) {
    // No match is a success with an empty list, distinct from a failed search.
    auto none = read_module_sources(root_, module);
    ASSERT_TRUE(none) << module;
    EXPECT_TRUE(none->empty()) << module;
  }
}

TEST_F(Discovery, EveryProjectPathOfTheFolderFindsTheSame) {
  for (const std::string& p : {root_, root_ + "/", root_ + "/mirel.vusk"}) {
    auto found = read_module_sources(p, "Ledger");
    ASSERT_TRUE(found) << p;
    EXPECT_EQ(*found, kLedger) << p;
  }
}

TEST_F(Discovery, AnUnreadableCandidateFailsTheWholeSearch) {
  // A folder with a matching name is an error, not skipped, although a.mirel and others do match.
  mkdir("z.mirel");
  auto folder = read_module_sources(root_, "Ledger");
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().Message(), path("z.mirel") + " is not a regular file");
  std::filesystem::remove(path("z.mirel"));

  // Every other failure names its file, or the folder.
  const struct {
    const char* name;
    std::function<void()> arrange;
    // The first case declares another module and still fails the search for Ledger, so a file's
    // text must be valid before its header can rule it out.
    std::string message;
  } cases[] = {
      {"not UTF-8", [this] { write("y.mirel", "mirel Other \xff"); },
       path("y.mirel") + ": stream did not contain valid UTF-8"},
      {"a dangling link", [this] { std::filesystem::create_symlink("gone.mirel", path("y.mirel")); },
       path("y.mirel") + ": No such file or directory"},
      {"a link loop", [this] { std::filesystem::create_symlink("y.mirel", path("y.mirel")); },
       path("y.mirel") + ": Too many levels of symbolic links"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    auto failed = read_module_sources(root_, "Ledger");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().Message(), c.message);
    // Removes the link itself, not its target, so that the next case can create y.mirel anew.
    std::filesystem::remove(path("y.mirel"));
  }

  auto missing = read_module_sources(root_ + "/nowhere/mirel.vusk", "Ledger");
  ASSERT_FALSE(missing);
  // The folder keeps its trailing slash in the message, because just the project file's name is
  // cut from the path.
  EXPECT_EQ(missing.error().Message(), root_ + "/nowhere/: No such file or directory");
}

TEST_F(Discovery, CurrentFolderFromTheBareProjectFile) {
  // With a null buffer getcwd allocates the result, which is freed below.
  char* here = ::getcwd(nullptr, 0);
  ASSERT_EQ(::chdir(root_.c_str()), 0);
  auto bare = read_module_sources("mirel.vusk", "Ledger");
  auto empty = read_module_sources("", "Ledger");
  // Goes back before the checks on the results: a failed ASSERT returns at once and would leave
  // the process in a folder about to be removed.
  ASSERT_EQ(::chdir(here), 0);
  std::free(here);
  ASSERT_TRUE(bare);
  ASSERT_TRUE(empty);
  EXPECT_EQ(*bare, kLedger);
  EXPECT_EQ(*empty, kLedger);
}

// The name is cut from the end as often as it stands there, with no slash needed before it:
// "projmirel.vuskmirel.vusk" loses it twice and gives "proj". Case counts, and a trailing slash
// prevents the cut. An empty path gives ".", while a path cut down to nothing stays empty.
TEST(ProjectFolder, FollowsTheProjectFileRule) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "."},
      {"proj", "proj"},
      {"proj/", "proj/"},
      {"proj/mirel.vusk", "proj/"},
      {"mirel.vusk", ""},
      {"projmirel.vuskmirel.vusk", "proj"},
      {"mirel.vuskmirel.vusk", ""},
      {"MIREL.VUSK", "MIREL.VUSK"},
      {"proj/mirel.vusk/", "proj/mirel.vusk/"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(project_folder(in), want) << in;
}

// Sorted by their bytes: the listing's order is the system's.
TEST(SourceFileNames, OnlyReadableUtf8NamesEndingInMirelInByteOrder) {
  // An entry is a name or the error met in reading it; errors and names that are not UTF-8 are
  // dropped without failing the list. In byte order "a.mirel" comes before "a_b.mirel", as '.' is
  // 0x2E and '_' is 0x5F, and "ä" comes last with its first byte 0xC3.
  const std::vector<FolderEntry> listing{
      std::string("ä.mirel"), std::string("a.mirel"),   std::string("A.MIREL"),     support::Fail("Permission denied"),
      std::string("b.mirel"), std::string("B.mirel"),   std::string("b.mirel.bak"), std::string("\xff.mirel"),
      std::string(".mirel"),  std::string("a_b.mirel"), std::string("mirel")};
  EXPECT_EQ(list_source_files(listing),
            (std::vector<std::string>{".mirel", "B.mirel", "a.mirel", "a_b.mirel", "b.mirel", "ä.mirel"}));
  EXPECT_EQ(is_source_file(support::Fail("Permission denied")), std::nullopt);
}

class StartupListing : public ScratchFolder {};

TEST_F(StartupListing, SortsByBytesAndTakesEveryKindOfEntry) {
  write("B.mirel", "");
  write("a.mirel", "");
  write("_c.mirel", "");
  write("notes.txt", "");
  // This listing goes by name alone, so a folder is listed here, though reading module sources
  // fails on one.
  mkdir("x.mirel");
  EXPECT_EQ(sorted_source_files(root_).value_or(std::vector<std::string>{}),
            (std::vector<std::string>{"B.mirel", "_c.mirel", "a.mirel", "x.mirel"}));
  // Unlike the errors of read_module_sources, this one does not name the folder.
  EXPECT_EQ(sorted_source_files(path("nowhere")).error().Message(), "No such file or directory");
}

}  // namespace
}  // namespace mirel
