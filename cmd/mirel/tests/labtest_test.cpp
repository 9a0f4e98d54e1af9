/*
 * Runs the labtest command inside the test process against small source files and a stub lab, then
 * compares the log records, the exit status, the files handed to the manifest builder and the lab
 * starts with what is expected. Each case writes its sources into the project folder and calls the
 * fixture's test(), which lists that folder, runs the command with stderr captured and returns the
 * records as text. The fixture changes the current folder and TMPDIR, which belong to the whole
 * process, so it puts both back afterwards. The table-driven cases share one fixture and therefore
 * empty the project folder before each round.
 */
#include "cmd/mirel/cmds/labtest.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cmd/mirel/labtest/tests/log_records.h"
#include "cmd/mirel/labtest/tests/stub_lab.h"
#include "cmd/mirel/tests/scratch.h"
#include "diagnostics/errors.h"
#include "parser/parse.h"
#include "support/log.h"

namespace mirel {
namespace {

namespace fs = std::filesystem;
using labtest::Record;
using labtest::StubLab;
using ::testing::ElementsAre;

// Holds two complete pairs: a deploy whose expectation is empty, and an invocation of Total that
// expects the 100 stored by the deploy. The pairing test cuts pieces out of this text by exact
// match, so a change of wording or spacing here must be repeated there.
constexpr std::string_view kTally = R"(mirel Tally
state persistent:
    total U64
// < deploy TEST.Setup!()
// >
endpoint deployer Setup!():
    mutate 100 -> Tally.State.total
// < invoke TEST.Total()
// > amount: 100
endpoint invokable Total() -> (amount U64):
    observe t <- Tally.State.total:
        yield amount t
)";

// labtest run in the folder "project" of a scratch folder, with "tmp" as
// the temporary folder and a stub lab beside them. The manifest builder is
// a stand-in that notes the files it was given and fails for a module
// whose first file is broken.mirel.
class Labtests : public ScratchFolder {
 protected:
  // The order matters: the folders must exist before the process moves into project, and start_
  // must be read before that move. Sources are listed from "." and the stub is named "../stub.sh",
  // so both depend on project being the current folder.
  void SetUp() override {
    ScratchFolder::SetUp();
    mkdir("project");
    mkdir("tmp");
    start_ = fs::current_path();
    fs::current_path(path("project"));
    // Copied before TMPDIR is overwritten, since the pointer from getenv need not survive setenv.
    // An empty optional means the variable was not set, which TearDown tells apart from a variable
    // set to an empty text.
    if (const char* tmp = std::getenv("TMPDIR")) savedTmp_ = tmp;
    ::setenv("TMPDIR", path("tmp").c_str(), 1);
    // The expected logs contain INFO records, so the filter has to let that level through.
    support::logging::SetFilter(support::logging::ParseFilter("info"));
    stub_.write(root_);
  }
  // Undoes SetUp in reverse: the process leaves the scratch folder and TMPDIR stops pointing into
  // it before the base class has its turn.
  void TearDown() override {
    fs::current_path(start_);
    if (savedTmp_) {
      ::setenv("TMPDIR", savedTmp_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
    ScratchFolder::TearDown();
  }

  // The name is relative to the project folder, whatever the current folder is.
  void source(const std::string& name, std::string_view text) const { write("project/" + name, std::string(text)); }

  // The log records of one labtest, as "LEVEL target message".
  std::vector<std::string> test(const std::string& module, const std::string& lab = "../stub.sh",
                                const labtest::LabLimits& limits = {}) {
    // If the listing fails, the expectation records it and the command still runs, with an empty
    // list. An empty module name asks for the modules of the whole folder.
    const auto listing = sorted_source_files(".");
    EXPECT_TRUE(listing.has_value());
    ::testing::internal::CaptureStderr();
    status_ = mirel::labtest_command(
        Labtest{module, lab}, listing.value_or(std::vector<std::string>{}),
        [this](const std::vector<parser::ParsedFile>& files) -> support::Result<labtest::LabModule> {
          // The names are noted before the broken.mirel check, so a build that fails shows up in
          // built_ too.
          std::vector<std::string> names;
          for (const auto& f : files) names.push_back(f.file_name);
          built_.push_back(names);
          if (names.front() == "broken.mirel") return support::Fail("compile failed");
          // The stub lab's Total returns amount, a U64.
          return labtest::LabModule{{0x0e, 0x4f}, {{"Total", {{"amount", labtest::PrintedAs::Unsigned}}}}};
        },
        limits);
    std::vector<std::string> out;
    // Records keep the order in which they were logged. A message may span several lines and stays
    // one entry, with its line breaks inside.
    for (const Record& r : labtest::records_of(::testing::internal::GetCapturedStderr())) {
      out.push_back(r.level + " " + r.target + " " + r.message);
    }
    // Checked after each run, also one that failed or hung: whatever the command put in the
    // temporary folder must be gone when it returns.
    EXPECT_TRUE(fs::is_empty(path("tmp")));
    return out;
  }

  fs::path start_;
  std::optional<std::string> savedTmp_;
  StubLab stub_;
  // One entry per call of the builder, holding that module's file names in the order given. It
  // grows over the calls of test() within one fixture and is not cleared.
  std::vector<std::vector<std::string>> built_;
  // Starts at -1 so that a status that was never set matches neither 0 nor 1.
  int status_ = -1;  // of the last labtest
};

// The rest of the header line, trailing comment included, serves as the module's name: a.mirel and
// c.mirel both say "Alpha // v2" and so form one module. A comment line may come before the
// header, and notes.mirel, which has no header, belongs to no module and raises no error.
TEST_F(Labtests, ModulesOfTheFolderInSortedOrder) {
  source("b.mirel", "mirel Beta\n");
  source("a.mirel", "// Alpha's tests\nmirel Alpha // v2\n");
  source("c.mirel", "mirel Alpha // v2\n// < invoke TEST.Total()\n// > amount: 100\n");
  source("notes.mirel", "no header here\n");
  EXPECT_THAT(test(""), ElementsAre("INFO mirel Testing module: Alpha // v2",
                                       "INFO mirel::testing Test passed: invoke TEST.Total() => amount: 100",
                                       "INFO mirel::testing 1 / 1 tests passed, 0 failed",
                                       "INFO mirel Testing module: Beta",
                                       "INFO mirel::testing 0 / 0 tests passed, 0 failed"));
  // The longer name finds its files again.
  EXPECT_THAT(built_, ElementsAre(ElementsAre("a.mirel", "c.mirel"), ElementsAre("b.mirel")));
  // Every module passed every test it has, none included.
  EXPECT_EQ(status_, 0);
}

TEST_F(Labtests, TestCommentsArePairedByRankAcrossFiles) {
  // Two invocations and one expectation, then one invocation and two
  // expectations, the files in the order of their names: any other pairing
  // fails a test or ends the run.
  std::string tally(kTally);
  // 17 is the length of the removed line with its line feed. What remains in a.mirel is two
  // invocations and the empty expectation of the deploy.
  tally.replace(tally.find("// > amount: 100\n"), 17, "");
  // A test comment must stand alone on its line. This one follows code, so it must not count; if
  // it did, there would be four invocations to three expectations and nothing would run.
  tally.replace(tally.find("    total U64\n"), 14, "    total U64 // < invoke TEST.NotATest()\n");
  source("a.mirel", tally);
  // The first expectation here is the second overall and so belongs to Total in a.mirel; Ping
  // takes the third, which is empty. The lines also vary the indentation and the blanks around the
  // marks, none of which may matter.
  source("b.mirel",
         "mirel Tally\n"
         "    //  >  amount: 100\n"
         "\t// <invoke TEST.Ping()\n"
         "//>\n");
  EXPECT_THAT(test("Tally"), ElementsAre("INFO mirel Testing module: Tally",
                                         "INFO mirel::testing Test passed: deploy TEST.Setup!()",
                                         "INFO mirel::testing Test passed: invoke TEST.Total() => amount: 100",
                                         "INFO mirel::testing Test passed: invoke TEST.Ping()",
                                         "INFO mirel::testing 3 / 3 tests passed, 0 failed"));
  EXPECT_EQ(status_, 0);
  std::vector<std::optional<std::string>> formulas;
  for (const auto& start : stub_.starts()) formulas.push_back(start.formula);
  // The first two starts are the lab's init and load, which are not compared here. The deploy
  // formula ends with an extra exit line, the invocations do not.
  EXPECT_THAT(formulas, ElementsAre(::testing::_, ::testing::_, "deploy TEST.Setup!()\nexit\n",
                                    "invoke TEST.Total()\n", "invoke TEST.Ping()\n"));
}

// Lines of a text literal are part of the text, however much they look like
// test comments: only the two pairs outside it run.
TEST_F(Labtests, ATextOverLinesHoldsNoTests) {
  // The two literals together hold two lookalikes of each kind, so counting them would give four
  // against four. The count check would not notice; the wrong pairs would show up as extra records
  // instead.
  source("a.mirel",
         "mirel Alpha\n"
         "const HELP String = \"usage:\n"
         "// < invoke TEST.Phantom()\n"
         "// > amount: 1\n"
         "// > amount: 2\n"
         "\"\n"
         "// < invoke TEST.Total()\n"
         "// > amount: 100\n"
         "const NOTE String = f\"{HELP}\n"
         "  // < invoke TEST.Phantom()\n"
         "\"\n"
         "// < invoke TEST.Total()\n"
         "// > amount: 100\n");
  EXPECT_THAT(test("Alpha"), ElementsAre("INFO mirel Testing module: Alpha",
                                         "INFO mirel::testing Test passed: invoke TEST.Total() => amount: 100",
                                         "INFO mirel::testing Test passed: invoke TEST.Total() => amount: 100",
                                         "INFO mirel::testing 2 / 2 tests passed, 0 failed"));
  EXPECT_EQ(status_, 0);
}

// A missing module, differing counts, a compile error, an unreadable file and an empty folder end
// the command, so no record for Beta follows. A parse error, a lab that cannot start or init, and
// a failing test end just that module, and Beta is still tested. The unreadable file is reported
// before the first "Testing module", so sources are read before any module begins.
TEST_F(Labtests, WhatEndsTheCommandAndWhatEndsAModule) {
  const std::string bad = "mirel Alpha\nendpoint invokable (\n";
  // Taken from the parser itself, so the expected record follows its wording. The text in bad must
  // stay one that does not parse, because error() is read without a check.
  const std::string parse_error = diagnostics::parse_error_text(parser::parse_program(bad).error());
  const struct {
    std::string_view name;
    std::vector<std::pair<std::string, std::string>> files;
    std::string module, lab;
    std::vector<std::string> log;
    // A module without tests costs two starts, init and load, and each test run adds one. The
    // failing test thus gives 3 for Alpha and 2 for Beta, 5 in all; a lab that stops at init gives
    // one per module.
    std::size_t lab_starts;  // of either stub
  } cases[] = {
      {"no file for the module",
       {{"a.mirel", "mirel Alpha\n"}},
       "Gamma",
       "",
       {"INFO mirel Testing module: Gamma", "ERROR mirel No files found for module Gamma"},
       0},
      {"counts differ",
       {{"a.mirel", "mirel Alpha\n// < invoke TEST.A()\n// > \n// < invoke TEST.B()\n"},
        {"b.mirel", "mirel Alpha\n// < invoke TEST.C()\n// >\n"},
        {"c.mirel", "mirel Beta\n"}},
       "",
       "",
       {"INFO mirel Testing module: Alpha",
        "ERROR mirel Number of test invocations (<) 3 doesn't match the number of expected outpust (>) 2\n"
        "a.mirel:4: // < invoke TEST.B() has no // >"},
       0},
      {"a compile error",
       {{"broken.mirel", "mirel Alpha\n"}, {"b.mirel", "mirel Beta\n"}},
       "",
       "",
       {"INFO mirel Testing module: Alpha", "ERROR mirel compile failed"},
       0},
      {"an unreadable source",
       {{"a.mirel", "mirel Alpha\n"}, {"b.mirel", "mirel Beta\n\xff"}},
       "",
       "",
       {"ERROR mirel file error reading b.mirel: stream did not contain valid UTF-8"},
       0},
      {"a source that does not parse",
       {{"a.mirel", bad}, {"b.mirel", "mirel Beta\n"}},
       "",
       "",
       {"INFO mirel Testing module: Alpha", "ERROR mirel a.mirel: " + parse_error, "INFO mirel Testing module: Beta",
        "INFO mirel::testing 0 / 0 tests passed, 0 failed"},
       2},
      {"a lab that is not there",
       {{"a.mirel", "mirel Alpha\n"}, {"b.mirel", "mirel Beta\n"}},
       "",
       "./missing-lab",
       {"INFO mirel Testing module: Alpha",
        "ERROR mirel Error running tests: cannot start lab program './missing-lab': No such file or directory",
        "INFO mirel Testing module: Beta",
        "ERROR mirel Error running tests: cannot start lab program './missing-lab': No such file or directory"},
       0},
      {"an empty folder",
       {},
       "",
       "",
       {"ERROR mirel No module found: no source file of the current folder has a header line"},
       0},
      {"a failing test",
       {{"a.mirel", "mirel Alpha\n// < invoke TEST.Total()\n// > amount: 99\n"}, {"b.mirel", "mirel Beta\n"}},
       "",
       "",
       {"INFO mirel Testing module: Alpha",
        "ERROR mirel::testing Test failed: invoke TEST.Total() => amount: 100\n"
        "name amount: has value 100 in output, 99 expected",
        "INFO mirel::testing 0 / 1 tests passed, 1 failed", "INFO mirel Testing module: Beta",
        "INFO mirel::testing 0 / 0 tests passed, 0 failed"},
       5},
      {"a lab that stops at init",
       {{"a.mirel", "mirel Alpha\n"}, {"b.mirel", "mirel Beta\n"}},
       "",
       "../nope.sh",
       {"INFO mirel Testing module: Alpha", "ERROR mirel Error running tests: lab init failed: nope",
        "INFO mirel Testing module: Beta", "ERROR mirel Error running tests: lab init failed: nope"},
       2},
  };
  // Written beside the project folder, so clearing that folder between cases leaves it in place.
  // Its init output, "nope", is what the expected message quotes.
  StubLab nope;
  nope.init = "printf nope";
  nope.write(root_, "nope.sh");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The project folder stays this process's folder; only its files go.
    for (const auto& e : fs::directory_iterator(path("project"))) fs::remove_all(e.path());
    // lab_starts is counted per case, so the records of earlier cases have to go before the next
    // run.
    fs::remove_all(path("records"));
    stub_.write(root_);
    for (const auto& [name, text] : c.files) source(name, text);
    // Compares the whole list, so an additional record fails the case as much as a missing one. An
    // empty lab in the table stands for the usual stub.
    EXPECT_EQ(test(c.module, c.lab.empty() ? "../stub.sh" : c.lab), c.log);
    EXPECT_EQ(stub_.starts().size(), c.lab_starts);
    // Anything but every module passing fails the command.
    EXPECT_EQ(status_, 1);
  }
}

// Counts that differ name the first test comment without its partner,
// walking the files in the order they are paired: its file, its line as
// the lexer counts lines, and the comment.
TEST_F(Labtests, CountsThatDifferNameTheFirstCommentWithoutItsPartner) {
  const struct {
    std::string_view name;
    std::vector<std::pair<std::string, std::string>> files;
    std::string counts, unpaired;
  } cases[] = {
      {"a // > missing in the first file",
       {{"a.mirel", "mirel Alpha\n// < invoke TEST.Total()\n\n// < invoke TEST.Total()\n// > amount: 100\n"},
        {"b.mirel", "mirel Alpha\n// < invoke TEST.Total()\n// > amount: 100\n"}},
       "3 doesn't match the number of expected outpust (>) 2",
       "a.mirel:2: // < invoke TEST.Total() has no // >"},
      {"a // < missing",
       {{"a.mirel", "mirel Alpha\n// < invoke TEST.Total()\n// > amount: 100\n  // >   r: 1\n"}},
       "1 doesn't match the number of expected outpust (>) 2",
       "a.mirel:4: // >   r: 1 has no // <"},
      {"a // > before its // <",
       {{"a.mirel", "mirel Alpha\n// > amount: 100\n// < invoke TEST.Total()\n// < invoke TEST.Total()\n"}},
       "2 doesn't match the number of expected outpust (>) 1",
       "a.mirel:2: // > amount: 100 has no // <"},
      // Pairs run on from file to file, in the order of the names.
      {"across two files",
       {{"b.mirel", "mirel Alpha\n// > amount: 100\n// < invoke TEST.Total()\n"},
        {"B.mirel", "mirel Alpha\n// < invoke TEST.Total()\n"}},
       "2 doesn't match the number of expected outpust (>) 1",
       "b.mirel:3: // < invoke TEST.Total() has no // >"},
      {"the last of the first file",
       {{"a.mirel", "mirel Alpha\n// < invoke TEST.Total()\n"},
        {"b.mirel", "mirel Alpha\n// < invoke TEST.Total()\n// > amount: 100\n"}},
       "2 doesn't match the number of expected outpust (>) 1",
       "a.mirel:2: // < invoke TEST.Total() has no // >"},
      {"a file of lone carriage returns",
       {{"a.mirel", "mirel Alpha\r// < invoke TEST.Total()\r\r// > amount: 100\r// > amount: 1\r"}},
       "1 doesn't match the number of expected outpust (>) 2",
       "a.mirel:5: // > amount: 1 has no // <"},
      {"carriage returns and line feeds, and lines of a text",
       {{"a.mirel", "mirel Alpha\r\nconst HELP String = \"\r\n// < in\r\n\"\r\n// <\tinvoke TEST.Total()\r\n"}},
       "1 doesn't match the number of expected outpust (>) 0",
       "a.mirel:5: // <\\tinvoke TEST.Total() has no // >"},
      {"a file name with a control character",
       {{"a\x1b.mirel", "mirel Alpha\n// < invoke TEST.Total()\n"}},
       "1 doesn't match the number of expected outpust (>) 0",
       "a\\x1b.mirel:2: // < invoke TEST.Total() has no // >"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& e : fs::directory_iterator(path("project"))) fs::remove_all(e.path());
    for (const auto& [name, text] : c.files) source(name, text);
    EXPECT_THAT(test("Alpha"),
                ElementsAre("INFO mirel Testing module: Alpha",
                            "ERROR mirel Number of test invocations (<) " + c.counts + "\n" + c.unpaired));
    // The counts are compared before a lab is started, so the starts stay empty through all rounds
    // and need no clearing between them.
    EXPECT_THAT(stub_.starts(), ::testing::IsEmpty());
    EXPECT_EQ(status_, 1);
  }
}

// A lab that hung ends its module's tests; the next module gets a lab of
// its own, in a folder of its own.
TEST_F(Labtests, AfterALabThatHungTheNextModuleIsTestedAfresh) {
  // Put in front of the stub's usual call, so formulas without Hang fall through to it. The 60
  // seconds lie far beyond the 2 second limit below. The change takes effect through the write
  // that follows.
  stub_.call = "case \"$(head -n 1 test.logic)\" in *Hang*) sleep 60 ;; esac\n" + stub_.call;
  stub_.write(root_);
  source("a.mirel", "mirel Alpha\n// < invoke TEST.Hang()\n// >\n// < invoke TEST.Total()\n// > amount: 100\n");
  source("b.mirel", "mirel Beta\n// < invoke TEST.Total()\n// > amount: 100\n");
  using namespace std::chrono_literals;
  // Alpha's second test is not attempted after the hang, yet it counts as failed, hence 0 / 2.
  // Beta passes, but the command still returns 1 because of Alpha.
  EXPECT_THAT(test("", "../stub.sh", {.time = 2s}),
              ElementsAre("INFO mirel Testing module: Alpha",
                          "ERROR mirel::testing Test failed: invoke TEST.Hang() => the lab did not finish within 2 s\n"
                          "expected => (empty)",
                          "ERROR mirel::testing Test failed: invoke TEST.Total() => not run: the lab did not finish "
                          "an earlier test within 2 s\nexpected => amount: 100",
                          "INFO mirel::testing 0 / 2 tests passed, 2 failed", "INFO mirel Testing module: Beta",
                          "INFO mirel::testing Test passed: invoke TEST.Total() => amount: 100",
                          "INFO mirel::testing 1 / 1 tests passed, 0 failed"));
  EXPECT_EQ(status_, 1);
  const auto starts = stub_.starts();
  // An assertion that stops the test, because starts[3] is read next. Six also shows that Alpha's
  // Total never reached a lab; index 3 is the init of Beta's own lab.
  ASSERT_EQ(starts.size(), 6u);  // Alpha: init, load, Hang; Beta: init, load, Total
  EXPECT_THAT(starts[3].args, ElementsAre("init"));
  EXPECT_NE(starts[3].folder, starts[0].folder);
}

}  // namespace
}  // namespace mirel
