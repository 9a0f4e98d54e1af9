// A module compiled by the built mirel runs in the built lab: the fuel,
// the outputs and the error data are what the bytecode makes them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <re2/re2.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <span>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cmd/mirel/tests/scratch.h"
#include "cmd/vornel/lab/tests/lab_runs.h"
#include "manifest/tests/vault_source.h"
#include "support/format.h"
#include "support/tests/run_program.h"

namespace mirel {
namespace {

using support::testing::Ran;
using vornel::lab::testing::InitLab;
using vornel::lab::testing::RunFormula;

using manifest::testing::kVaultSource;


// The division drops the remainder: Avg(a: 7, b: 10) is 17 / 2 and gives 8. The sum is formed
// before the division, so two large inputs overflow even where their mean would fit a U64. The
// exact fuel and the instruction checked in CalcCompiledAndInvoked follow from these bodies; an
// edit here changes both.
constexpr const char* kCalc = R"(mirel Calc

endpoint invokable Avg(a U64, b U64) -> (m U64):
    return (m: (a + b) / 2)

endpoint invokable Triple(a U64) -> (r U64):
    var t U64 = a * 3
    return (r: t)
)";

// Builtins, an intrinsic loop and a conversion, each a routine of its own.
constexpr const char* kTools = R"(mirel Tools

endpoint invokable Glue(a String, b String) -> (r String):
    yield r join(a, b)

endpoint invokable Size(s String) -> (n U64):
    yield n len(s)

endpoint invokable Push(xs []U64, v U64) -> (out []U64):
    yield out append(xs, v)

endpoint invokable Seq() -> (out []U64):
    yield out range(3)

endpoint invokable Parse(s String) -> (n U64):
    yield n U64(s)
)";

// Holds the steps the tests share: write a project into root_, compile it with mirel, set up a lab
// in the same folder and feed that lab a script of commands. The methods are const because their
// effects are on disk and not in the object, so the files left by one call are there for the next
// one in the same test.
class LabRun : public ScratchFolder {
 protected:
  // Every run starts in root_, so relative names in args and the manifests mirel writes are found
  // again through path and read. LOG_FILTER is given no value here, and the callers rely on that
  // quiet: they compare the combined output of a successful compile with the empty string.
  Ran mirel(const std::vector<std::string>& args) const {
    return support::testing::RunProgram(MIREL_BIN, args, root_, {.env = {{"LOG_FILTER", std::nullopt}}});
  }

  // A project of the module `name` writing the format given, with one source.
  void project(const std::string& name, const std::string& source, const std::string& format) const {
    // A test may call project more than once, as the Vault test does for three formats, so the old
    // mirel.vusk goes before `vusk init` makes a new one. On the first call there is nothing to
    // delete, which std::filesystem::remove reports by returning false and not by an error.
    std::filesystem::remove(path("mirel.vusk"));
    // GoogleTest allows ASSERT macros just in functions that return void, which project does. A
    // failure here ends project alone; the calling test carries on with its next statement.
    ASSERT_EQ(mirel({"vusk", "init", name}).status, 0);
    std::string vusk = read("mirel.vusk");
    const std::string yaml = "format = \"YAML\"";
    // The new mirel.vusk must contain exactly `format = "YAML"`: were it absent, find would give
    // npos and replace would throw std::out_of_range. When format is "YAML" the text is replaced
    // by itself. The value goes in unescaped, so it must not hold a quote.
    vusk.replace(vusk.find(yaml), yaml.size(), "format = \"" + format + "\"");
    write("mirel.vusk", vusk);
    // The source keeps one fixed name in every project. The manifest is named after the project
    // and not after this file: "Vault" compiled from source.mirel gives vault.json, vault.zuna or
    // vault.yaml.
    write("source.mirel", source);
  }

  // The module compiled by mirel in a new project `name` into its YAML
  // manifest ("<name in lower case>.yaml"), loaded into a new lab as TEST,
  // and the invocations run on it.
  Ran compile_project_and_invoke(const std::string& name, const char* source, const std::string& invocations) const {
    // The format is fixed to YAML because the script below loads a ".yaml" manifest; with another
    // format the compile would succeed and the load would find no such file.
    project(name, source, "YAML");
    const Ran compiled = mirel({"compile"});
    // The two streams are joined so that a diagnostic on either one fails the check and is shown
    // in its message. It has to be an EXPECT, since an ASSERT does not compile in a function
    // returning a value, so the lab is still started after a failed compile.
    EXPECT_EQ(compiled.out + compiled.err, "");
    EXPECT_EQ(InitLab(root_).out, vornel::lab::testing::kInitialized);
    std::string manifest = name;
    // std::tolower is defined for values of unsigned char and for EOF, so the lambda takes its
    // argument as unsigned char; a negative char passed directly would be undefined behaviour.
    std::transform(manifest.begin(), manifest.end(), manifest.begin(), [](unsigned char c) { return std::tolower(c); });
    // The sender is registered and designated before the module is compiled, and the invocations
    // come last, when TEST exists. They are appended as they are, so each must be a complete
    // command ending in a newline. A module with state also needs its `deploy TEST.Init!()` line
    // there, since nothing here deploys it.
    return RunFormula(root_, "register u\nset designated.sender u\ncompile TEST from manifest(\"" + manifest +
                                 ".yaml\")\n" + invocations);
  }

  // The module compiled by mirel in a new project "Calc", loaded into a new
  // lab as `name`, and the invocations run on it.
  Ran compile_and_invoke(const char* source, const std::string& name, const std::string& invocations) const {
    // The project is always "Calc", so the sources passed in declare `mirel Calc`; `name` is just
    // what the lab calls the loaded module, "T" or "TEST" in the tests below. The format is left
    // as `vusk init` writes it, which leads to calc.yaml.
    EXPECT_EQ(mirel({"vusk", "init", "Calc"}).status, 0);
    write("calc.mirel", source);
    const Ran compiled = mirel({"compile"});
    EXPECT_EQ(compiled.out + compiled.err, "");
    // Checked on its own so that a manifest missing or named otherwise is reported here, and not
    // first as a failed load inside the lab's output.
    EXPECT_TRUE(std::filesystem::exists(path("calc.yaml")));
    EXPECT_EQ(InitLab(root_).out, vornel::lab::testing::kInitialized);
    return RunFormula(root_, "register u\nset designated.sender u\ncompile " + name +
                                 " from manifest(\"calc.yaml\")\n" + invocations);
  }
};

// Whether the lab printed each of `outputs` as a call's outputs, in that
// order: one call's line each.
::testing::AssertionResult OutputsInOrder(const Ran& ran, std::initializer_list<const char*> outputs) {
  // The position carries over from one output to the next, which is what enforces the order. Other
  // lines, and even other calls' outputs, may stand between two matches; the list need not be
  // complete.
  std::size_t at = 0;
  for (const char* output : outputs) {
    // The newline closes the match, so an expected output must be the whole rest of its line,
    // including the blank the lab prints at the end: "n: 42 " matches and "n: 42" does not.
    at = ran.out.find("Execution Outputs ||| " + std::string(output) + "\n", at);
    if (at == std::string::npos) {
      return ::testing::AssertionFailure() << "no '" << output << "' in order in\n" << ran.out;
    }
    // Moves past the start of the line just found. Without it, two equal entries in a row, such as
    // the two "n: 42 " of the Scratch! calls, would both be satisfied by a single printed line.
    ++at;
  }
  return ::testing::AssertionSuccess();
}

// The text after `marker` on its line in `text`.
std::string after(const std::string& text, const std::string& marker) {
  // The first occurrence counts. With several failing calls in one output this gives the data of
  // the earliest, so a caller wanting another one must cut the text first.
  const auto at = text.find(marker);
  // A missing marker gives an empty string, which a caller can tell from real data by its prefix,
  // as the "0x" check on the error data does.
  if (at == std::string::npos) return "";
  const auto from = at + marker.size();
  // On a last line without a newline, find gives npos, and npos - from is still at least the
  // number of characters left; substr cuts the count at the end of the text, so the whole rest is
  // returned.
  return text.substr(from, text.find('\n', from) - from);
}

// The --debug listing as (function, lines without their indexes); false
// unless every function's lines are numbered 0, 1, ... in order.
using Listing = std::vector<std::pair<std::string, std::vector<std::string>>>;
// Appends to `out` without clearing it, so the caller passes an empty Listing. On false, `out`
// holds what was read up to the offending line. Empty text returns true with nothing added, which
// is why the callers go on to check the names or the number of functions.
bool read_listing(const std::string& text, Listing& out) {
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // A header such as "# //Cap" opens a new function under the name "//Cap"; the lines after it
    // belong to that function until the next header, and their numbering starts again from 0.
    if (line.starts_with("# ")) {
      out.emplace_back(line.substr(2), std::vector<std::string>{});
      continue;
    }
    std::size_t index = 0;
    std::string instruction;
    // The order of the three tests matters. out.empty() stops a numbered line that comes before
    // any header, so out.back() is never called on an empty vector, and FullMatch has to fill
    // index before it is compared. A blank line or a number too large for size_t fails the match
    // as well.
    if (out.empty() || !RE2::FullMatch(line, "(\\d+): (.+)", &index, &instruction) ||
        index != out.back().second.size()) {
      return false;
    }
    // Each line stored raises size() by one, and that size is the index the next line must carry:
    // after "0: ..." the list has one entry, so a repeated 0 or a jump to 2 is refused.
    out.back().second.push_back(instruction);
  }
  return true;
}

// Follows one module through success, failure and the decoding of its error. The fuel figures are
// exact, so a change in the bytecode mirel emits for these routines shows up here even when the
// results stay right.
TEST_F(LabRun, CalcCompiledAndInvoked) {
  const Ran ran = compile_and_invoke(kCalc, "T",
                                     "invoke T.Avg(a: 7, b: 10)\n"
                                     "invoke T.Triple(a: 14)\n"
                                     "invoke T.Avg(a: 18446744073709551615, b: 1)\n");
  // The fuel line and the output line are matched as one string, which ties the 95 to the call
  // that printed m: 8. The Triple check below does the same for 70 and 42.
  EXPECT_NE(ran.out.find("Execution Complete! [95 FUEL]\nExecution Outputs ||| m: 8 \n"), std::string::npos)
      << ran.out;
  EXPECT_NE(ran.out.find("Execution Complete! [70 FUEL]\nExecution Outputs ||| r: 42 \n"), std::string::npos)
      << ran.out;
  // 18446744073709551615 + 1 leaves the U64 range in the addition, before the division by 2 is
  // reached, so the call costs less than the full 95.
  EXPECT_NE(ran.out.find("Execution Failed! [30 FUEL]"), std::string::npos) << ran.out;

  // Just the third of the three calls is expected to fail, so the first "Error Data: " in the
  // output is the one wanted.
  const std::string error_data = after(ran.out, "Error Data: ");
  // Fatal, because the text is pasted into the errdecode command next; if no call failed, `after`
  // gives an empty string and there is nothing to decode.
  ASSERT_TRUE(error_data.starts_with("0x")) << ran.out;
  const Ran decoded = RunFormula(root_, "errdecode " + error_data + " from VOLM\n");
  // The last part checks the trace as well as the message: it must name Avg and the instruction at
  // index 0x2, the ADD. The decoding runs as a second script on the same root_.
  for (const char* part : {"builtin.OverflowError", "addition overflow", "-| routine.Avg() [0x2] ... [0x2: ADD 0x0 0x0 0x1]"}) {
    EXPECT_NE(decoded.out.find(part), std::string::npos) << part << "\n" << decoded.out;
  }
}

// Quad calls the same function twice in different styles: by position with the single result bound
// to a variable, then by argument name with the output y picked out. In Digests, keccak takes its
// argument by position and blake2b by name.
constexpr const char* kCalls = R"(mirel Calc

func double(x U64) -> (y U64):
    yield y x * 2

endpoint invokable Quad(x U64) -> (r U64):
    var y = double(x)
    yield r (y)<- double(x: y)

endpoint invokable Hash(data Bytes) -> (hash U256):
    yield hash sha256(data)

endpoint invokable Digests(data Bytes) -> (k U256, b U256):
    yield k keccak(data)
    yield b blake2b(data: data)
)";

// Quad(x: 5) goes from 5 to 10 to 20, so a result of 10 would mean that one of the two calls was
// lost. The bytes 0x616263 are "abc" in ASCII, the usual sample message for hash functions, which
// makes the expected digests easy to check against another implementation.
TEST_F(LabRun, CallsOfFunctionsAndLibraryFunctionsRun) {
  const Ran ran = compile_and_invoke(kCalls, "TEST",
                                     "invoke TEST.Quad(x: 5)\n"
                                     "invoke TEST.Hash(data: 0x616263)\n"
                                     "invoke TEST.Digests(data: 0x616263)\n");
  // The lab's line lists b before k although Digests declares k first: the expected texts have the
  // outputs in the order of their names. The same holds for "hits: 2 total: 12" and the other
  // pairs below.
  for (const char* outputs : {
           "Execution Outputs ||| r: 20 \n",
           "Execution Outputs ||| hash: big(0xba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad) \n",
           // keccak is SHA3-256 in the VM's library.
           "Execution Outputs ||| b: big(0xbddd813c634239723171ef3fee98579b94964e3bb1cb3e427262c8c068d52319) "
           "k: big(0x3a985da74fe225b2045c172d6bd390bd855f086e3e9d525b46bfe24511431532) \n",
       }) {
    EXPECT_NE(ran.out.find(outputs), std::string::npos) << outputs << "\n" << ran.out;
  }
}

// The three compiles share root_. project replaces the settings and the source but leaves earlier
// manifests alone, so vault.json, vault.zuna and vault.yaml are all present when the lab loads
// them at the end.
TEST_F(LabRun, VaultListingAndEveryManifestFormatInTheLab) {
  project("Vault", kVaultSource, "JSON");
  const Ran debug = mirel({"compile", "--debug"});
  EXPECT_EQ(debug.status, 0);
  EXPECT_EQ(debug.err, "");
  Listing listing;
  // Fatal, since the element check further down reads listing[0]; the raw text is printed on
  // failure because a half-read listing says little about which line was malformed.
  ASSERT_TRUE(read_listing(debug.out, listing)) << debug.out;
  std::vector<std::string> names;
  for (const auto& [name, lines] : listing) {
    names.push_back(name);
    EXPECT_FALSE(lines.empty()) << name;
  }
  // ElementsAre compares the order as well as the names, and listing[0] below depends on that
  // order: it has to be Cap. A plain routine is listed with a leading "//", while a method carries
  // its class in front, as in Coin/worth.
  EXPECT_THAT(names, ::testing::ElementsAre("//Cap", "//Init!", "//clamp", "Coin/worth"));
  // Cap calls clamp, element 3: constants 0-1, class 2, clamp 3, state 4.
  const auto& cap = listing[0].second;
  const auto call = std::find_if(cap.begin(), cap.end(), [](const std::string& l) { return l.starts_with("CALLR"); });
  // The instruction before the call is read next through call - 1, so the CALLR may not be the
  // first line, and the check after this one rules out that there is none at all.
  ASSERT_NE(call, cap.begin());
  ASSERT_NE(call, cap.end()) << debug.out;
  // The register is left open, since its number depends on how mirel allots registers; the element
  // 0x3 is the point, because a wrong one would make Cap call something other than clamp.
  EXPECT_THAT(*(call - 1), ::testing::MatchesRegex("LDPTR1 \\$[0-9]+ 0x3"));

  // back() looks at the very last character, so the JSON manifest must end with its closing brace
  // and have no newline after it.
  EXPECT_EQ(read("vault.json").back(), '}');
  project("Vault", kVaultSource, "ZUNA");
  ASSERT_EQ(mirel({"compile"}).status, 0);
  const std::string zuna = read("vault.zuna");
  // The format is binary, so the bytes are compared as hexadecimal text, which also keeps a
  // failure message readable. The check covers the opening bytes; that the rest is sound is shown
  // by the lab loading the file below.
  EXPECT_TRUE(support::HexEncode(std::span(reinterpret_cast<const std::uint8_t*>(zuna.data()), zuna.size()))
                  .starts_with("0e4f065ede01302e312e302f064e564f4c4d0f"));
  project("Vault", kVaultSource, "YAML");
  ASSERT_EQ(mirel({"compile"}).status, 0);

  ASSERT_EQ(InitLab(root_).out, vornel::lab::testing::kInitialized);
  // All three manifests go into the same lab, so each gets its own user and logic name, for
  // example u_json and Vjson; the names would otherwise clash from the second round on. Cap(v: 9)
  // must give c: 9 in every round, whichever format carried the module.
  for (const char* ext : {"json", "yaml", "zuna"}) {
    SCOPED_TRACE(ext);
    const std::string logic = std::string("V") + ext;
    const Ran ran = RunFormula(root_, "register u_" + std::string(ext) +
                                          "\nset designated.sender u_" + ext + "\ncompile " + logic +
                                          " from manifest(\"vault." + ext + "\")\ndeploy " + logic +
                                          ".Init!()\ninvoke " + logic + ".Cap(v: 9)\n");
    EXPECT_NE(ran.out.find("logic '" + logic + "' ["), std::string::npos) << ran.out;
    EXPECT_NE(ran.out.find("Execution Outputs ||| c: 9 \n"), std::string::npos) << ran.out;
  }
}

TEST_F(LabRun, AFunctionBeforeTheStateIsCalledAtItsOwnElement) {
  // The function stands before the state block in the source, so the state takes the element after
  // it. A compiler that numbered the state first would have Later load element 2 in place of 1.
  project("Late",
          "mirel Late\n"
          "func twice(v U64) -> (out U64):\n"
          "    yield out v * 2\n"
          "state persistent:\n"
          "    total U64\n"
          "endpoint deployer Init!():\n"
          "    pass\n"
          "endpoint invokable Later(v U64) -> (r U64):\n"
          "    var out U64 = twice(v)\n"
          "    yield r out + 1\n",
          "YAML");
  const Ran debug = mirel({"compile", "--debug"});
  Listing listing;
  ASSERT_TRUE(read_listing(debug.out, listing)) << debug.out;
  // Fatal, because the lines below index listing[1]. The listing holds the three routines; the
  // constant and the state are elements of the module too but have no instructions and do not
  // appear.
  ASSERT_EQ(listing.size(), 3u);
  ASSERT_EQ(listing[1].first, "//Later");
  // Elements: the constant 2, twice, the state, Init!, Later.
  EXPECT_THAT(listing[1].second, ::testing::Contains(::testing::MatchesRegex("LDPTR1 \\$[0-9]+ 0x1")));

  ASSERT_EQ(InitLab(root_).out, vornel::lab::testing::kInitialized);
  const Ran ran = RunFormula(root_,
                             "register u\nset designated.sender u\ncompile L from manifest(\"late.yaml\")\n"
                             "deploy L.Init!()\ninvoke L.Later(v: 4)\n");
  // twice(4) is 8 and Later adds 1. A call that reached the wrong element could not give this 9,
  // so the run confirms what the listing check reads from the text.
  EXPECT_NE(ran.out.find("Execution Outputs ||| r: 9 \n"), std::string::npos) << ran.out;
}

TEST_F(LabRun, ToolsCompiledAndInvoked) {
  // A project named "Tools" writes tools.yaml, the name the script loads. The steps are spelled
  // out here with T as the logic's name, where compile_project_and_invoke would always use TEST.
  project("Tools", kTools, "YAML");
  const Ran compiled = mirel({"compile"});
  ASSERT_EQ(compiled.out + compiled.err, "");

  ASSERT_EQ(InitLab(root_).out, vornel::lab::testing::kInitialized);
  const Ran ran = RunFormula(root_,
                             "register u\n"
                             "set designated.sender u\n"
                             "compile T from manifest(\"tools.yaml\")\n"
                             "invoke T.Glue(a: \"ab\", b: \"cd\")\n"
                             "invoke T.Size(s: \"hello\")\n"
                             "invoke T.Push(xs: [1, 2], v: 3)\n"
                             "invoke T.Seq()\n"
                             "invoke T.Parse(s: \"42\")\n");
  // The order of the calls is not checked, and need not be, because the five expected outputs all
  // differ. range(3) counts from 0 and stops before 3, so Seq gives [0 1 2].
  for (const char* outputs : {"r: abcd \n", "n: 5 \n", "out: [1 2 3] \n", "out: [0 1 2] \n", "n: 42 \n"}) {
    EXPECT_NE(ran.out.find(std::string("Execution Outputs ||| ") + outputs), std::string::npos) << outputs << ran.out;
  }
}

// The counter has no initial value in the source and is counted up inside a branch inside a loop,
// so its value has to survive both the rounds that take the branch and those that skip it.
constexpr const char* kEvens = R"(mirel Evens

endpoint invokable CountEven(xs []U64) -> (n U64):
    var c U64
    for i, x in xs:
        if x % 2 == 0:
            c++
    yield n c
)";

// Of 1, 2, 3, 4 and 6, three are even, and the last element is one of them, so stopping a round
// early would give 2. For the empty array the loop body never runs and the 0 that c starts from is
// what comes out.
TEST_F(LabRun, ALoopWithABranchCountsInTheLab) {
  const Ran ran = compile_project_and_invoke("Evens", kEvens,
                                             "invoke TEST.CountEven(xs: [1, 2, 3, 4, 6])\n"
                                             "invoke TEST.CountEven(xs: [])\n");
  for (const char* outputs : {"Execution Outputs ||| n: 3 \n", "Execution Outputs ||| n: 0 \n"}) {
    EXPECT_NE(ran.out.find(outputs), std::string::npos) << outputs << "\n" << ran.out;
  }
}

// Map return values filled only on some paths, and over a loop's rounds.
constexpr const char* kFill = R"(mirel Fill

endpoint invokable One(a Bool, k U64) -> (m Map[U64]U64):
    if a:
        m[k] = 1

endpoint invokable Index(xs []U64, keep Bool) -> (m Map[U64]U64):
    if keep:
        for i, x in xs:
            m[x] = i
)";

// One(a: true, k: 3) sets m[3] = 1. Index maps each element to its position, so [5, 6, 7] gives
// 5:0, 6:1 and 7:2. The second and fourth calls never write to their map and must still succeed.
TEST_F(LabRun, AContainerFilledInABranchOrALoopReachesTheCaller) {
  const Ran ran = compile_project_and_invoke("Fill", kFill,
                                             "invoke TEST.One(a: true, k: 3)\n"
                                             "invoke TEST.One(a: false, k: 3)\n"
                                             "invoke TEST.Index(xs: [5, 6, 7], keep: true)\n"
                                             "invoke TEST.Index(xs: [5, 6, 7], keep: false)\n");
  // In the order of the calls; a path that skips the filling yields an
  // empty map.
  EXPECT_EQ(ran.out.find("Execution Failed!"), std::string::npos) << ran.out;
  // The position runs through the whole output, because "map[]" is expected twice: a plain search
  // would let one empty map stand for both calls.
  std::size_t at = 0;
  for (const char* outputs : {"map[3:1]", "map[]", "map[5:0 6:1 7:2]", "map[]"}) {
    at = ran.out.find("Execution Complete!", at);
    ASSERT_NE(at, std::string::npos) << outputs << "\n" << ran.out;
    // Goes to the start of the line below "Execution Complete!", skipping the fuel printed after
    // it. The next search begins there, so it cannot find the same call again.
    at = ran.out.find('\n', at) + 1;
    // starts_with ties the outputs to the line right beneath their own completion line; searching
    // on from `at` could pick up the outputs of a later call.
    EXPECT_TRUE(ran.out.substr(at).starts_with(std::string("Execution Outputs ||| m: ") + outputs + " \n"))
        << outputs << "\n"
        << ran.out;
  }
}

// The fields are read into a mutate body's variables and written back at
// its end; observe reads them into declared variables.
constexpr const char* kStore = R"(mirel Store

state persistent:
    total U64
    hits U64

endpoint deployer Init!():
    pass

endpoint invokable Add!(v U64):
    mutate t, h <- Store.State.total, Store.State.hits:
        t += v
        h++

endpoint invokable Get() -> (total U64, hits U64):
    var t, h U64
    observe t, h <- Store.State.total, Store.State.hits
    return (total: t, hits: h)
)";

// Two separate calls are needed to show that the write-back lasts: the second Add! must start from
// the stored 5 and 1 to reach 12 and 2. If the values lived just inside one call, Get would show
// zeros or the last call's 7 and 1.
TEST_F(LabRun, StateChangedInAMutateBodyStays) {
  const Ran ran = compile_project_and_invoke("Store", kStore,
                                             "deploy TEST.Init!()\n"
                                             "invoke TEST.Add!(v: 5)\n"
                                             "invoke TEST.Add!(v: 7)\n"
                                             "invoke TEST.Get()\n");
  EXPECT_NE(ran.out.find("Execution Outputs ||| hits: 2 total: 12 \n"), std::string::npos) << ran.out;
}

// Calls that write the state and then fail: by an exception, a revert, a
// throw after a map entry written in a mutate block, and fuel running out.
constexpr const char* kKeep = R"(mirel Keep

state persistent:
    n U64
    m Map[String]U64

endpoint deployer Init!():
    mutate 100 -> Keep.State.n

endpoint invokable Get() -> (n U64, a U64):
    observe v, m <- Keep.State.n, Keep.State.m:
        yield n v
        yield a m["a"]

endpoint invokable WriteThenThrow!():
    mutate 1 -> Keep.State.n
    throw "after the write"

endpoint invokable WriteThenRevert!():
    mutate 2 -> Keep.State.n
    revert "after the write"

endpoint invokable MapThenThrow!():
    mutate m <- Keep.State.m:
        m["a"] = 7
    throw "after the map"

endpoint invokable WriteThenBurn!():
    mutate 3 -> Keep.State.n
    for i, x in range(1000000):
        pass
)";

TEST_F(LabRun, AFailedCallLeavesTheStateAsItWas) {
  const std::string get = "invoke TEST.Get()\n";
  // The text runs from the echoed command to the end of the outputs, so one match proves that this
  // very Get succeeded, with its fuel and both fields. a is 0 because the map has no "a"; had
  // MapThenThrow! kept its entry, it would read 7.
  const std::string unchanged =
      ">>  invoke TEST.Get()\nExecution Complete! [150 FUEL]\nExecution Outputs ||| a: 0 n: 100 \n";
  // A Get follows the deploy and each of the four failing calls. The calls write 1, 2 and 3 into
  // n, all different from the deployed 100, so a write that slipped through would show which call
  // it came from.
  const Ran ran = compile_project_and_invoke(
      "Keep", kKeep,
      "deploy TEST.Init!()\n" + get + "invoke TEST.WriteThenThrow!()\n" + get + "invoke TEST.WriteThenRevert!()\n" +
          get + "invoke TEST.MapThenThrow!()\n" + get + "invoke TEST.WriteThenBurn!()\n" + get + "exit\n");
  // Each failure prints its fuel and error data as ever, and the next read
  // finds what the deploy left.
  for (const char* call : {"WriteThenThrow!() => Execution Failed! [180 FUEL]\nError Data: 0x0e6f",
                           "WriteThenRevert!() => Execution Failed! [190 FUEL]\nError Data: 0x0e6f",
                           "MapThenThrow!() => Execution Failed! [290 FUEL]\nError Data: 0x0e6f",
                           "WriteThenBurn!() => Execution Failed! [9997 FUEL]\nError Data: 0x0e7f"}) {
    // Each entry packs the call and the start of its printed result into one string around " => ".
    // The result may be cut short, as the error data is here, because the search below does not
    // ask for the end of the line.
    std::string line = call;
    const auto arrow = line.find(" => ");
    // The 4 is the length of " => "; the text before the arrow becomes the echoed command and the
    // text after it the lines expected under it.
    const std::string name = line.substr(0, arrow), printed = line.substr(arrow + 4);
    // The name and the result are joined by a newline, so the failure must be printed directly
    // under its own command. Each of the four fuel figures is therefore tied to one call.
    EXPECT_NE(ran.out.find(">>  invoke TEST." + name + "\n" + printed), std::string::npos) << name << "\n" << ran.out;
  }
  std::size_t reads = 0;
  for (auto at = ran.out.find(unchanged); at != std::string::npos; at = ran.out.find(unchanged, at + 1)) ++reads;
  // One read after the deploy and one after each of the four failures make five. A Get that
  // printed another value, or another fuel figure, is not counted, and the total falls short.
  EXPECT_EQ(reads, 5u) << ran.out;
  // So does the next session.
  EXPECT_EQ(RunFormula(root_, get).out, unchanged);
}

// Objects, slices, map literals with an updated entry, formatted strings and
// decoded bytes.
constexpr const char* kShapes = R"(mirel Shapes

class Point:
    field x U64
    field y U64

endpoint invokable Sum(w U64, h U64) -> (s U64):
    var p = Point{x: w, y: h}
    yield s p.x + p.y

endpoint invokable Tail() -> (out []U64):
    var xs = []U64{5, 6, 7}
    yield out xs[1:]

endpoint invokable Price(key String) -> (v U64):
    var m = Map[String]U64{"tea": 3, "cake": 5}
    m[key] += 10
    yield v m[key]

endpoint invokable Label(n U64) -> (s String):
    yield s f"total: {n}"

endpoint invokable Decode(data Bytes) -> (v U64):
    yield v dezunarize(U64, data)
)";

// Price adds 10 to an entry: "cake" is in the literal with 5 and gives 15, while "milk" is absent,
// counts as 0 and gives 10. xs[1:] runs from index 1 to the end, hence [6 7].
TEST_F(LabRun, ShapesReadAndBuildValues) {
  const Ran ran = compile_project_and_invoke("Shapes", kShapes,
                                             "invoke TEST.Sum(w: 3, h: 4)\n"
                                             "invoke TEST.Tail()\n"
                                             "invoke TEST.Price(key: \"cake\")\n"
                                             "invoke TEST.Price(key: \"milk\")\n"
                                             "invoke TEST.Label(n: 5)\n"
                                             "invoke TEST.Decode(data: 0x0305)\n");
  // The marker put in front of each output keeps the short ones exact: "v: 5 " cannot be found
  // inside the line of "v: 15 ", because the marker must come immediately before the v.
  for (const char* outputs : {"s: 7 ", "out: [6 7] ", "v: 15 ", "v: 10 ", "s: total: 5 ", "v: 5 "}) {
    EXPECT_NE(ran.out.find("Execution Outputs ||| " + std::string(outputs) + "\n"), std::string::npos)
        << outputs << "\n"
        << ran.out;
  }
}

// A text slice through the text method, the inclusivity test on a map and on
// an array, Set as a statement and a method of an object's class.
constexpr const char* kProbe = R"(mirel Probe

class Rect:
    field w U64
    field h U64
    method area(self) -> (a U64):
        yield a self.w * self.h

endpoint invokable Middle(s String) -> (m String):
    yield m s[1:3]

endpoint invokable Has(key String) -> (found Bool, inside Bool):
    var m = Map[String]U64{"tea": 3}
    var a = [4]U64{1, 2, 3, 4}
    yield found m[key]?
    yield inside a[len(key)]?

endpoint invokable Shout(s String) -> (out String):
    s.Set(idx: 0, char: "X")
    yield out f"{s}!"

endpoint invokable Area(w U64, h U64) -> (a U64):
    var r = Rect{w: w, h: h}
    yield a (a)<- r.area()
)";

// Has uses the key twice, as a map key and through its length as an index into a [4]U64. "tea" is
// in the map and its length 3 is the last valid index; "milky" is neither in the map nor, at 5,
// within the array. s[1:3] of "abcdef" takes the characters at 1 and 2, and Set replaces the one
// at 0.
TEST_F(LabRun, ProbeSlicesTestsKeysAndCallsMethods) {
  const Ran ran = compile_project_and_invoke("Probe", kProbe,
                                             "invoke TEST.Middle(s: \"abcdef\")\n"
                                             "invoke TEST.Has(key: \"tea\")\n"
                                             "invoke TEST.Has(key: \"milky\")\n"
                                             "invoke TEST.Shout(s: \"hello\")\n"
                                             "invoke TEST.Area(w: 3, h: 5)\n");
  for (const char* outputs :
       {"m: bc ", "found: true inside: true ", "found: false inside: false ", "out: Xello! ", "a: 15 "}) {
    EXPECT_NE(ran.out.find("Execution Outputs ||| " + std::string(outputs) + "\n"), std::string::npos)
        << outputs << "\n"
        << ran.out;
  }
}

// The second level of a `?` test reads an argument that a missing first key
// jumps over: read again after the test, the argument must still be loaded.
constexpr const char* kNest = R"(mirel Nest

endpoint invokable Probe(k String, j String) -> (inner Bool, v U64):
    var m Map[String]Map[String]U64
    m["a"]["b"] = 5
    yield inner m[k][j]?
    yield v m[k][j]
)";

// The map holds m["a"]["b"] = 5. The key x stops the test at its first level, so j is never needed
// by the test itself, yet the next line reads m["x"]["b"] with it and must get 0. The pair a, b
// passes both levels, and a, c passes the first and stops at the second.
TEST_F(LabRun, AKeyTestLeavesItsLaterLevelsArgumentsLoaded) {
  const Ran ran = compile_project_and_invoke("Nest", kNest,
                                             "invoke TEST.Probe(k: \"x\", j: \"b\")\n"
                                             "invoke TEST.Probe(k: \"a\", j: \"b\")\n"
                                             "invoke TEST.Probe(k: \"a\", j: \"c\")\n");
  EXPECT_EQ(ran.out.find("Execution Failed!"), std::string::npos) << ran.out;
  // The first and third calls print the same outputs, so OutputsInOrder is needed to see that both
  // of them did.
  EXPECT_TRUE(OutputsInOrder(ran, {"inner: false v: 0 ", "inner: true v: 5 ", "inner: false v: 0 "}));
}

// `~x` keeps the type of x, a slice of a fixed array is a variable array,
// and a literal written into a state field takes the field's type.
constexpr const char* kTyped = R"(mirel Typed

state persistent:
    big U256
    i I64

endpoint deployer Init!():
    mutate 5, -7 -> Typed.State.big, Typed.State.i

endpoint invokable Flip!(a I64):
    mutate ~a -> Typed.State.i

endpoint invokable Get() -> (big U256, i I64):
    observe b, v <- Typed.State.big, Typed.State.i:
        yield big b
        yield i v

endpoint invokable Not(a I64, b U64) -> (x I64, y U64, t String):
    yield x ~a
    yield y ~b
    yield t typeof(~a)

endpoint invokable Tail() -> (r []U64):
    var f = [3]U64{1, 2, 3}
    yield r f[1:3]
)";

// ~5 is -6 as an I64 and ~0 is the largest value as a U64, so the signed and unsigned results
// would differ at once if the type were lost; typeof shows it directly as i64. Reading the state
// before and after Flip! shows i going from -7 to -6 while big keeps its 5.
TEST_F(LabRun, BitNotSlicesAndStateWritesKeepTheirTypes) {
  const Ran ran = compile_project_and_invoke("Typed", kTyped,
                                             "deploy TEST.Init!()\n"
                                             "invoke TEST.Get()\n"
                                             "invoke TEST.Flip!(a: 5)\n"
                                             "invoke TEST.Get()\n"
                                             "invoke TEST.Not(a: 5, b: 0)\n"
                                             "invoke TEST.Tail()\n");
  EXPECT_EQ(ran.out.find("Execution Failed!"), std::string::npos) << ran.out;
  EXPECT_TRUE(OutputsInOrder(
      ran, {"big: big(0x05) i: -7 ", "big: big(0x05) i: -6 ", "t: i64 x: -6 y: 18446744073709551615 ", "r: [2 3] "}));
}

// A class, array or map read into a variable is the variable's own value:
// changing it leaves the element, entry, field or variable read from, in a
// mutate block too, whatever the routine reads afterwards.
constexpr const char* kCopies = R"(mirel Copies

class Item:
    field n U64

class Outer:
    field inner Item

state persistent:
    items []Item

endpoint deployer Init!():
    mutate items <- Copies.State.items:
        items = append(items, Item{n: 1})

// Each reads a value into a variable and changes the variable: the value
// read from stays as it was.
endpoint invokable Element() -> (was U64, now U64):
    var xs = []Item{Item{n: 1}}
    var y = xs[0]
    y.n = 2
    return (was: xs[0].n, now: y.n)

endpoint invokable Entry() -> (was U64, now U64):
    var m = Map[String]Item{"k": Item{n: 1}}
    var y = m["k"]
    y.n = 2
    return (was: m["k"].n, now: y.n)

endpoint invokable Row() -> (was U64, now U64):
    var grid = [2][2]U64{[2]U64{1, 2}, [2]U64{3, 4}}
    var row = grid[0]
    row[1] = 9
    return (was: grid[0][1], now: row[1])

endpoint invokable Field() -> (was U64, now U64):
    var p = Outer{inner: Item{n: 1}}
    var y = p.inner
    y.n = 2
    return (was: p.inner.n, now: y.n)

endpoint invokable Assigned() -> (was U64, now U64):
    var xs = []Item{Item{n: 1}}
    var y Item
    y = xs[0]
    y.n = 2
    return (was: xs[0].n, now: y.n)

endpoint invokable Named() -> (was U64, now U64):
    var x = Item{n: 1}
    var y = x
    y.n = 2
    return (was: x.n, now: y.n)

// The same statements, with and without a read of v after them.
endpoint invokable Pair() -> (first U64, second U64):
    var v = Item{n: 1}
    var xs = []Item{v, v}
    xs[1].n = 7
    return (first: xs[0].n, second: xs[1].n)

endpoint invokable PairThenRead() -> (first U64, second U64, held U64):
    var v = Item{n: 1}
    var xs = []Item{v, v}
    xs[1].n = 7
    return (first: xs[0].n, second: xs[1].n, held: v.n)

endpoint invokable Scratch!() -> (n U64):
    mutate items <- Copies.State.items:
        var scratch = items[0]
        scratch.n += 41
        yield n scratch.n

endpoint invokable Stored() -> (n U64):
    observe items <- Copies.State.items:
        yield n items[0].n
)";

// Most routines return the source as `was` and the changed variable as `now`, so sharing would
// make the two equal: Row would give was: 9 in place of 2. Scratch! adds 41 to a copy of the
// stored 1 and gives 42 both times; had the first call changed the state, the second would give 83
// and Stored would no longer read 1.
TEST_F(LabRun, AValueBoundToAVariableIsItsOwn) {
  const Ran ran = compile_project_and_invoke("Copies", kCopies,
                                             "deploy TEST.Init!()\n"
                                             "invoke TEST.Element()\n"
                                             "invoke TEST.Entry()\n"
                                             "invoke TEST.Row()\n"
                                             "invoke TEST.Field()\n"
                                             "invoke TEST.Assigned()\n"
                                             "invoke TEST.Named()\n"
                                             "invoke TEST.Pair()\n"
                                             "invoke TEST.PairThenRead()\n"
                                             "invoke TEST.Scratch!()\n"
                                             "invoke TEST.Scratch!()\n"
                                             "invoke TEST.Stored()\n");
  // Checked first, since OutputsInOrder looks at successful outputs and would report a failed call
  // just as an output missing from the order.
  EXPECT_EQ(ran.out.find("Execution Failed!"), std::string::npos) << ran.out;
  // In the order of the calls; the second Scratch! starts from the stored 1.
  EXPECT_TRUE(OutputsInOrder(
      ran, {"now: 2 was: 1 ", "now: 2 was: 1 ", "now: 9 was: 2 ", "now: 2 was: 1 ", "now: 2 was: 1 ", "now: 2 was: 1 ",
            "first: 1 second: 7 ", "first: 1 held: 1 second: 7 ", "n: 42 ", "n: 42 ", "n: 1 "}));
}

// A class, array or map value handed out by a yield or a return, stored
// into a field or grown by append is a copy when something else may hold
// it: the output is the value at the yield, a caller's argument stays as it
// was, and the field or the grown array is apart from the value it came
// from, whatever the routine reads afterwards.
constexpr const char* kHandedOut = R"(mirel Handed

class Item:
    field n U64

class Outer:
    field inner Item

endpoint invokable Yielded() -> (it Item, now U64):
    var xs = []Item{Item{n: 1}}
    yield it xs[0]
    xs[0].n = 9
    yield now xs[0].n

func same(p Item) -> (q Item):
    return (q: p)

func kept(p Item) -> (q Item):
    yield q p

endpoint invokable Returned() -> (returned U64, yielded U64):
    var v = Item{n: 1}
    var q = same(p: v)
    q.n = 2
    var w = Item{n: 1}
    var r = (q)<- kept(p: w)
    r.n = 2
    return (returned: v.n, yielded: w.n)

// v is shared with m["k"]; the field takes a copy of it.
endpoint invokable Field() -> (inner U64, entry U64):
    var v = Item{n: 1}
    var m Map[String]Item
    m["k"] = v
    var o Outer
    o.inner = v
    m["k"].n = 9
    return (inner: o.inner.n, entry: m["k"].n)

endpoint invokable FieldThenRead() -> (inner U64, entry U64, held U64):
    var v = Item{n: 1}
    var m Map[String]Item
    m["k"] = v
    var o Outer
    o.inner = v
    m["k"].n = 9
    return (inner: o.inner.n, entry: m["k"].n, held: v.n)

func grown(xs []U64) -> (ys []U64):
    yield ys append(xs, 5)

endpoint invokable Appended() -> (row U64, argument U64):
    var g = [][]U64{[]U64{1}}
    var r = append(g[0], 2)
    var a = []U64{1}
    var ys = grown(xs: a)
    return (row: len(g[0]), argument: len(a))
)";

// Yielded changes the element after yielding it, so it keeps 1 while now reads 9. In FieldThenRead
// the change through m["k"] is seen in v as well, so held is 9, while the field filled from v
// before the change stays at 1. Appended grows g[0] and a through append, and both must keep the
// length 1.
TEST_F(LabRun, AValueHandedOutStoredInAFieldOrAppendedToIsACopy) {
  const Ran ran = compile_project_and_invoke("Handed", kHandedOut,
                                             "invoke TEST.Yielded()\n"
                                             "invoke TEST.Returned()\n"
                                             "invoke TEST.Field()\n"
                                             "invoke TEST.FieldThenRead()\n"
                                             "invoke TEST.Appended()\n");
  EXPECT_EQ(ran.out.find("Execution Failed!"), std::string::npos) << ran.out;
  // Field and FieldThenRead have the same statements and differ in one last read of v. Their entry
  // and inner values must agree, since a later read may not alter what was stored.
  EXPECT_TRUE(OutputsInOrder(ran, {"it: map[n:1] now: 9 ", "returned: 1 yielded: 1 ", "entry: 9 inner: 1 ",
                                   "entry: 9 held: 9 inner: 1 ", "argument: 1 row: 1 "}));
}

// A module's state block in one file, a routine that reads and writes it in
// another: whichever file's name comes first, the module compiles and runs,
// and its manifest does not depend on the order in which the folder lists
// the files.
constexpr const char* kGameState = R"(mirel Game

state persistent:
    board [3][3]U64

endpoint deployer Init!():
    pass
)";

// old is yielded before the write, so each call returns what the one before it stored. `var row =
// board[1]` makes row a value of its own, so changing row[2] does not reach the board; without
// `board[1] = row` the mutate block would write back the old row.
constexpr const char* kGameMove = R"(mirel Game

endpoint invokable Mark!(v U64) -> (old U64):
    mutate board <- Game.State.board:
        yield old board[1][2]
        var row = board[1]
        row[2] = v
        board[1] = row
)";

TEST_F(LabRun, AStateBlockIsKnownToEveryFileOfItsModule) {
  ASSERT_EQ(mirel({"vusk", "init", "Game"}).status, 0);
  // `vusk init` runs once in root_, and the text it writes is copied into every folder made below,
  // so the settings are identical and a difference between manifests can come just from the
  // sources.
  const std::string vusk = read("mirel.vusk");
  // The file holding the state first, second, and last by name.
  for (const auto& [state, move] : {std::pair{"base", "more"}, {"a", "b"}, {"z", "a"}}) {
    SCOPED_TRACE(std::string(state) + "/" + move);
    const std::string project = std::string(state) + "-" + move;
    // Lives outside the inner loop, because the first pass stores its manifest here for the second
    // pass to compare with.
    std::string manifest;
    // Written in both orders, each into a fresh folder.
    for (const bool state_first : {true, false}) {
      // Each order of writing gets a folder of its own, for example base-more-1 and base-more-2.
      // Overwriting files in one folder could keep their places in its listing, and the two orders
      // would not be told apart.
      const std::string folder = project + (state_first ? "-1" : "-2");
      mkdir(folder);
      write(folder + "/mirel.vusk", vusk);
      const std::pair<std::string, const char*> files[] = {{std::string(state) + ".mirel", kGameState},
                                                           {std::string(move) + ".mirel", kGameMove}};
      for (int i = 0; i < 2; ++i) {
        // With state_first the files are written as 0, 1 and otherwise as 1, 0. The names and
        // contents are the same both times; the order of creation is what changes.
        const auto& [name, text] = files[state_first ? i : 1 - i];
        write(folder + "/" + name, text);
      }
      // The folder is passed as an argument because mirel itself is started in root_, which has a
      // mirel.vusk of its own. The manifest is then read from that folder as game.yaml.
      const Ran compiled = mirel({"compile", folder});
      ASSERT_EQ(compiled.out + compiled.err, "");
      const std::string written = read(folder + "/game.yaml");
      if (state_first) {
        manifest = written;
      } else {
        EXPECT_EQ(written, manifest);
      }
    }
    // The files in the order of their names: the first one's elements first.
    const auto state_at = manifest.find("kind: state");
    // The two positions stand for the two files: the state comes from kGameState and Mark! from
    // kGameMove, so comparing them tells whose elements were placed first.
    const auto move_at = manifest.find("name: Mark!");
    ASSERT_NE(state_at, std::string::npos);
    ASSERT_NE(move_at, std::string::npos);
    // Both sides are turned into strings because state and move are char pointers, for which <
    // would compare addresses. For "base" and "more" the state must come first; for "z" and "a"
    // both sides are false and Mark! must.
    EXPECT_EQ(state_at < move_at, std::string(state) < move);
    ASSERT_EQ(InitLab(root_).out, vornel::lab::testing::kInitialized);
    // Loading the manifest from the "-1" folder is enough, as the "-2" one has been compared with
    // it. Deploying first gives the board its zeros, which the first Mark! returns as old: 0.
    const Ran ran = RunFormula(root_, "register u\nset designated.sender u\ncompile G from manifest(\"" + project +
                                          "-1/game.yaml\")\ndeploy G.Init!()\ninvoke G.Mark!(v: 7)\n"
                                          "invoke G.Mark!(v: 9)\n");
    const auto first = ran.out.find("Execution Outputs ||| old: 0 \n");
    EXPECT_NE(first, std::string::npos) << ran.out;
    // The search starts at the first call's outputs, so old: 7 must come after old: 0. It shows
    // that the second call, made with v: 9, read what the first one had stored.
    EXPECT_NE(ran.out.find("Execution Outputs ||| old: 7 \n", first), std::string::npos) << ran.out;
    // The next round calls InitLab on the same root_ and again expects kInitialized, so D is
    // cleared at the end of each round. remove_all does not treat a missing path as an error.
    std::filesystem::remove_all(path("D"));
  }
}

}  // namespace
}  // namespace mirel
