// The built mirel's labtest with a stub lab given as -l ./stub.sh: the lab
// gets the real manifest compiled from the sources, each start in its own
// temporary folder, and nothing of those folders stays behind.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <re2/re2.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "cmd/mirel/labtest/tests/log_records.h"
#include "cmd/mirel/labtest/tests/slips.h"
#include "cmd/mirel/labtest/tests/stub_lab.h"
#include "cmd/mirel/tests/scratch.h"
#include "common/unicode/unicode.h"
#include "support/tests/run_program.h"

namespace mirel {
namespace {

namespace fs = std::filesystem;
using labtest::after_blank;
using labtest::StubLab;
using labtest::unblanked;
using support::testing::Ran;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;

// The manifest's ZUNA bytes begin with the envelope: syntax "0.1.0", engine
// "VOLM".
constexpr const char* kManifestPrefix = "0e4f065ede01302e312e302f064e564f4c4d0f";

// A project folder "project" beside the stub lab, and "tmp" as TMPDIR.
// A module whose deployer stores 100 and whose second test expects
// `expected` of it.
std::string tally(const std::string& expected) {
  return "mirel Tally\n"
         "state persistent:\n"
         "    total U64\n"
         "// < deploy TEST.Setup!()\n"
         "// >\n"
         "endpoint deployer Setup!():\n"
         "    mutate 100 -> Tally.State.total\n"
         "// < invoke TEST.Total()\n"
         "// > amount: " +
         expected +
         "\n"
         "endpoint invokable Total() -> (amount U64):\n"
         "    observe t <- Tally.State.total:\n"
         "        yield amount t\n";
}

class LabtestProgram : public ScratchFolder {
 protected:
  void SetUp() override {
    ScratchFolder::SetUp();
    mkdir("project");
    mkdir("tmp");
  }

  // An executable script `name` in the scratch folder that runs the real
  // lab with its arguments as `lab`, between the shell lines before and
  // after; "../<name>" from the project folder.
  std::string real_lab_script(const std::string& name, const std::string& before, const std::string& lab,
                              const std::string& after) {
    write(name, "#!/bin/sh\n" + before + "\n'" + std::string(VORNEL_BIN) + "' \"$@\"" + lab + "\n" + after + "\n");
    EXPECT_EQ(::chmod(path(name).c_str(), 0755), 0);
    return "../" + name;
  }

  // The pids of the children that scripts noted in "children"; each must
  // be gone.
  std::size_t children_gone() {
    std::ifstream pids(path("children"));
    std::size_t n = 0;
    for (pid_t pid; pids >> pid; ++n) {
      EXPECT_TRUE(support::testing::ProcessGoneElseKill(pid)) << "a child of a lab run still runs";
    }
    fs::remove(path("children"));
    return n;
  }

  // The log records of `mirel labtest args...` run in the project folder,
  // as "LEVEL target message"; the status must be the one given.
  std::vector<std::string> labtest(const std::vector<std::string>& args, int status) {
    std::vector<std::string> argv{"labtest"};
    argv.insert(argv.end(), args.begin(), args.end());
    const Ran ran = support::testing::RunProgram(MIREL_BIN, argv, path("project"),
                                                 {.env = {{"LOG_FILTER", "info"}, {"TMPDIR", path("tmp")}}});
    EXPECT_EQ(ran.status, status);
    EXPECT_EQ(ran.out, "");
    std::vector<std::string> out;
    for (const auto& r : labtest::records_of(ran.err)) out.push_back(r.level + " " + r.target + " " + r.message);
    EXPECT_TRUE(fs::is_empty(path("tmp"))) << "a temporary folder was left behind";
    return out;
  }

  StubLab stub_;
};

TEST_F(LabtestProgram, TheStubLabSeesTheRealManifestAndEachCall) {
  stub_.write(path("project"));
  write("project/shop.mirel",
        "mirel Shop\n"
        "\n"
        "endpoint invokable Ping():\n"
        "    pass\n"
        "\n"
        "// < invoke TEST.Pay$(amount: 5)\n"
        "// >\n"
        "// < invoke TEST.Set!(v: g(2))\n"
        "// >\n"
        "// < get logics.TEST\n"
        "// >\n");
  EXPECT_THAT(
      labtest({"-l", "./stub.sh"}, 1),
      ElementsAre("INFO mirel Testing module: Shop", "INFO mirel::testing Test passed: invoke TEST.Pay$(amount: 5)",
                  "INFO mirel::testing Test passed: invoke TEST.Set!(v: g(2))",
                  "ERROR mirel::testing Invalid function call, not matching the pattern "
                  "<invoke|deploy> TEST.<function>(): get logics.TEST",
                  "INFO mirel::testing 2 / 3 tests passed, 1 failed"));

  const auto starts = stub_.starts();
  ASSERT_EQ(starts.size(), 4u);
  const std::string folder = starts[0].folder;
  EXPECT_THAT(folder, MatchesRegex(fs::canonical(path("tmp")).string() + "/mireltest_[A-Za-z0-9]{6}"));
  for (const auto& s : starts) EXPECT_EQ(s.folder, folder);
  EXPECT_THAT(starts[0].args, ElementsAre("init"));
  EXPECT_EQ(starts[0].formula, starts[1].formula);  // written before init
  for (std::size_t i = 1; i < starts.size(); ++i) EXPECT_THAT(starts[i].args, ElementsAre("run", "test.logic"));

  // The load: four lines, the third the whole ZUNA manifest in hex.
  ASSERT_TRUE(starts[1].formula);
  const std::string& load = *starts[1].formula;
  std::string manifest;
  EXPECT_TRUE(RE2::FullMatch(load,
                             "register TestUser\nset designated.sender TestUser\n"
                             "compile TEST from manifest\\(0x([0-9a-f]*)\\)\nexit\n",
                             &manifest))
      << load;
  EXPECT_TRUE(manifest.starts_with(kManifestPrefix)) << manifest;
  EXPECT_GT(manifest.size(), std::string(kManifestPrefix).size());

  // A name ending in $ saves the lab; the name of Set! runs to the first (.
  EXPECT_EQ(starts[2].formula, "invoke TEST.Pay$(amount: 5)\nexit\n");
  EXPECT_EQ(starts[3].formula, "invoke TEST.Set!(v: g(2))\nexit\n");
}

TEST_F(LabtestProgram, FailuresEndOneModuleAndTheNextIsTested) {
  StubLab silent;  // loads nothing: its whole output is the compiler error
  silent.load = "echo '>>  compile TEST from manifest(0x0e)'; echo 'no such engine'";
  silent.write(root_, "silent.sh");
  StubLab nope;
  nope.init = "printf nope";
  nope.write(root_, "nope.sh");
  write("project/a.mirel", "mirel Alpha\nendpoint invokable A():\n    pass\n// < invoke TEST.A()\n// >\n");
  write("project/b.mirel", "mirel Beta\nendpoint invokable B():\n    pass\n");

  const struct {
    std::string lab, error;
  } cases[] = {
      {"../silent.sh", "Error running tests: compiler error: >>  compile TEST from manifest(0x0e)\nno such engine\n"},
      {"../nope.sh", "Error running tests: lab init failed: nope"},
      {"./missing-lab", "Error running tests: cannot start lab program './missing-lab': No such file or directory"},
      // The real lab, its output cut short after one line or closed.
      {real_lab_script("cut.sh", "", " | head -n 1", ""), "Error running tests: the lab's output ended early"},
      {real_lab_script("closed.sh", "", " >&-", "echo 'the output is gone' >&2"),
       "Error running tests: the lab's output ended early: the output is gone"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lab);
    EXPECT_THAT(labtest({"-l", c.lab}, 1), ElementsAre("INFO mirel Testing module: Alpha", "ERROR mirel " + c.error,
                                                       "INFO mirel Testing module: Beta", "ERROR mirel " + c.error));
  }
}

TEST_F(LabtestProgram, CountsThatDifferStartNoLab) {
  stub_.write(root_);
  write("project/a.mirel",
        "mirel Alpha\nendpoint invokable A():\n    pass\n"
        "// < invoke TEST.A()\n// < invoke TEST.A()\n// >\n");
  write("project/b.mirel", "mirel Alpha\n// < invoke TEST.A()\n// >\n");
  write("project/c.mirel", "mirel Beta\nendpoint invokable B():\n    pass\n");
  EXPECT_THAT(labtest({"-l", "../stub.sh"}, 1),
              ElementsAre("INFO mirel Testing module: Alpha",
                          "ERROR mirel Number of test invocations (<) 3 doesn't match the number of expected "
                          "outpust (>) 2\na.mirel:4: // < invoke TEST.A() has no // >"));
  EXPECT_THAT(stub_.starts(), IsEmpty());

  // Without test comments the manifest is still loaded.
  EXPECT_THAT(labtest({"Beta", "-l", "../stub.sh"}, 0),
              ElementsAre("INFO mirel Testing module: Beta", "INFO mirel::testing 0 / 0 tests passed, 0 failed"));
  EXPECT_EQ(stub_.starts().size(), 2u);
}

// A module whose files end their lines in different ways is one module to
// labtest, as to the compiler: found once, under its name, with all of its
// files. The second file ends its lines with line feeds.
TEST_F(LabtestProgram, EveryKindOfLineEndInTheRealLab) {
  const auto lines = [](const std::vector<std::string_view>& rows, std::string_view end) {
    std::string text;
    for (const std::string_view row : rows) text.append(row).append(end);
    return text;
  };
  const struct {
    std::string_view name;
    std::vector<std::string_view> first, second;
  } layouts[] = {
      {"the whole module in the first file",
       {"mirel Cr", "endpoint invokable One() -> (r U64):", "    yield r 1", "// < invoke TEST.One()", "// > r: 1"},
       {"mirel Cr", "// < invoke TEST.One()", "// > r: 1"}},
      {"its routines over both files",
       {"mirel Cr", "endpoint invokable One() -> (r U64):", "    yield r (r)<- one()", "// < invoke TEST.One()",
        "// > r: 1"},
       {"mirel Cr", "func one() -> (r U64):", "    yield r 1", "// < invoke TEST.One()", "// > r: 1"}},
      {"a comment line before the first file's header",
       {"// Cr's helpers", "mirel Cr", "func one() -> (r U64):", "    yield r 1", "// < invoke TEST.One()",
        "// > r: 1"},
       {"mirel Cr", "endpoint invokable One() -> (r U64):", "    yield r (r)<- one()", "// < invoke TEST.One()",
        "// > r: 1"}},
  };
  for (const std::string_view end : {"\r", "\r\n"}) {
    for (const auto& layout : layouts) {
      SCOPED_TRACE(std::string(layout.name) + (end == "\r" ? " / CR" : " / CR LF"));
      for (const auto& e : fs::directory_iterator(path("project"))) fs::remove_all(e.path());
      write("project/a.mirel", lines(layout.first, end));
      write("project/b.mirel", lines(layout.second, "\n"));
      EXPECT_THAT(
          labtest({"-l", VORNEL_BIN}, 0),
          ElementsAre("INFO mirel Testing module: Cr", "INFO mirel::testing Test passed: invoke TEST.One() => r: 1",
                      "INFO mirel::testing Test passed: invoke TEST.One() => r: 1",
                      "INFO mirel::testing 2 / 2 tests passed, 0 failed"));
      // The compiler takes the same two files.
      EXPECT_EQ(support::testing::RunProgram(MIREL_BIN, {"vusk", "init", "Cr"}, path("project")).status, 0);
      const Ran compiled = support::testing::RunProgram(MIREL_BIN, {"compile"}, path("project"));
      EXPECT_EQ(compiled.status, 0) << compiled.err;
    }
  }
}

TEST_F(LabtestProgram, TallyInTheRealLab) {
  const struct {
    std::string expected;
    std::vector<std::string> log;
    int status;
  } cases[] = {
      {"100",
       {"INFO mirel Testing module: Tally", "INFO mirel::testing Test passed: deploy TEST.Setup!()",
        "INFO mirel::testing Test passed: invoke TEST.Total() => amount: 100",
        "INFO mirel::testing 2 / 2 tests passed, 0 failed"},
       0},
      {"99",
       {"INFO mirel Testing module: Tally", "INFO mirel::testing Test passed: deploy TEST.Setup!()",
        "ERROR mirel::testing Test failed: invoke TEST.Total() => amount: 100\n"
        "name amount: has value 100 in output, 99 expected",
        "INFO mirel::testing 1 / 2 tests passed, 1 failed"},
       1},
  };
  // The lab itself, and a script around it that leaves a child, holding
  // none of its output, before or after the lab answers: no such child
  // outlives labtest, which passes or fails the same.
  const std::string leave = "sleep 4003 >/dev/null 2>&1 & echo $! >> '" + path("children") + "'";
  const std::string labs[] = {VORNEL_BIN, real_lab_script("before.sh", leave, "", ""),
                              real_lab_script("after.sh", "", "", leave)};
  for (const auto& c : cases) {
    for (const std::string& lab : labs) {
      SCOPED_TRACE(c.expected + " " + lab);
      write("project/tally.mirel", tally(c.expected));
      EXPECT_EQ(labtest({"-l", lab}, c.status), c.log);
      // init, the load and two tests.
      EXPECT_EQ(children_gone(), lab == VORNEL_BIN ? 0u : 4u);
    }
  }
}

// A test whose call writes the state and then fails leaves nothing for the
// tests after it, although its name ends in "!".
TEST_F(LabtestProgram, AFailedCallLeavesNothingForTheNextTest) {
  write("project/keep.mirel",
        "mirel Keep\n"
        "state persistent:\n"
        "    n U64\n"
        "    m Map[String]U64\n"
        "// < deploy TEST.Init!()\n"
        "// >\n"
        "endpoint deployer Init!():\n"
        "    mutate 100 -> Keep.State.n\n"
        "endpoint invokable Get() -> (n U64, a U64):\n"
        "    observe v, m <- Keep.State.n, Keep.State.m:\n"
        "        yield n v\n"
        "        yield a m[\"a\"]\n"
        "// < invoke TEST.WriteThenThrow!()\n"
        "// > !string::after the write\n"
        "// < invoke TEST.Get()\n"
        "// > n: 100 a: 0\n"
        "endpoint invokable WriteThenThrow!():\n"
        "    mutate 1 -> Keep.State.n\n"
        "    throw \"after the write\"\n"
        "// < invoke TEST.MapThenThrow!()\n"
        "// > !string::after the map\n"
        "// < invoke TEST.Get()\n"
        "// > n: 100 a: 0\n"
        "endpoint invokable MapThenThrow!():\n"
        "    mutate m <- Keep.State.m:\n"
        "        m[\"a\"] = 7\n"
        "    throw \"after the map\"\n");
  EXPECT_THAT(labtest({"-l", VORNEL_BIN}, 0),
              ElementsAre("INFO mirel Testing module: Keep", "INFO mirel::testing Test passed: deploy TEST.Init!()",
                          "INFO mirel::testing Test passed: invoke TEST.WriteThenThrow!() => !string::after the write",
                          "INFO mirel::testing Test passed: invoke TEST.Get() => a: 0 n: 100",
                          "INFO mirel::testing Test passed: invoke TEST.MapThenThrow!() => !string::after the map",
                          "INFO mirel::testing Test passed: invoke TEST.Get() => a: 0 n: 100",
                          "INFO mirel::testing 5 / 5 tests passed, 0 failed"));
}

// In the real lab: a call whose arguments hold "(" still saves its state,
// a text output holding "total: 7" is one value, and a mismatch in a map, a
// class value or a text with "word:" names its output.
TEST_F(LabtestProgram, DeclaredOutputsAndTheExitRuleInTheRealLab) {
  const std::string store =
      "mirel Store\n"
      "state persistent:\n"
      "    h U256\n"
      "endpoint deployer Setup!():\n"
      "    pass\n"
      "endpoint invokable PutOne!(h U256):\n"
      "    mutate h -> Store.State.h\n"
      "endpoint invokable GetOne() -> (h U256):\n"
      "    observe v <- Store.State.h:\n"
      "        yield h v\n"
      "endpoint invokable Swap() -> (s String, total U64):\n"
      "    yield s \"total: 7\"\n"
      "    yield total 5\n"
      "class Point:\n"
      "    field x U64\n"
      "    field y U64\n"
      "endpoint invokable Four() -> (a U64, m Map[String]U64, p Point, s String):\n"
      "    var mm Map[String]U64\n"
      "    mm[\"n\"] = 1\n"
      "    yield a 1\n"
      "    yield m mm\n"
      "    yield p Point{x: 1, y: 2}\n"
      "    yield s \"word: here\"\n"
      "// < deploy TEST.Setup!()\n"
      "// >\n"
      "// < invoke TEST.PutOne!(h: big(0x3a98))\n"
      "// >\n"
      "// < invoke TEST.GetOne()\n"
      "// > h: big(0x3a98)\n"
      "// < invoke TEST.Swap()\n"
      "// > s: total: 7 total: 5\n"
      "// < invoke TEST.Swap()\n"
      "// > total: 5 s: total: 7\n"
      "// < invoke TEST.Four()\n"
      "// > s: word: here p: map[x:1 y:2] m: map[n:1] a: 1\n";
  write("project/store.mirel", store);
  EXPECT_THAT(labtest({"-l", VORNEL_BIN}, 0), ::testing::Contains("INFO mirel::testing 6 / 6 tests passed, 0 failed"));

  write("project/store.mirel", store +
                                   "// < invoke TEST.Swap()\n// > s: total: 5 total: 7\n"
                                   "// < invoke TEST.Four()\n// > s: word: here p: map[x:1 y:2] m: map[n:2] a: 1\n"
                                   "// < invoke TEST.Four()\n// > a: 1 m: map[n:1] p: map[x:1 y:3] s: word: here\n"
                                   "// < invoke TEST.Four()\n// > a: 1 m: map[n:1] p: map[x:1 y:2] s: word: there\n");
  const auto log = labtest({"-l", VORNEL_BIN}, 1);
  EXPECT_THAT(log, ::testing::Contains("ERROR mirel::testing Test failed: invoke TEST.Swap() => "
                                       "s: total: 7 total: 5\nname s: has value total: 7 in output, total: 5 "
                                       "expected"));
  const std::string four =
      "ERROR mirel::testing Test failed: invoke TEST.Four() => "
      "a: 1 m: map[n:1] p: map[x:1 y:2] s: word: here\n";
  EXPECT_THAT(log, ::testing::IsSupersetOf(std::vector<std::string>{
                       four + "name m: has value map[n:1] in output, map[n:2] expected",
                       four + "name p: has value map[x:1 y:2] in output, map[x:1 y:3] expected",
                       four + "name s: has value word: here in output, word: there expected",
                       "INFO mirel::testing 6 / 10 tests passed, 4 failed"}));
}

// Arguments and expectations are written as the lab prints values, and
// every printed form reads back: a zero U256 (big()), big-integer and bytes
// map keys, the zero address as a key, an empty text.
TEST_F(LabtestProgram, EveryPrintedFormReadsBackInTheRealLab) {
  const std::string zero = "0x" + std::string(64, '0');
  const std::string forms =
      "mirel Forms\n"
      "endpoint invokable Keys(wide Map[U256]U64, raw Map[Bytes]U64, zero U256) -> "
      "(b U64, r U64, n U64, z U256, who Map[Address]U64, e String, t String):\n"
      "    var w Map[Address]U64\n"
      "    var a Address\n"
      "    w[a] = 5\n"
      "    yield b wide[255]\n"
      "    yield r raw[Bytes(U64(1))]\n"
      "    yield n len(raw)\n"
      "    yield z zero\n"
      "    yield who w\n"
      "    yield e \"\"\n"
      "    yield t \"a\"\n"
      "// < invoke TEST.Keys(wide: {big(255): 7, big(0x010000000000000000): 1}, raw: {0x01: 7, 0x0102: 8}, "
      "zero: big())\n"
      "// > b: 7 r: 7 n: 2 z: big() who: map[" +
      zero + ":5] e: t: a\n";
  write("project/forms.mirel", forms);
  EXPECT_THAT(labtest({"-l", VORNEL_BIN}, 0), ::testing::Contains("INFO mirel::testing 1 / 1 tests passed, 0 failed"));

  // A mismatch beside the empty text names the output that differs.
  std::string other = forms;
  other.replace(other.rfind("t: a"), 4, "t: b");
  write("project/forms.mirel", other);
  EXPECT_THAT(labtest({"-l", VORNEL_BIN}, 1),
              ::testing::Contains(::testing::EndsWith("\nname t: has value a in output, b expected")));
}

// A test passes only when every output is exactly the value expected: a
// text is read whole, over the lines it takes, blanks at its ends count,
// and a text holding another output's "name: " stays whole.
TEST_F(LabtestProgram, OnlyExactValuesPassInTheRealLab) {
  const std::string source =
      "mirel Exact\n"
      "state persistent:\n"
      "    note String\n"
      "endpoint deployer Setup!():\n"
      "    pass\n"
      "endpoint invokable Lines() -> (a String, b U64):\n"
      "    yield a \"x\ny\"\n"
      "    yield b 2\n"
      "endpoint invokable Keep!(t String) -> (t2 String):\n"
      "    mutate t -> Exact.State.note\n"
      "    yield t2 t\n"
      "endpoint invokable Blanks() -> (lead String, tail String, blank String, none String):\n"
      "    yield lead \" x\"\n"
      "    yield tail \"x \"\n"
      "    yield blank \" \"\n"
      "endpoint invokable Row() -> (a String, b U64):\n"
      "    yield a \"x b: 1\"\n"
      "    yield b 2\n"
      // A class of numbers prints no text; one with a String field may.
      "class Point:\n"
      "    field x U64\n"
      "class Tag:\n"
      "    field s String\n"
      "endpoint invokable Numbers() -> (a String, p Point):\n"
      "    yield a \"x p: 1\"\n"
      "    yield p Point{x: 1}\n"
      "endpoint invokable Texts() -> (a String, q Tag):\n"
      "    yield a \"x q: 1\"\n"
      "    yield q Tag{s: \"1\"}\n"
      "// < deploy TEST.Setup!()\n"
      "// >\n"
      "// < invoke TEST.Blanks()\n"
      "// > tail: x  lead:  x blank:   none:\n"
      "// < invoke TEST.Row()\n"
      "// > a: x b: 1 b: 2\n"
      "// < invoke TEST.Row()\n"
      "// > b: 2 a: x b: 1\n"
      "// < invoke TEST.Lines()\n"
      "// > a: x\n"
      "// < invoke TEST.Lines()\n"
      "// > a: x y b: 2\n"
      "// < invoke TEST.Keep!(t: 0x780a79)\n"
      "// > t2: x\n"
      "// < invoke TEST.Blanks()\n"
      "// > tail: x  lead: x blank:   none:\n"
      "// < invoke TEST.Blanks()\n"
      "// > lead:  x blank:   none: tail: x\n"
      "// < invoke TEST.Blanks()\n"
      "// > tail: x  lead:  x none: blank:\n"
      "// < invoke TEST.Row()\n"
      "// > a: x b: 2\n"
      "// < invoke TEST.Numbers()\n"
      "// > a: x p: 1 p: map[x:1]\n"
      "// < invoke TEST.Texts()\n"
      "// > a: x q: 1 q: map[s:1]\n";
  write("project/exact.mirel", source);
  const std::string line_feed =
      " holds a line feed (\"x\\ny\"), which a test comment cannot show on its one line: compare the value inside "
      "the logic and return a Bool, or return it as Bytes";
  const std::string lines = "ERROR mirel::testing Test failed: invoke TEST.Lines() => a: x\\ny b: 2\na:" + line_feed;
  const std::string blanks =
      "ERROR mirel::testing Test failed: invoke TEST.Blanks() => blank:   lead:  x none:  tail: x\n";
  const std::string at_end =
      "which the end of a test comment cannot show: write it before another output, or compare the value inside "
      "the logic and return a Bool, or return it as Bytes";
  EXPECT_THAT(
      labtest({"-l", VORNEL_BIN}, 1),
      ::testing::IsSupersetOf(std::vector<std::string>{
          "INFO mirel::testing Test passed: invoke TEST.Blanks() => blank:   lead:  x none:  tail: x",
          "INFO mirel::testing Test passed: invoke TEST.Row() => a: x b: 1 b: 2",
          lines,
          "ERROR mirel::testing Test failed: invoke TEST.Keep!(t: 0x780a79) => t2: x\\ny\nt2:" + line_feed,
          blanks + "name lead: has value \" x\" in output, \"x\" expected",
          blanks + "tail: ends in white space (\"x \"), " + at_end,
          blanks + "blank: ends in white space (\" \"), " + at_end,
          "ERROR mirel::testing Test failed: invoke TEST.Row() => a: x b: 1 b: 2\n"
          "name a: has value x b: 1 in output, x expected",
          "INFO mirel::testing Test passed: invoke TEST.Numbers() => a: x p: 1 p: map[x:1]",
          "ERROR mirel::testing Test failed: invoke TEST.Texts() => a: x q: 1 q: map[s:1]\nthe lab's outputs read "
          "in more than one way (a text value holds another output's name and colon), so a: and q: of Texts "
          "cannot be told apart: compare them inside the logic and return a Bool",
          "INFO mirel::testing 5 / 13 tests passed, 8 failed",
      }));
}

// A record as judged: one that passed, or one that failed and ends with
// the reason given.
void expect_judged(const std::string& record, const std::string& why) {
  if (why.empty()) {
    EXPECT_THAT(record, ::testing::StartsWith("INFO mirel::testing Test passed: "));
  } else {
    EXPECT_THAT(record, ::testing::StartsWith("ERROR mirel::testing Test failed: "));
    EXPECT_THAT(record, ::testing::EndsWith("\n" + why));
  }
}

// The lab prints every name as " name: ", so a "name:" that a value holds
// without the blank is no name where the expectation reads with its names
// written so; and nothing else passes for the lab's blank.
TEST_F(LabtestProgram, ANameStandsAsTheLabPrintsItInTheRealLab) {
  std::string source =
      "mirel Claims\n"
      "class Claim:\n"
      "    field amount U64\n"
      "    field status String\n"
      "endpoint invokable Reason() -> (reason String, status String):\n"
      "    yield reason \"pipe burst, status:urgent\"\n"
      "    yield status \"filed\"\n"
      "endpoint invokable Spaced() -> (reason String, status String):\n"
      "    yield reason \"pipe burst, status: urgent\"\n"
      "    yield status \"filed\"\n"
      "endpoint invokable Given(t String) -> (reason String, status String):\n"
      "    yield reason t\n"
      "    yield status \"filed\"\n"
      "endpoint invokable Filed() -> (claim Claim, status String):\n"
      "    yield claim Claim{amount: 120, status: \"filed\"}\n"
      "    yield status \"filed\"\n"
      "endpoint invokable Counts() -> (counts Map[String]U64, name String):\n"
      "    var m Map[String]U64\n"
      "    m[\"alice\"] = 3\n"
      "    m[\"name\"] = 2\n"
      "    yield counts m\n"
      "    yield name \"bob\"\n";
  const std::string reason = "name reason: has value \"pipe burst, status:urgent\" in output, ";
  const struct {
    std::string call, expectation, why;  // why: empty for a test that passes
  } cases[] = {
      {"Reason()", "reason: pipe burst, status:urgent status: filed", ""},
      {"Reason()", "Execution Outputs ||| reason: pipe burst, status:urgent status: filed", ""},
      {"Reason()", "status: filed reason: pipe burst, status:urgent", ""},
      {"Filed()", "claim: map[amount:120 status:filed] status: filed", ""},
      {"Filed()", "Execution Outputs ||| claim: map[amount:120 status:filed] status: filed", ""},
      {"Filed()", "status: filed claim: map[amount:120 status:filed]", ""},
      {"Counts()", "counts: map[alice:3 name:2] name: bob", ""},
      {"Counts()", "Execution Outputs ||| counts: map[alice:3 name:2] name: bob", ""},
      {"Counts()", "name: bob counts: map[alice:3 name:2]", ""},
      // Blanks at a value's ends, a blank too many or too few.
      {"Reason()", "reason:  pipe burst, status:urgent status: filed",
       reason + "\" pipe burst, status:urgent\" expected"},
      {"Reason()", "reason: pipe burst, status:urgent  status: filed",
       reason + "\"pipe burst, status:urgent \" expected"},
      {"Reason()", "reason: pipe  burst, status:urgent status: filed",
       reason + "\"pipe  burst, status:urgent\" expected"},
      {"Reason()", "reason: pipe burst,status:urgent status: filed", reason + "\"pipe burst,status:urgent\" expected"},
      {"Reason()", "reason: pipe burst, status:urgent status:filed", unblanked("status:", "filed")},
      {"Counts()", "counts: map[alice:3 name:2] name:bob", unblanked("name:", "bob")},
      // A tab, a carriage return or a no-break space for a blank (a
      // carriage return ends a comment line, so only the lab prints one).
      {"Reason()", "reason: pipe burst,\tstatus:urgent status: filed",
       reason + "\"pipe burst,\\tstatus:urgent\" expected"},
      {"Reason()", "reason: pipe burst,\u00a0status:urgent status: filed",
       reason + "\"pipe burst,\\u00a0status:urgent\" expected"},
      {"Reason()", "reason: pipe burst, status:urgent\tstatus: filed", after_blank("status:", "\"\\t\"")},
      {"Reason()", "reason: pipe burst, status:urgent\u00a0status: filed", after_blank("status:", "\"\\u00a0\"")},
      {"Given(t: 0x706970650d6275727374)", "reason: pipe burst status: filed",
       "name reason: has value \"pipe\\rburst\" in output, \"pipe burst\" expected"},
      // A value over two lines.
      {"Given(t: 0x706970650a62757273742c207374617475733a757267656e74)",
       "reason: pipe burst, status:urgent status: filed",
       "reason: holds a line feed (\"pipe\\nburst, status:urgent\"), which a test comment cannot show on its one "
       "line: compare the value inside the logic and return a Bool, or return it as Bytes"},
      // Names given twice, or left out.
      {"Reason()", "reason: pipe burst, status:urgent status: filed status: filed",
       "name status: has value filed in output, filed status: filed expected"},
      {"Reason()", "reason: pipe burst, status:urgent reason: x status: filed",
       "name reason: has value pipe burst, status:urgent in output, pipe burst, status:urgent reason: x expected"},
      {"Reason()", "status: filed", "2 values returned 1 expected"},
      // Values that hold a name with its blank.
      {"Reason()", "reason: pipe burst, status: urgent status: filed",
       reason + "\"pipe burst, status: urgent\" expected"},
      {"Filed()", "claim: map[amount:120 status: filed] status: filed",
       "name claim: has value \"map[amount:120 status:filed]\" in output, \"map[amount:120 status: filed]\" "
       "expected"},
      {"Spaced()", "reason: pipe burst, status: urgent status: filed",
       "the lab's outputs read in more than one way (a text value holds another output's name and colon), so "
       "reason: and status: of Spaced cannot be told apart: compare them inside the logic and return a Bool"},
  };
  for (const auto& c : cases) source += "// < invoke TEST." + c.call + "\n// > " + c.expectation + "\n";
  write("project/claims.mirel", source);
  const auto log = labtest({"-l", VORNEL_BIN}, 1);
  ASSERT_EQ(log.size(), std::size(cases) + 2);
  EXPECT_EQ(log.front(), "INFO mirel Testing module: Claims");
  EXPECT_EQ(log.back(), "INFO mirel::testing 9 / 27 tests passed, 18 failed");
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].expectation);
    expect_judged(log[i + 1], cases[i].why);
  }
  EXPECT_EQ(log[1],
            "INFO mirel::testing Test passed: invoke TEST.Reason() => reason: pipe burst, status:urgent "
            "status: filed");
}

// Only the value the lab printed passes: a byte that is not UTF-8 equals
// nothing a comment line can hold, a control character is not its escape
// typed out, a number or a Bool never prints as a piece of a text, and a
// name written without its blank is named as the slip it is.
TEST_F(LabtestProgram, OnlyWhatTheLabPrintedPassesInTheRealLab) {
  std::string source =
      "mirel Told\n"
      "endpoint invokable Raw(b Bytes) -> (t2 String):\n"
      "    yield t2 String(b)\n"
      "endpoint invokable Two() -> (n U64, st String):\n"
      "    yield n 1\n"
      "    yield st \"st: x\"\n"
      "endpoint invokable Three() -> (a String, b String, n U64):\n"
      "    yield a \"n: x\"\n"
      "    yield b \"\"\n"
      "    yield n 2\n"
      "endpoint invokable Flag() -> (ok Bool, s String):\n"
      "    yield ok true\n"
      "    yield s \"ok: false\"\n"
      "endpoint invokable Wide() -> (h U256, s String):\n"
      "    yield h U256(42)\n"
      "    yield s \"h: big()\"\n"
      "endpoint invokable Claim() -> (reason String, status String):\n"
      "    yield reason \"pipe burst, status:urgent\"\n"
      "    yield status \"filed\"\n"
      "endpoint invokable Plain() -> (reason String, status String):\n"
      "    yield reason \"pipe burst\"\n"
      "    yield status \"filed\"\n"
      "endpoint invokable Thrown(b Bytes):\n"
      "    throw String(b)\n";
  const std::string not_utf8 = " holds a byte that is not UTF-8 (\"a\\xffb\"), which a test comment cannot show: ";
  const std::string inside = "compare the value inside the logic and return a Bool, or return it as Bytes";
  const struct {
    std::string call, expectation, why;  // why: empty for a test that passes
  } cases[] = {
      {"Raw(b: 0x61ff62)", "t2: a\uFFFDb", "t2:" + not_utf8 + inside},
      {"Raw(b: 0x61ff62)", "t2: a\\xffb", "t2:" + not_utf8 + inside},
      {"Raw(b: 0x61fe62)", "t2: a\uFFFDb",
       "t2: holds a byte that is not UTF-8 (\"a\\xfeb\"), which a test comment cannot show: " + inside},
      {"Raw(b: 0x61efbfbd62)", "t2: a\uFFFDb", ""},
      {"Raw(b: 0x610162)", "t2: a\\x01b", "name t2: has value \"a\\x01b\" in output, \"a\\\\x01b\" expected"},
      {"Raw(b: 0x615c78303162)", "t2: a\\x01b", ""},
      {"Raw(b: 0x610162)", "t2: ab", "name t2: has value a\\x01b in output, ab expected"},
      {"Two()", "n: 1 st: st: x", ""},
      {"Two()", "st: st: x n: 1", ""},
      {"Two()", "n: 1 st: x", "name st: has value st: x in output, x expected"},
      {"Three()", "a: n: x b:  n: 2", ""},
      {"Three()", "n: 2 a: n: x b:", ""},
      {"Three()", "a: n: x b:  n: 3", "name n: has value 2 in output, 3 expected"},
      {"Flag()", "ok: true s: ok: false", ""},
      {"Wide()", "h: big(0x2a) s: h: big()", ""},
      {"Claim()", "reason: pipe burst, status:urgent status:filed", unblanked("status:", "filed")},
      // Where nothing else is read for it, a name without its blank counts.
      {"Plain()", "reason: pipe burst status:filed", ""},
      {"Plain()", "reason:pipe burst\tstatus:filed", ""},
      {"Thrown(b: 0x610162)", "!string::a\\x01b", "the exception has error \"a\\x01b\", \"a\\\\x01b\" expected"},
  };
  for (const auto& c : cases) source += "// < invoke TEST." + c.call + "\n// > " + c.expectation + "\n";
  write("project/told.mirel", source);
  const auto log = labtest({"-l", VORNEL_BIN}, 1);
  ASSERT_EQ(log.size(), std::size(cases) + 2);
  EXPECT_EQ(log.back(), "INFO mirel::testing 10 / 19 tests passed, 9 failed");
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].call + " " + cases[i].expectation);
    expect_judged(log[i + 1], cases[i].why);
    EXPECT_TRUE(common::unicode::IsValidUtf8(log[i + 1]));
    for (const char ch : log[i + 1]) EXPECT_TRUE(ch == '\n' || static_cast<unsigned char>(ch) >= 0x20);
  }
  EXPECT_EQ(log[1],
            "ERROR mirel::testing Test failed: invoke TEST.Raw(b: 0x61ff62) => t2: a\\xffb\nt2:" + not_utf8 + inside);
}

// A record that shows the exception's trace: the lines before it and after.
::testing::Matcher<std::string> traced(const std::string& head, const std::string& tail) {
  return ::testing::AllOf(::testing::StartsWith(head + "\n-> runtime.root()\n"), ::testing::EndsWith("\n" + tail));
}

// A failure that no comparison explains says what the test expected; a
// thrown text that no comment line can show says why; and no record holds
// a control character but the line feeds between its lines.
TEST_F(LabtestProgram, EveryFailureSaysWhatWasExpectedInTheRealLab) {
  write("project/logged.mirel",
        "mirel Logged\n"
        "state persistent:\n"
        "    n U64\n"
        "endpoint deployer Init!(ok Bool):\n"
        "    mutate 1 -> Logged.State.n\n"
        "    if ok == false:\n"
        "        throw \"not yet\"\n"
        "endpoint invokable Half(n U64) -> (r U64):\n"
        "    if n % 2 == 1:\n"
        "        throw \"odd\"\n"
        "    yield r n / 2\n"
        "endpoint invokable Throw(t String):\n"
        "    throw t\n"
        "endpoint invokable Echo(t String) -> (t2 String):\n"
        "    yield t2 t\n"
        "// < deploy TEST.Init!(ok: false)\n"
        "// >\n"
        "// < deploy TEST.Init!(ok: true)\n"
        "// >\n"
        "// < invoke TEST.Half(n: 3)\n"
        "// > r: 1\n"
        "// < invoke TEST.Halve(n: 4)\n"
        "// > r: 2\n"
        "// < invoke TEST.Half(n: \"x\")\n"
        "// > r: 2\n"
        "// < invoke TEST.Throw(t: \"padded \")\n"
        "// > !string::padded\n"
        "// < invoke TEST.Throw(t: 0x610a62)\n"
        "// > !string::a\n"
        "// < invoke TEST.Throw(t: \"a  b\")\n"
        "// > !string::a b\n"
        // Escape, "[31mred", carriage return, "x".
        "// < invoke TEST.Throw(t: 0x1b5b33316d7265640d78)\n"
        "// > !string::red\n"
        "// < invoke TEST.Echo(t: 0x1b5b33316d7265640d78)\n"
        "// > t2: red\n");
  const std::string how = "throw a text that a test comment can show";
  const auto log = labtest({"-l", VORNEL_BIN}, 1);
  EXPECT_THAT(
      log,
      ElementsAre(
          "INFO mirel Testing module: Logged",
          "ERROR mirel::testing Exception when running command: deploy TEST.Init!(ok: false) => string::not yet\n"
          "expected => (empty)",
          "INFO mirel::testing Test passed: deploy TEST.Init!(ok: true)",
          "ERROR mirel::testing Exception when running command: invoke TEST.Half(n: 3) => string::odd\n"
          "expected => r: 1",
          "ERROR mirel::testing Error running command: invoke TEST.Halve(n: 4)\n>>  invoke TEST.Halve(n: 4)\n"
          "logic 'TEST' does not have callsite 'Halve'\nexpected => r: 2",
          "ERROR mirel::testing Error running command: invoke TEST.Half(n: \"x\")\n>>  invoke TEST.Half(n: \"x\")\n"
          "failed to encode calldata: invalid input data for 'n': data does not decode to a u64\nexpected => r: 2",
          traced("ERROR mirel::testing Test failed: invoke TEST.Throw(t: \"padded \") => string::padded ",
                 "expected => !string::padded\nthe error ends in white space (\"padded \"), which the end of a test "
                 "comment cannot show: " +
                     how),
          traced("ERROR mirel::testing Test failed: invoke TEST.Throw(t: 0x610a62) => string::a\\nb",
                 "expected => !string::a\nthe error holds a line feed (\"a\\nb\"), which a test comment cannot show "
                 "on its one line: " +
                     how),
          traced("ERROR mirel::testing Test failed: invoke TEST.Throw(t: \"a  b\") => string::a  b",
                 "expected => !string::a b\nthe exception has error \"a  b\", \"a b\" expected"),
          traced("ERROR mirel::testing Test failed: invoke TEST.Throw(t: 0x1b5b33316d7265640d78) => "
                 "string::\\x1b[31mred\\rx",
                 "expected => !string::red"),
          "ERROR mirel::testing Test failed: invoke TEST.Echo(t: 0x1b5b33316d7265640d78) => t2: \\x1b[31mred\\rx\n"
          "name t2: has value \\x1b[31mred\\rx in output, red expected",
          "INFO mirel::testing 1 / 10 tests passed, 9 failed"));
  for (const std::string& record : log) {
    for (const char c : record) {
      EXPECT_TRUE(c == '\n' || (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f))
          << "a raw control character " << static_cast<int>(c) << " in: " << record;
    }
  }
}

TEST_F(LabtestProgram, StatusOneWhenNothingIsTested) {
  // An empty folder, and a module that is not there.
  EXPECT_THAT(labtest({"-l", VORNEL_BIN}, 1),
              ElementsAre("ERROR mirel No module found: no source file of the current folder has a header line"));
  EXPECT_THAT(labtest({"Nowhere", "-l", VORNEL_BIN}, 1),
              ElementsAre("INFO mirel Testing module: Nowhere", "ERROR mirel No files found for module Nowhere"));
}

// A signal while a lab call runs (Ctrl-C, a kill, a closed terminal,
// Ctrl-\\): the lab is stopped, the temporary folder removed, and mirel
// ends with 128 + the signal's number.
TEST_F(LabtestProgram, AStoppedLabtestCleansUp) {
  stub_.call = "sleep 60 & echo $! > ../../sleeper; touch ../../calling; wait";
  // Every start also leaves a child that holds none of its output.
  stub_.child = labtest::LeftChild::BeforeAnswer;
  stub_.write(root_);
  write("project/a.mirel", "mirel Alpha\nendpoint invokable A():\n    pass\n// < invoke TEST.A()\n// >\n");
  write("run.sh",
        "cd project\n"
        "TMPDIR=\"$1/tmp\" \"$2\" labtest -l ../stub.sh 2>/dev/null & pid=$!\n"
        "i=0; while [ ! -e ../calling ] && [ $i -lt 1000 ]; do sleep 0.01; i=$((i+1)); done\n"
        "kill -$3 $pid; wait $pid; echo $?\n");
  for (const auto& [signal, status] : {std::pair{"INT", "130"}, {"TERM", "143"}, {"HUP", "129"}, {"QUIT", "131"}}) {
    SCOPED_TRACE(signal);
    fs::remove(path("calling"));
    fs::remove(path("sleeper"));
    fs::remove_all(path("records"));
    stub_.write(root_);
    const Ran ran = support::testing::RunProgram("/bin/sh", {path("run.sh"), root_, MIREL_BIN, signal}, root_);
    EXPECT_EQ(ran.out, std::string(status) + "\n");
    EXPECT_TRUE(fs::is_empty(path("tmp"))) << "a temporary folder was left behind";
    pid_t sleeper = 0;
    std::ifstream(path("sleeper")) >> sleeper;
    ASSERT_GT(sleeper, 0);
    EXPECT_TRUE(support::testing::ProcessGone(sleeper)) << "the lab's child still runs";
    // Those of init and the load, which ended well, and of the call.
    const std::vector<pid_t> children = stub_.children();
    EXPECT_EQ(children.size(), 3u);
    for (const pid_t child : children) {
      EXPECT_TRUE(support::testing::ProcessGoneElseKill(child)) << "a lab's child still runs";
    }
  }
}

// The real lab behind a script that ends badly after it: the printed
// results are right, but a run counts only when the lab exits with 0.
TEST_F(LabtestProgram, ALabThatEndsBadlyFailsWhatItRan) {
  write("project/tally.mirel", tally("100"));
  const std::string is_call = "[ \"$1\" = run ] && ! grep -q '^compile TEST' test.logic";
  const struct {
    std::string name, after;
    std::vector<std::string> log;
  } cases[] = {
      {"a crash after each call",
       is_call + " && kill -SEGV $$",
       {"INFO mirel Testing module: Tally",
        "ERROR mirel::testing Test failed: deploy TEST.Setup!() => the lab ended with signal 11\nexpected => (empty)",
        "ERROR mirel::testing Test failed: invoke TEST.Total() => the lab ended with signal 11\n"
        "expected => amount: 100",
        "INFO mirel::testing 0 / 2 tests passed, 2 failed"}},
      {"status 1 after each call",
       is_call + " && { echo 'cannot save the lab' >&2; exit 1; }",
       {"INFO mirel Testing module: Tally",
        "ERROR mirel::testing Test failed: deploy TEST.Setup!() => the lab ended with status 1: cannot save the lab\n"
        "expected => (empty)",
        "ERROR mirel::testing Test failed: invoke TEST.Total() => the lab ended with status 1: cannot save the lab\n"
        "expected => amount: 100",
        "INFO mirel::testing 0 / 2 tests passed, 2 failed"}},
      // The lab's own start and the manifest's load count the same way.
      {"status 1 after every start",
       "exit 1",
       {"INFO mirel Testing module: Tally", "ERROR mirel Error running tests: the lab ended with status 1"}},
      {"a crash after every start",
       "kill -SEGV $$",
       {"INFO mirel Testing module: Tally", "ERROR mirel Error running tests: the lab ended with signal 11"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write("lab.sh", "#!/bin/sh\n'" + std::string(VORNEL_BIN) + "' \"$@\"\n" + c.after + "\nexit 0\n");
    ASSERT_EQ(::chmod(path("lab.sh").c_str(), 0755), 0);
    EXPECT_EQ(labtest({"-l", "../lab.sh"}, 1), c.log);
  }
}

}  // namespace
}  // namespace mirel
