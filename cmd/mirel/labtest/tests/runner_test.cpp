/*
 * Tests how the runner turns expectation pairs into runs of a lab program and judges what the lab
 * prints. A table checks the parsing of single calls; the other tests go through run_lab_tests,
 * mostly with a shell script in the lab's place, and the last one with the real program. The
 * fixture redirects TMPDIR to a scratch folder, captures the log as records and looks at what is
 * left behind: files, child processes, the working directory. The script's commands must be set
 * before stub_command() is called, because that call writes them into the script.
 */
#include "cmd/mirel/labtest/runner.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cmd/mirel/labtest/tests/log_records.h"
#include "cmd/mirel/labtest/tests/stub_lab.h"
#include "support/format.h"
#include "support/log.h"
#include "support/process.h"
#include "support/tests/run_program.h"

namespace mirel::labtest {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;

// The name is what stands between "TEST." and the first "(". A name ending in "$" or "!" gets an
// "exit" line after the call, while "Get" and the empty name do not. White space after the verb
// may be a no-break space or be missing altogether, but the "TEST." and the "(" must be there.
TEST(TestCall, CallsAndTheExitRule) {
  const struct {
    std::string_view invocation;
    std::optional<TestCall> call;
  } cases[] = {
      {"invoke TEST.Pay$(amount: 5)", TestCall{"Pay$", "invoke TEST.Pay$(amount: 5)\nexit\n"}},
      {"deploy TEST.Init!()", TestCall{"Init!", "deploy TEST.Init!()\nexit\n"}},
      {"invoke TEST.Get()", TestCall{"Get", "invoke TEST.Get()\n"}},
      // The name runs to the first "(", whatever the arguments hold.
      {"invoke TEST.Set!(v: g(2))", TestCall{"Set!", "invoke TEST.Set!(v: g(2))\nexit\n"}},
      {"invoke TEST.PutOne!(h: big(0x3a98))", TestCall{"PutOne!", "invoke TEST.PutOne!(h: big(0x3a98))\nexit\n"}},
      {"invoke TEST.Note!(s: \"a(b\")", TestCall{"Note!", "invoke TEST.Note!(s: \"a(b\")\nexit\n"}},
      {"invoke TEST.()", TestCall{"", "invoke TEST.()\n"}},
      {"invoke\u00a0 TEST.Run!(", TestCall{"Run!", "invoke\u00a0 TEST.Run!(\nexit\n"}},
      {"deployTEST.Init!()", TestCall{"Init!", "deployTEST.Init!()\nexit\n"}},
      {"get logics.TEST", std::nullopt},
      {"invoke TEST.Get", std::nullopt},
      {"invoke OTHER.Get()", std::nullopt},
      {"invoke TESTxGet()", std::nullopt},
      {"call TEST.Get()", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.invocation);
    // Compares optionals, so a row with nullopt demands that the text is refused, not that it
    // yields an empty call.
    EXPECT_EQ(test_call(c.invocation), c.call);
  }
}

// The manifest as the lab receives it; its bytes reach the formula as hex.
const std::string kManifestHex = "0e4f065ede01302e312e302f064e564f4c4d0f";
// The formula of the load, ending in "exit". The first test compares it byte for byte with what
// the stub was given.
const std::string kLoad =
    "register TestUser\nset designated.sender TestUser\ncompile TEST from manifest(0x" + kManifestHex + ")\nexit\n";

// What one run gives back: its result, and the log records parsed from the standard error captured
// while it ran.
struct Outcome {
  support::Result<std::size_t> result;  // the tests that passed
  std::vector<Record> records;
};

// Each test runs in a scratch folder whose "tmp" is the platform's
// temporary folder.
class LabRuns : public ::testing::Test {
 protected:
  void SetUp() override {
    // Resolved to its canonical form because the folder that the stub's pwd reports is later
    // matched against this path. It has to be worked out before TMPDIR is changed below, as
    // temp_directory_path() reads that variable. The process id and the test's name keep parallel
    // runs apart.
    dir_ = fs::canonical(fs::temp_directory_path()) /
           fmt::format("labruns-{}-{}", ::getpid(), ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "tmp");
    // Copied into a string, since the pointer from getenv may not survive the setenv that follows.
    // An unset variable leaves the optional empty, so TearDown can tell it from one set to "".
    if (const char* tmp = std::getenv("TMPDIR")) savedTmp_ = tmp;
    ::setenv("TMPDIR", (dir_ / "tmp").c_str(), 1);
    start_ = fs::current_path();
    // The exact record lists below include DEBUG lines, which a higher level would drop.
    support::logging::SetFilter(support::logging::ParseFilter("debug"));
  }
  void TearDown() override {
    // A run must leave the process in the folder it started in; the relative path to the stub
    // depends on it as well.
    EXPECT_EQ(fs::current_path(), start_);
    if (savedTmp_) {
      ::setenv("TMPDIR", savedTmp_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
    fs::remove_all(dir_);
  }

  // The stub as the user would name it: a path relative to this folder.
  std::string stub_command() { return fs::relative(stub_.write(dir_), start_).string(); }

  // The stub's routine Total returns amount, a U64.
  static Outcome run(const std::vector<TestCase>& tests, const std::string& lab, const LabLimits& limits = {},
                     const LabModule::Outputs& outputs = {{"Total", {{"amount", PrintedAs::Unsigned}}}}) {
    // Decodes the hex to raw bytes, so the runner has to encode them again for the compile line in
    // kLoad.
    const LabModule module{support::HexDecode(kManifestHex).value(), outputs};
    ::testing::internal::CaptureStderr();
    // Must stay between the start of the capture and its end in the next line, or the records
    // would be lost or come from elsewhere.
    auto result = run_lab_tests(module, tests, lab, limits);
    return Outcome{std::move(result), records_of(::testing::internal::GetCapturedStderr())};
  }

  // What the runs left in the temporary folder.
  std::vector<std::string> leftovers() const {
    std::vector<std::string> names;
    // The iteration order is unspecified, which does not matter to callers that expect at most one
    // name.
    for (const auto& e : fs::directory_iterator(dir_ / "tmp")) names.push_back(e.path().filename().string());
    return names;
  }

  // Every child that the stub's starts left behind is gone, and there are n.
  void expect_children_gone(std::size_t n) const {
    // The stub's list leaves out starts that recorded no child, so the count below also catches a
    // start that ended before it could leave one. Without that check an empty list would pass.
    const std::vector<pid_t> children = stub_.children();
    EXPECT_EQ(children.size(), n);
    for (const pid_t child : children) {
      EXPECT_TRUE(support::testing::ProcessGoneElseKill(child)) << "a child of a lab run still runs";
    }
  }

  // Joins level and message into one string, so that a test can compare both at once, and checks
  // on the way that the record comes from the runner's log target.
  static std::vector<std::string> lines(const std::vector<Record>& records) {
    std::vector<std::string> out;
    for (const Record& r : records) {
      EXPECT_EQ(r.target, "mirel::testing");
      out.push_back(r.level + " " + r.message);
    }
    return out;
  }

  // The scratch folder. It holds the stub and its records, which stay outside "tmp" and so never
  // count as leftovers.
  fs::path dir_;
  fs::path start_;
  std::optional<std::string> savedTmp_;
  // Remembers the records folder of its last write(), so starts() has nothing to read until
  // stub_command() has been called.
  StubLab stub_;
};

TEST_F(LabRuns, EveryTestRunsInTheLabOfItsOwnFolder) {
  // Each start leaves a child once it has answered: none outlives its run.
  stub_.child = LeftChild::AfterAnswer;
  // Five tests that also vary the comment's spelling: "//>" without a blank, extra blanks around
  // "//" and "<", and an expectation that repeats the lab's "Execution Outputs |||" prefix, which
  // is dropped before the comparison.
  const Outcome o = run(
      {
          {"// < invoke TEST.Pay$(amount: 5)", "// >"},
          {"// < invoke TEST.Set!(v: g(2))", "//>"},
          {"// < get logics.TEST", "// >"},
          {"  //  <  invoke TEST.Total()", "// > amount: 100"},
          {"// < invoke TEST.Total()", "// > Execution Outputs ||| amount: 99"},
      },
      stub_command());
  ASSERT_TRUE(o.result.has_value()) << o.result.error().Message();
  // Pay$, Set! and the first Total pass. The call without a verb and the Total that expects 99
  // fail, yet neither ends the run.
  EXPECT_EQ(*o.result, 3u);

  const auto starts = stub_.starts();
  // One init, one load and four calls make 6. The line "get logics.TEST" is refused before a lab
  // is started for it.
  ASSERT_EQ(starts.size(), 6u);
  const std::string folder = starts[0].folder;
  EXPECT_THAT(folder, MatchesRegex((dir_ / "tmp").string() + "/mireltest_[A-Za-z0-9]{6}"));
  // The load formula is listed twice because test.logic is already in the folder when the lab is
  // started with init.
  const std::vector<std::optional<std::string>> formulas = {
      kLoad,
      kLoad,
      "invoke TEST.Pay$(amount: 5)\nexit\n",
      "invoke TEST.Set!(v: g(2))\nexit\n",
      "invoke TEST.Total()\n",
      "invoke TEST.Total()\n",
  };
  for (std::size_t i = 0; i < starts.size(); ++i) {
    SCOPED_TRACE(i);
    // State saved by one call can reach the next only because all starts share this folder.
    EXPECT_EQ(starts[i].folder, folder);
    const std::vector<std::string> args =
        i == 0 ? std::vector<std::string>{"init"} : std::vector<std::string>{"run", "test.logic"};
    EXPECT_EQ(starts[i].args, args);
    EXPECT_EQ(starts[i].formula, formulas[i]);
  }

  // ElementsAre fixes the order as well as the text: setup first, then the tests in the order
  // given, the summary, and the folder's removal last.
  EXPECT_THAT(
      lines(o.records),
      ElementsAre("DEBUG Temporary folder created: " + folder, "DEBUG Logic file created: " + folder + "/test.logic",
                  "DEBUG Vornel initialized",
                  "DEBUG Logic compiled successfully: logic 'TEST' [0x0a] compiled with 42 FUEL",
                  "INFO Test passed: invoke TEST.Pay$(amount: 5)", "INFO Test passed: invoke TEST.Set!(v: g(2))",
                  "ERROR Invalid function call, not matching the pattern <invoke|deploy> TEST.<function>(): "
                  "get logics.TEST",
                  "INFO Test passed: invoke TEST.Total() => amount: 100",
                  "ERROR Test failed: invoke TEST.Total() => amount: 100\n"
                  "name amount: has value 100 in output, 99 expected",
                  "INFO 3 / 5 tests passed, 2 failed", "DEBUG Temporary folder removed: " + folder));
  EXPECT_THAT(leftovers(), IsEmpty());
  expect_children_gone(6);
}

TEST_F(LabRuns, WithoutTestsTheManifestIsStillLoaded) {
  const Outcome o = run({}, stub_command());
  ASSERT_TRUE(o.result.has_value());
  EXPECT_EQ(*o.result, 0u);
  // With no calls to make there are still two starts, init and load, so a manifest that does not
  // compile is found even then.
  EXPECT_EQ(stub_.starts().size(), 2u);
  ASSERT_FALSE(o.records.empty());
  // The summary is the last record but one, since the removal of the folder is logged after it.
  EXPECT_EQ(o.records[o.records.size() - 2].message, "0 / 0 tests passed, 0 failed");
  EXPECT_THAT(leftovers(), IsEmpty());
}

TEST_F(LabRuns, FailuresEndTheRunAndRemoveTheFolder) {
  // Passes with the stub's default answers, so a failure in a row below comes from what that row
  // changes.
  const TestCase total{"// < invoke TEST.Total()", "// > amount: 100"};
  const struct {
    std::string_view name;
    // Left empty, these keep the stub's default answer for that step.
    std::string init, load;
    std::string lab;  // the stub unless given
    std::vector<TestCase> tests;
    std::string error;
    // How far the run got: 0 when the lab could not be started, 1 when init failed, 2 when the
    // load failed. The last row reaches 4, with init, load and two calls: the bad expectation is
    // reported after its own call has run, and the third test is never started.
    std::size_t starts;
  } cases[] = {
      {"init refused", "printf nope", "", "", {total}, "lab init failed: nope", 1},
      {"no compile line",
       "",
       "echo '>>  compile TEST'; echo 'logic could not be compiled: bad'",
       "",
       {total},
       "compiler error: >>  compile TEST\nlogic could not be compiled: bad\n",
       2},
      // A line that merely holds the compile line is no compile line.
      {"compile line of another logic",
       "",
       "echo '>>  compile TEST from manifest(0x0a)'; echo \"logic 'TESTS' [0x0a] compiled with 1 FUEL\"",
       "",
       {total},
       "compiler error: >>  compile TEST from manifest(0x0a)\nlogic 'TESTS' [0x0a] compiled with 1 FUEL\n",
       2},
      // An output that stops before the lab's answer says so, with the
      // lab's last line of standard error, rather than quote what came.
      {"init output closed",
       "exec >&-; printf 'cannot print\\n  write error: bad descriptor \\n\\n' >&2",
       "",
       "",
       {total},
       "the lab's output ended early: write error: bad descriptor",
       1},
      {"init output cut short", "printf 'successfully init'", "", "", {total}, "the lab's output ended early", 1},
      {"load output cut short",
       "",
       "echo '>>  register TestUser'; echo 'user TestUser registered'",
       "",
       {total},
       "the lab's output ended early",
       2},
      {"load output cut within the compile line",
       "",
       "echo '>>  register TestUser'; printf '>>  compile TEST from manifest(0x0e'; echo 'broken pipe' >&2",
       "",
       {total},
       "the lab's output ended early: broken pipe",
       2},
      {"load output closed",
       "",
       "exec >&-; echo 'no output' >&2",
       "",
       {total},
       "the lab's output ended early: no output",
       2},
      {"missing lab",
       "",
       "",
       "./missing-lab",
       {total},
       "cannot start lab program './missing-lab': No such file or directory",
       0},
      {"missing lab on PATH",
       "",
       "",
       "mireltest-no-such-lab",
       {total},
       "cannot start lab program 'mireltest-no-such-lab': No such file or directory",
       0},
      // The lab's start and the load count only when the lab exits with 0.
      {"init ends with a status",
       "echo 'successfully initialized Vornel'; printf 'locked\\nthe lab is locked \\n\\n' >&2; exit 3",
       "",
       "",
       {total},
       "the lab ended with status 3: the lab is locked",
       1},
      {"load ended by a signal",
       "",
       "echo \"logic 'TEST' [0x0a] compiled with 42 FUEL\"; kill -SEGV $$",
       "",
       {total},
       "the lab ended with signal 11",
       2},
      {"expectation without a name",
       "",
       "",
       "",
       {total, {"// < invoke TEST.Total()", "// > amount"}, total},
       "last name 'amount:' has no expected value",
       4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops the commands of the row before, which would otherwise carry over into this one.
    stub_ = StubLab{};
    if (!c.init.empty()) stub_.init = c.init;
    if (!c.load.empty()) stub_.load = c.load;
    // The stub numbers a start by counting the entries in this folder, so old ones would be added
    // to this row's count.
    fs::remove_all(dir_ / "records");
    // Written even when the row names another lab, so that starts() reads a fresh, empty records
    // folder and can yield 0.
    const std::string stub = stub_command();
    const Outcome o = run(c.tests, c.lab.empty() ? stub : c.lab);
    ASSERT_FALSE(o.result.has_value());
    EXPECT_EQ(o.result.error().Message(), c.error);
    EXPECT_EQ(stub_.starts().size(), c.starts);
    // A run that ends in an error must not log a summary, which could be taken for a complete
    // result.
    for (const Record& r : o.records) EXPECT_THAT(r.message, ::testing::Not(::testing::HasSubstr("tests passed")));
    ASSERT_FALSE(o.records.empty());
    EXPECT_THAT(o.records.back().message, ::testing::StartsWith("Temporary folder removed: "));
    EXPECT_THAT(leftovers(), IsEmpty());
  }
}

TEST_F(LabRuns, TheFolderIsPrivateAndFresh) {
  // The init check fails on this output, which so shows whole in the error.
  stub_.init = "ls -a; stat -c '%a' .";
  const Outcome o = run({}, stub_command());
  ASSERT_FALSE(o.result.has_value());
  // Besides "." and ".." the folder holds just the logic file, and mode 700 gives access to the
  // owner alone.
  EXPECT_EQ(o.result.error().Message(), "lab init failed: .\n..\ntest.logic\n700\n");
}

TEST_F(LabRuns, OutputsAreReadByTheNamesTheRoutineDeclares) {
  // The text output s prints "total: 7", which looks like an output of its own. Split at the first
  // "total:", the number would be "7 total: 5", which is not unsigned; so s is "total: 7" and
  // total is 5.
  stub_.call =
      "line=$(head -n 1 test.logic)\n"
      "echo 'Execution Complete! [5 FUEL]'\n"
      "case \"$line\" in *Swap*) echo 'Execution Outputs ||| s: total: 7 total: 5 ' ;;"
      " *) echo 'Execution Outputs ||| amount: 1 ' ;; esac";
  // The first two tests pass, as the order of names in an expectation does not count, and so does
  // the one with a blank after Swap. The other four fail: two on a differing value, one on a name
  // Swap does not have, one on a routine missing from the outputs map.
  const Outcome o = run(
      {
          {"// < invoke TEST.Swap()", "// > s: total: 7 total: 5"},
          {"// < invoke TEST.Swap()", "// > total: 5 s: total: 7"},
          {"// < invoke TEST.Swap()", "// > s: total: 5 total: 7"},
          {"// < invoke TEST.Swap()", "// > s: total: 7 total: 5 extra: 1"},
          {"// < invoke TEST.Swap()", "// > extra: 1"},
          // The blank after the routine's name does not count, as in the lab.
          {"// < invoke TEST.Swap ()", "// > s: total: 7 total: 5"},
          // A routine the manifest does not know prints nothing it can read.
          {"// < invoke TEST.Other()", "// > amount: 1"},
      },
      stub_command(), {}, {{"Swap", {{"s", PrintedAs::Text}, {"total", PrintedAs::Unsigned}}}});
  ASSERT_TRUE(o.result.has_value()) << o.result.error().Message();
  EXPECT_EQ(*o.result, 3u);
  const std::string printed = " => s: total: 7 total: 5";
  // A superset match skips the DEBUG records and ignores order, so this checks that the messages
  // are there, not their sequence.
  EXPECT_THAT(lines(o.records),
              ::testing::IsSupersetOf(std::vector<std::string>{
                  "INFO Test passed: invoke TEST.Swap()" + printed,
                  "ERROR Test failed: invoke TEST.Swap()" + printed +
                      "\nname s: has value total: 7 in output, total: 5 expected",
                  "ERROR Test failed: invoke TEST.Swap()" + printed +
                      "\nname total: has value 5 in output, 5 extra: 1 expected",
                  "ERROR Test failed: invoke TEST.Swap()" + printed + "\nname extra: is not an output of Swap",
                  "INFO Test passed: invoke TEST.Swap ()" + printed,
                  "ERROR Error parsing output in test `invoke TEST.Other()`: amount: 1, Other declares no outputs\n"
                  "expected => amount: 1",
                  "INFO 3 / 7 tests passed, 4 failed",
              }));
}

TEST_F(LabRuns, ALabThatHangsOrFloodsIsStoppedAndTheTestFails) {
  using namespace std::chrono_literals;
  // The 4096 bytes reappear as "4 KiB" and the 5s as "5 s" in the messages expected below.
  const LabLimits small{.time = 5s, .output_bytes = 4096};
  // A hanging or flooding call leaves the pid of a child that would
  // outlive the lab.
  stub_.call =
      "line=$(head -n 1 test.logic)\n"
      "case \"$line\" in *Fine*) ;; *) sleep 60 >/dev/null 2>&1 & echo $! >> ../pids ;; esac\n"
      "case \"$line\" in *Hang*) echo 'Execution Complete! [5 FUEL]'; sleep 60 ;;"
      " *Flood*) yes 'Execution Complete! [5 FUEL]' ;;"
      " *) echo 'Execution Complete! [5 FUEL]' ;; esac";
  // A lab that is killed never gets to the end of its script, so a child started after the answer
  // would not exist.
  stub_.child = LeftChild::BeforeAnswer;
  // After the lab hung once, the module's later tests are not run; a call
  // that is no call still says so.
  const Outcome o = run({{"// < invoke TEST.Flood!()", "// >"},
                         {"// < invoke TEST.Fine()", "// >"},
                         {"// < invoke TEST.Hang()", "// >"},
                         {"// < invoke TEST.Fine()", "// >"},
                         {"// < get logics.TEST", "// >"}},
                        stub_command(), small);
  ASSERT_TRUE(o.result.has_value()) << o.result.error().Message();
  // The Fine after the flood passes, while the same call after the hang is not run: too much
  // output costs one test, a timeout also costs the later ones.
  EXPECT_EQ(*o.result, 1u);
  EXPECT_THAT(
      lines(o.records),
      ::testing::IsSupersetOf(std::vector<std::string>{
          "ERROR Test failed: invoke TEST.Flood!() => the lab printed more than 4 KiB\nexpected => (empty)",
          "INFO Test passed: invoke TEST.Fine()",
          "ERROR Test failed: invoke TEST.Hang() => the lab did not finish within 5 s\nexpected => (empty)",
          "ERROR Test failed: invoke TEST.Fine() => not run: the lab did not finish an earlier test within 5 s\n"
          "expected => (empty)",
          "ERROR Invalid function call, not matching the pattern <invoke|deploy> TEST.<function>(): "
          "get logics.TEST",
          "INFO 1 / 5 tests passed, 4 failed"}));
  // Init, load, Flood!, the first Fine and Hang. The second Fine and the line that is no call
  // start nothing.
  EXPECT_EQ(stub_.starts().size(), 5u);
  // The stub writes ../pids from the lab's folder, which lies directly in "tmp". It is the test's
  // own file, and the lab's folder itself is gone.
  EXPECT_THAT(leftovers(), ::testing::ElementsAre("pids"));
  std::ifstream pids(dir_ / "tmp" / "pids");
  std::size_t children = 0;
  for (pid_t pid; pids >> pid; ++children) {
    // Killed with the lab's process group.
    EXPECT_TRUE(support::testing::ProcessGone(pid)) << "a lab's child still runs";
  }
  // One child each from Flood! and Hang. The count guards the loop above, which would check
  // nothing if the file were empty.
  EXPECT_EQ(children, 2u);
  // Those of the runs that ended well, too.
  expect_children_gone(5);

  // The lab's own start and the manifest's load get the same limits, and
  // without them the module cannot be tested.
  fs::remove(dir_ / "tmp" / "pids");
  stub_ = StubLab{};
  stub_.init = "sleep 60";
  const Outcome init = run({{"// < invoke TEST.Fine()", "// >"}}, stub_command(), small);
  ASSERT_FALSE(init.result.has_value());
  // A timeout during init is an error of the whole run, whereas one during a call is a failed
  // test.
  EXPECT_EQ(init.result.error().Message(), "the lab did not finish within 5 s");
  EXPECT_THAT(leftovers(), IsEmpty());
}

TEST_F(LabRuns, ACallCountsOnlyWhenTheLabEndsWell) {
  // Each call prints a completion first, as if it had run.
  stub_.call =
      "line=$(head -n 1 test.logic)\n"
      "echo 'Execution Complete! [5 FUEL]'\n"
      "case \"$line\" in *Status*) printf 'first\\nsaving failed: disk full  \\n\\n' >&2; exit 2 ;;"
      " *Quiet*) exit 1 ;;"
      " *Garbled*) printf 'half\\rdone \\033[31mred\\n' >&2; exit 3 ;;"
      " *Crash*) kill -SEGV $$ ;;"
      " *Held*) sleep 60 & echo $! > ../holder ;; esac";
  // Several of these calls exit or crash partway through the script, before a child left after the
  // answer could be started.
  stub_.child = LeftChild::BeforeAnswer;
  // A lab that exits but leaves its output held is let go long before the
  // time limit.
  using namespace std::chrono_literals;
  // Held leaves a sleep of 60 seconds that inherits the lab's output. The limit is as long, so a
  // runner that waited for the output to close would report a timeout instead of the message
  // expected below.
  const Outcome o = run({{"// < invoke TEST.Status()", "// >"},
                         {"// < invoke TEST.Quiet()", "// > r: 1"},
                         {"// < invoke TEST.Garbled()", "// >"},
                         {"// < invoke TEST.Crash()", "// >"},
                         {"// < invoke TEST.Held()", "// >"},
                         {"// < invoke TEST.Fine()", "// >"}},
                        stub_command(), LabLimits{.time = 60s});
  ASSERT_TRUE(o.result.has_value()) << o.result.error().Message();
  EXPECT_EQ(*o.result, 1u);
  // The reason quoted is the last line of standard error that is not blank, trimmed:
  // "first\nsaving failed: disk full  \n\n" gives "saving failed: disk full". With nothing on
  // standard error, as for Quiet, the message ends at the status.
  EXPECT_THAT(lines(o.records),
              ::testing::IsSupersetOf(std::vector<std::string>{
                  "ERROR Test failed: invoke TEST.Status() => the lab ended with status 2: saving failed: disk full\n"
                  "expected => (empty)",
                  "ERROR Test failed: invoke TEST.Quiet() => the lab ended with status 1\nexpected => r: 1",
                  // Its last line of standard error, as written it would
                  // wipe and colour the record.
                  "ERROR Test failed: invoke TEST.Garbled() => the lab ended with status 3: half\\rdone "
                  "\\x1b[31mred\nexpected => (empty)",
                  "ERROR Test failed: invoke TEST.Crash() => the lab ended with signal 11\nexpected => (empty)",
                  "ERROR Test failed: invoke TEST.Held() => the lab exited but a process it started still holds "
                  "its output\nexpected => (empty)",
                  "INFO Test passed: invoke TEST.Fine()", "INFO 1 / 6 tests passed, 5 failed"}));
  pid_t holder = 0;
  std::ifstream(dir_ / "tmp" / "holder") >> holder;
  // Stays 0 when the stub wrote no pid, and the check below would then say nothing about the
  // process meant.
  ASSERT_GT(holder, 0);
  EXPECT_TRUE(support::testing::ProcessGone(holder)) << "the process holding the lab's output still runs";
  EXPECT_THAT(leftovers(), ::testing::ElementsAre("holder"));
  // Init, load and six calls. Unlike a timeout, a held output does not keep the next test, Fine,
  // from running.
  expect_children_gone(8);
}

TEST_F(LabRuns, AStopEndsTheRunAndRemovesTheFolder) {
  // The runner is given the read end as stop_fd, and the thread writes one byte to the other end
  // to ask for the stop.
  int stop[2];
  ASSERT_EQ(::pipe(stop), 0);
  // The marker file tells the thread that a call is under way; the sleep keeps that call running
  // until the stop arrives.
  stub_.call = "touch ../calling; sleep 60";
  stub_.child = LeftChild::BeforeAnswer;
  // The stop comes while a call runs.
  std::thread stopper([&] {
    // Waits at most 1000 times 10 ms, about 10 s. The byte is written even if the marker never
    // shows up, so the run is still told to stop.
    for (int i = 0; i < 1000 && !fs::exists(dir_ / "tmp" / "calling"); ++i) ::usleep(10000);
    EXPECT_EQ(::write(stop[1], "x", 1), 1);
  });
  const Outcome o = run({{"// < invoke TEST.Fine()", "// >"}, {"// < invoke TEST.Never()", "// >"}}, stub_command(),
                        LabLimits{.stop_fd = stop[0]});
  // Joined before the pipe is closed, so the write cannot hit a closed descriptor, and before the
  // first ASSERT, whose early return would destroy a thread that is still joinable and end the
  // program.
  stopper.join();
  ::close(stop[0]);
  ::close(stop[1]);
  ASSERT_FALSE(o.result.has_value());
  EXPECT_EQ(o.result.error().Message(), "stopped by a signal");
  // Init, load and the interrupted Fine; the second test never starts.
  EXPECT_EQ(stub_.starts().size(), 3u);
  EXPECT_THAT(leftovers(), ::testing::ElementsAre("calling"));
  expect_children_gone(3);
}

// The real lab program, given a manifest written by hand: a deployer that
// saves 100 and an invokable that returns it.
constexpr std::string_view kTally = R"(syntax: 0.1.0
engine:
  kind: VOLM
elements:
  - ptr: 0
    kind: state
    data:
      kind: persistent
      fields:
        - slot: 0
          label: total
          type: u64
  - ptr: 1
    kind: constant
    data:
      type: u64
      value: "0x0364"
  - ptr: 2
    deps: [0, 1]
    kind: routine
    data:
      name: Setup!
      kind: deployer
      executes:
        asm:
          - LDPTR1 $1 0x01
          - CONST $0 $1
          - PSAVE $0 &0
          - TERM
  - ptr: 3
    deps: [0]
    kind: routine
    data:
      name: Total
      kind: invokable
      returns:
        - slot: 0
          label: amount
          type: u64
      executes:
        asm:
          - PLOAD $0 &0
          - YIELD $0 &0
          - TERM
)";

TEST_F(LabRuns, RealLab) {
  // The lab's own conversion gives the manifest's ZUNA form.
  std::ofstream(dir_ / "tally.yaml") << kTally;
  std::ofstream(dir_ / "convert.logic") << "convert manifest(\"tally.yaml\") as ZUNA\n";
  // Sets up a lab in the scratch folder itself, apart from the ones the runner makes under "tmp",
  // just to convert the manifest.
  ASSERT_TRUE(support::RunProcess({VORNEL_BIN, "init", "-e", "D"}, dir_.string()).has_value());
  const auto converted = support::RunProcess({VORNEL_BIN, "run", "convert.logic", "-e", "D", "-s"}, dir_.string());
  ASSERT_TRUE(converted.has_value());
  ASSERT_THAT(converted->out, MatchesRegex("0x[0-9a-f]+\n"));
  // Cuts the leading "0x" and the final line break: for "0x0e4f\n", 7 characters long, it takes 4
  // from position 2, "0e4f". The match above makes sure that both are there.
  const auto manifest = support::HexDecode(converted->out.substr(2, converted->out.size() - 3));
  ASSERT_TRUE(manifest.has_value());

  const struct {
    std::string_view expected;
    std::vector<std::string> messages;
  } cases[] = {
      {"// > amount: 100",
       {"Test passed: deploy TEST.Setup!()", "Test passed: invoke TEST.Total() => amount: 100",
        "2 / 2 tests passed, 0 failed"}},
      {"// > amount: 99",
       {"Test passed: deploy TEST.Setup!()",
        "Test failed: invoke TEST.Total() => amount: 100\nname amount: has value 100 in output, 99 expected",
        "1 / 2 tests passed, 1 failed"}},
  };
  // Leaves out the DEBUG records, so that the messages can be compared as a complete list.
  support::logging::SetFilter(support::logging::ParseFilter("info"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    ::testing::internal::CaptureStderr();
    // Total returns the 100 that Setup! saved in an earlier start, so this also shows that state
    // lasts from one call to the next. The two cases run separately, and Setup! is deployed anew
    // in both.
    const auto result = run_lab_tests(
        LabModule{*manifest, {{"Setup!", {}}, {"Total", {{"amount", PrintedAs::Unsigned}}}}},
        {{"// < deploy TEST.Setup!()", "// >"}, {"// < invoke TEST.Total()", std::string(c.expected)}}, VORNEL_BIN);
    const auto records = records_of(::testing::internal::GetCapturedStderr());
    ASSERT_TRUE(result.has_value()) << result.error().Message();
    // Takes the summary off the message count, and one more for the failing test: 3 - 1 - 0 = 2 in
    // the first case, 3 - 1 - 1 = 1 in the second.
    EXPECT_EQ(*result, c.messages.size() - 1 - (c.expected == "// > amount: 99"));
    std::vector<std::string> messages;
    for (const Record& r : records) messages.push_back(r.message);
    EXPECT_EQ(messages, c.messages);
    EXPECT_THAT(leftovers(), IsEmpty());
  }
}

}  // namespace
}  // namespace mirel::labtest
