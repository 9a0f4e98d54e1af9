/*
 * Runs compile_command from start to end in a scratch folder and checks its exit status, output,
 * log records and the files it leaves. The fixture writes a project file and sources, its compile
 * method makes one run and gathers an Outcome, and FakeBackend stands where code generation would
 * be, noting each build and handing back errors or a manifest writer. The tests follow the
 * command's own order: flags, project file, sources, parsing, build, printing, manifest. A run
 * that stops early shows as an empty fake_.built. The fake lives as long as the test, so its notes
 * add up over several runs.
 */
#include "cmd/mirel/cmds/compile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cmd/mirel/cmds/compile_output.h"
#include "cmd/mirel/cmds/vusk_init.h"
#include "cmd/mirel/labtest/tests/log_records.h"
#include "cmd/mirel/tests/scratch.h"
#include "parser/parse.h"
#include "support/log.h"
#include "support/replacefile.h"

namespace mirel {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The parameter list is never closed, so the parser meets the colon where it wants ")" or a
// parameter. In the third line "endpoint invokable Ping(" takes 24 columns, which puts the colon
// at [3:25], counted from 1.
constexpr std::string_view kPing = "mirel Vault\n\nendpoint invokable Ping(:\n    pass\n";
constexpr std::string_view kPingError =
    "Unrecognized token `Colon` found at [3:25]:[3:26]\nExpected one of \")\", \"self\" or identifier";
constexpr std::string_view kPong = "mirel Vault\n\nendpoint invokable Pong():\n    pass\n";
constexpr std::string_view kSum =
    "mirel Vault\n\n// adds\nendpoint invokable Sum(a U64, b U64) -> (c U64):\n    yield c a + b\n";

// The back end as the command sees it, with what it was asked noted. The
// manifest's bytes name the format and the files, and hold a zero byte.
struct FakeBackend {
  diagnostics::LocatedErrors errors;  // the build fails with these when there are any
  ListingTable listing;
  std::ostringstream* out = nullptr;  // the command's output, read when the manifest is written
  bool chatty = false;                // logs a record of its own target while building

  std::vector<std::vector<std::string>> built;  // file names of each build
  std::vector<manifest::BinFormat> code_forms;
  std::vector<std::string> out_when_written;
  // Counts the builds that asked for a listing, to show that --debug needs a single build and a
  // plain run asks for none.
  int listings = 0;

  // The functions handed out keep a pointer to this fake, and so does the manifest writer they
  // return, so the fake must outlive both.
  CompilerBackend backend() {
    return CompilerBackend{
        .compile_manifest = [this](const std::vector<parser::ParsedFile>& files, manifest::BinFormat code,
                                   ListingTable* listed) -> std::expected<ManifestWriter, diagnostics::LocatedErrors> {
          // Logged under a target other than "mirel", so a run with --ast can show that logging is
          // off for the back end as well.
          if (chatty) support::logging::GetLogger("volm_codegen::fake").Error("building");
          std::vector<std::string> names;
          for (const auto& f : files) names.push_back(f.file_name);
          built.push_back(names);
          code_forms.push_back(code);
          // Comes after the notes above, so a failed build is counted in built too.
          if (!errors.errors.empty()) return std::unexpected(errors);
          // A null pointer means that the caller wants no listing.
          if (listed != nullptr) {
            ++listings;
            *listed = listing;
          }
          // The writer runs after this function has returned, so it holds its own copy of names.
          return [this, names](manifest::ManifestFormat format, const manifest::ManifestPieces& pieces) {
            // Keeps what the command had printed by the time it asked for the manifest, which lets
            // a test prove that printing comes first.
            out_when_written.push_back(out == nullptr ? "" : out->str());
            const std::string bytes = manifest_bytes(format, names);
            // The bytes arrive in two pieces, so a command that kept just the last piece, or wrote
            // each over the one before, would leave a wrong file.
            const std::size_t half = bytes.size() / 2;
            pieces(std::string_view(bytes).substr(0, half));
            pieces(std::string_view(bytes).substr(half));
          };
        },
    };
  }

  // For the names {"sum.mirel"} this gives the format's text, then " sum.mirel", then a zero byte
  // and "}". The length 2 is spelled out because a C string would end at the zero byte, and a
  // manifest cut there would go unnoticed.
  static std::string manifest_bytes(manifest::ManifestFormat format, const std::vector<std::string>& names) {
    std::string bytes(manifest::manifest_format_text(format));
    for (const auto& n : names) bytes += " " + n;
    return bytes + std::string("\0}", 2);
  }
};

struct Outcome {
  int status;
  std::string out;
  std::vector<std::string> log;  // messages, every one an error of "mirel"
};

// Runs in a scratch folder; the project is the folder "proj" unless a test
// says otherwise.
class CompileCommand : public CurrentScratchFolder {
 protected:
  // The base class must come first, as it sets up the scratch folder in which "proj" is made.
  void SetUp() override {
    CurrentScratchFolder::SetUp();
    support::logging::SetFilter(support::logging::ParseFilter("info"));
    support::logging::SetMaxLevel(support::logging::Level::Trace);
    mkdir("proj");
  }
  // A run with --ast leaves logging off for the whole process, so it is turned on again before the
  // next test.
  void TearDown() override {
    support::logging::SetMaxLevel(support::logging::Level::Trace);
    CurrentScratchFolder::TearDown();
  }

  // The project file of module Vault with some text replaced.
  void project(const std::vector<std::pair<std::string, std::string>>& changes = {},
               const std::string& folder = "proj") const {
    std::string text = mirelvusk_template("Vault");
    for (const auto& [from, to] : changes) {
      // Only the first occurrence is replaced. The assertion catches a template that no longer
      // holds the text; without it the change would be skipped in silence and the test would run
      // on an unchanged project.
      const auto at = text.find(from);
      ASSERT_NE(at, std::string::npos) << from;
      text.replace(at, from.size(), to);
    }
    // Each call starts from the template again and writes the whole file, so changes of an earlier
    // call do not carry over.
    write(folder + "/mirel.vusk", text);
  }
  void source(const std::string& name, std::string_view text) const { write("proj/" + name, std::string(text)); }

  // One run as a fresh process would do it: logging on at first.
  Outcome compile(const std::string& vusk_path, bool debug = false, bool ast = false) {
    // An earlier run with --ast in the same test has turned logging off, and the records of this
    // run would otherwise be lost.
    support::logging::SetMaxLevel(support::logging::Level::Trace);
    std::ostringstream out;
    fake_.out = &out;
    ::testing::internal::CaptureStderr();
    // Standard error is captured around this call alone, because the log records are read back
    // from there.
    const int status = compile_command(Compile{vusk_path, debug, ast}, fake_.backend(), out);
    Outcome outcome{status, out.str(), {}};
    for (const auto& r : labtest::records_of(::testing::internal::GetCapturedStderr())) {
      // Level and target are checked here for each record, so an Outcome need carry no more than
      // the messages.
      EXPECT_EQ(r.level + " " + r.target, "ERROR mirel") << r.message;
      outcome.log.push_back(r.message);
    }
    // out is a local of this function, so the fake must not keep its address after the return.
    fake_.out = nullptr;
    return outcome;
  }

  // Every entry of the project folder.
  std::vector<std::string> project_entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(path("proj"))) names.push_back(e.path().filename().string());
    // A directory iterator gives entries in no fixed order, so they are sorted to be compared with
    // a fixed list.
    std::ranges::sort(names);
    return names;
  }

  FakeBackend fake_;
};

// The second round puts a broken project file in the current folder, where an empty path looks.
// Getting the same message shows that the flags are checked before any file is read, and that this
// error is logged although --ast is set.
TEST_F(CompileCommand, BothFlagsReadNothing) {
  for (bool with_project : {false, true}) {
    if (with_project) write("mirel.vusk", "[mirel\nnot toml");
    const Outcome o = compile("", true, true);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_THAT(o.log, ElementsAre("Can't use both --ast and --debug together"));
  }
  EXPECT_THAT(fake_.built, IsEmpty());
}

// What stops the command before anything is parsed is logged also with
// --ast: logging goes off only once the sources are found.
TEST_F(CompileCommand, ProjectFileAndDiscoveryFailures) {
  const struct {
    const char* name;
    // Fills a fresh, empty project folder. It runs twice for each case, without and with --ast.
    std::function<void()> arrange;
    std::string vusk_path;
    std::string message;
  } cases[] = {
      {"no project file, no path", [] {}, "", "Error reading mirel.vusk file from : No such file or directory"},
      {"a path that names another file", [this] { project(); }, "proj/other.toml",
       "Error reading mirel.vusk file from proj/other.toml: No such file or directory"},
      {"a project file that does not map",
       [this] {
         // Turns the version line into "version = 2". The value stands in column 11, after the
         // seven letters and " = ", and the caret in the message follows ten spaces.
         project({{"\"0.3.4\"", "2"}});
       },
       "proj",
       "Error in mirel.vusk format: line 2, column 11:\nversion = 2\n          ^\n"
       "invalid type: integer `2`, expected a string"},
      {"no source of the module",
       [this] {
         // Neither file counts as a source of Vault: one names another module, and the other has
         // the right header line but not the .mirel ending.
         project();
         source("other.mirel", "mirel Other\n");
         source("notes.txt", kPong);
       },
       "proj/mirel.vusk", "No files found for module Vault"},
      {"a folder among the sources",
       [this] {
         project();
         source("a.mirel", kPong);
         mkdir("proj/z.mirel");
       },
       "proj", "Error reading source files from path proj: proj/z.mirel is not a regular file"},
      // Opening a FIFO would wait for a writer for good.
      {"a FIFO among the sources",
       [this] {
         project();
         source("a.mirel", kPong);
         ASSERT_EQ(::mkfifo(path("proj/x.mirel").c_str(), 0600), 0);
       },
       "proj", "Error reading source files from path proj: proj/x.mirel is not a regular file"},
      // The system's failures name the file.
      {"a source that is not UTF-8",
       [this] {
         // The bad file belongs to another module and still stops the command, since its text has
         // to be valid before the header line can rule it out.
         project();
         source("a.mirel", kPong);
         source("b.mirel", "mirel Other \xff");
       },
       "proj", "Error reading source files from path proj: proj/b.mirel: stream did not contain valid UTF-8"},
      {"a dangling link among the sources",
       [this] {
         project();
         source("a.mirel", kPong);
         fs::create_symlink("gone.mirel", path("proj/b.mirel"));
       },
       "proj/mirel.vusk",
       "Error reading source files from path proj/mirel.vusk: proj/b.mirel: No such file or directory"},
      {"a project file that is a FIFO", [this] { ASSERT_EQ(::mkfifo(path("proj/mirel.vusk").c_str(), 0600), 0); },
       "proj", "Error reading mirel.vusk file from proj: proj/mirel.vusk is not a regular file"},
      {"sources larger than the module may hold",
       [this] {
         project();
         // Each file alone may be read; together they hold too much.
         const std::string half = "mirel Vault\n" + std::string(kMaxSourceBytes / 2, '\n');
         // a.mirel and c.mirel alone are over the limit: each holds half of kMaxSourceBytes and a
         // header line of 12 bytes, which makes 24 bytes too many.
         source("a.mirel", half);
         source("b.mirel", "mirel Other\n" + std::string(kMaxSourceBytes / 2, '\n'));
         source("c.mirel", half);
       },
       "proj", "Error reading source files from path proj: the sources of module Vault are larger than 8 MiB in total"},
  };
  for (const auto& c : cases) {
    for (bool ast : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (ast ? " --ast" : ""));
      // Entries such as a FIFO or a folder named z.mirel would spoil the next case, so the project
      // folder is made anew for each run.
      fs::remove_all(path("proj"));
      mkdir("proj");
      c.arrange();
      const Outcome o = compile(c.vusk_path, false, ast);
      EXPECT_EQ(o.status, 1);
      EXPECT_EQ(o.out, "");
      EXPECT_THAT(o.log, ElementsAre(c.message));
    }
  }
  EXPECT_THAT(fake_.built, IsEmpty());
}

// The name must match "VOLM" byte for byte; other case or a trailing space makes it another
// architecture. Such a project is no error: the status is 0 and no manifest appears.
TEST_F(CompileCommand, AnArchitectureOtherThanVolmEndsSilently) {
  source("ping.mirel", kPing);  // not even parsed
  for (const char* arch : {"Volm", "volm", "VOLM "}) {
    project({{"\"VOLM\"", std::string("\"") + arch + "\""}});
    for (bool ast : {false, true}) {
      const Outcome o = compile("proj", false, ast);
      EXPECT_EQ(o.status, 0);
      EXPECT_EQ(o.out, "");
      EXPECT_THAT(o.log, IsEmpty());
    }
  }
  EXPECT_THAT(fake_.built, IsEmpty());
  EXPECT_THAT(project_entries(), ElementsAre("mirel.vusk", "ping.mirel"));
}

TEST_F(CompileCommand, SourcesThatDoNotParse) {
  project();
  source("ping.mirel", kPing);
  source("pong.mirel", kPong);
  // pong.mirel is valid, yet nothing is built: one source that does not parse stops the whole
  // module.
  Outcome o = compile("proj");
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "");
  // Each error names its file.
  EXPECT_THAT(o.log, ElementsAre("ping.mirel: " + std::string(kPingError)));

  // With --ast the same error goes to standard output instead of the log. Its line feed is escaped
  // inside a single item, where the error object for build failures would split the text in two.
  o = compile("proj", false, true);
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out,
            "{\n"
            "\"errors\": [\"ping.mirel: Unrecognized token `Colon` found at [3:25]:[3:26]\\n"
            "Expected one of \\\")\\\", \\\"self\\\" or identifier\"]\n"
            "}\n");
  EXPECT_THAT(o.log, IsEmpty());

  // Every source is parsed before the command stops, in the order of their
  // names.
  source("pong.mirel", "mirel Vault\nendpoint\n");
  // The wording is taken from the parser itself, as this part of the test is about the file name
  // in front and the order of the errors.
  const std::string pong_error =
      diagnostics::parse_error_text(parser::parse_program("mirel Vault\nendpoint\n").error());
  o = compile("proj");
  EXPECT_THAT(o.log, ElementsAre("ping.mirel: " + std::string(kPingError), "pong.mirel: " + pong_error));
  o = compile("proj", false, true);
  EXPECT_EQ(o.status, 1);
  // Builds the expected object from the same steps the command uses: reading the module's sources,
  // then collecting the parse errors of each in turn. The search for "pong.mirel: " further down
  // makes sure that the second error is really in the output.
  const auto found = read_module_sources("proj", "Vault");
  ASSERT_TRUE(found.has_value());
  std::vector<SourceParseError> errors;
  for (const SourceFile& s : *found) EXPECT_FALSE(parse_source(s, true, errors).has_value());
  EXPECT_EQ(o.out, parse_error_object(parse_errors_json(errors)));
  EXPECT_NE(o.out.find("pong.mirel: "), std::string::npos);

  EXPECT_THAT(fake_.built, IsEmpty());
  EXPECT_THAT(project_entries(), ElementsAre("mirel.vusk", "ping.mirel", "pong.mirel"));
}

TEST_F(CompileCommand, BuildFailures) {
  // ASM differs from the template's BIN, so the check of code_forms below shows that the value
  // comes from the project file.
  project({{"format = \"BIN\"", "format = \"ASM\""}});
  source("a.mirel", "mirel Vault\nfunc f():\n    pass\n");
  using diagnostics::CompileError;
  using diagnostics::LocatedError;
  const auto element = [](std::string text) { return CompileError(CompileError::Kind::ElementError, std::move(text)); };
  const struct {
    std::vector<LocatedError> errors;
    std::vector<std::string> records;
    std::string object;
  } cases[] = {
      {{{std::nullopt, CompileError(CompileError::Kind::InvalidModule, "no endpoints in module"), ""}},
       {"invalid module: no endpoints in module"},
       "{\"errors\": [\"invalid module: no endpoints in module\"]}\n\n"},
      {{{diagnostics::Location{1, 0}, element("first"), "a.mirel"}, {std::nullopt, element("second"), ""}},
       {"a.mirel: first at line 2 column 1", "second"},
       "{\"errors\": [\"a.mirel: first at line 2 column 1\", \"second\"]}\n\n"},
      // Text quoted from a source: its control characters are escaped in
      // the log, a line feed too, while the error object keeps them as JSON
      // writes them (a line feed still splits the error there).
      {{{std::nullopt, element("last\n"), ""}}, {"last\\n"}, "{\"errors\": [\"last\", \"\"]}\n\n"},
      {{{diagnostics::Location{2, 14}, CompileError(CompileError::Kind::InvalidType, "1\x1b[31m\x7f\xc2\x9b"),
         "a\x01.mirel"}},
       {"a\\x01.mirel: invalid type: 1\\x1b[31m\\x7f\\u009b at line 3 column 15"},
       "{\"errors\": [\"a\\u0001.mirel: invalid type: 1\\u001b[31m\\u007f\\u009b at line 3 column 15\"]}\n\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.records.front());
    fake_.errors = diagnostics::LocatedErrors{c.errors};
    Outcome o = compile("proj");
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.log, c.records);
    o = compile("proj", false, true);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, c.object);
    EXPECT_THAT(o.log, IsEmpty());
  }
  // The files are named by their file names; the code form is the project's.
  EXPECT_EQ(fake_.built.size(), 8u);
  EXPECT_THAT(fake_.built.back(), ElementsAre("a.mirel"));
  EXPECT_EQ(fake_.code_forms.back(), manifest::BinFormat::ASM);
  EXPECT_THAT(project_entries(), ElementsAre("a.mirel", "mirel.vusk"));
}

// Looks for the wrapper's keys at any depth. Iterating over a JSON object gives its member values,
// so one loop serves both objects and arrays, and a plain value ends the descent.
bool has_location_keys(const nlohmann::json& value) {
  if (value.is_object()) {
    for (const char* key : {"location", "end_location", "node"}) {
      if (value.contains(key)) return true;
    }
  }
  if (value.is_structured()) {
    for (const auto& member : value) {
      if (has_location_keys(member)) return true;
    }
  }
  return false;
}

TEST_F(CompileCommand, AstPrintsTheTreesAndWritesTheManifest) {
  project({{"format = \"YAML\"", "format = \"JSON\""}});
  source("pong.mirel", kPong);
  source("sum.mirel", kSum);
  fake_.chatty = true;
  const Outcome o = compile("proj", false, true);
  EXPECT_EQ(o.status, 0);
  EXPECT_THAT(o.log, IsEmpty());  // the back end's own record included

  // "[", the trees joined by ", ", "]\n" reads as one array.
  ASSERT_TRUE(o.out.ends_with("]\n"));
  const nlohmann::json trees = nlohmann::json::parse(o.out);
  ASSERT_EQ(trees.size(), 2u);
  // Puts the output together again from the parsed trees. Equality with the real output fixes the
  // indent of 2, the ", " between trees and the line feed at the end, which parsing alone would
  // not notice.
  std::string rebuilt = "[";
  std::vector<std::string> names;
  for (const auto& tree : trees) {
    if (names.size() > 0) rebuilt += ", ";
    rebuilt += tree.dump(2);
    std::vector<std::string> keys;
    for (const auto& [key, value] : tree.items()) keys.push_back(key);
    // The JSON library keeps object members sorted by key, so this order does not depend on how
    // the tree was filled.
    EXPECT_THAT(keys, ElementsAre("body", "file_name", "module"));
    EXPECT_EQ(tree["module"], "Vault");
    EXPECT_FALSE(has_location_keys(tree)) << tree.dump();
    names.push_back(tree["file_name"]);
  }
  EXPECT_EQ(o.out, rebuilt + "]\n");
  ASSERT_EQ(fake_.built.size(), 1u);
  // The trees must be printed in the order in which the files were handed to the back end.
  EXPECT_EQ(names, fake_.built[0]);
  // One function definition each, whose body is a bare statement or a yield.
  const auto pong = trees[names[0] == "pong.mirel" ? 0 : 1];
  ASSERT_EQ(pong["body"].size(), 1u);
  // A function node is an object with a single member named after its kind, so begin() reaches the
  // definition without spelling out that name.
  const auto& body = pong["body"][0].begin()->at("body");
  EXPECT_EQ(body, nlohmann::json::parse(R"([{"Pass": null}])"));

  EXPECT_EQ(read("proj/vault.json"), FakeBackend::manifest_bytes(manifest::ManifestFormat::JSON, names));
  // One manifest was written, and by then the whole output, closing bracket included, had been
  // printed.
  EXPECT_THAT(fake_.out_when_written, ElementsAre(o.out));
}

TEST_F(CompileCommand, DebugPrintsTheListingsThenWritesTheManifest) {
  project();
  source("sum.mirel", kSum);
  // The functions are given out of order, so the expected listing also shows that the command
  // prints them sorted by name.
  fake_.listing = {{"Coin/worth", {{0, "YIELD $1 0x0"}, {1, "RETURN"}}},
                   {"//clamp", {{0, "RETURN"}}},
                   {"//Init!", {{0, "LDPTR1 $0 0x4"}, {1, "RETURN"}}},
                   {"//Cap", {{0, "CARGS $0"}}}};
  const std::string listing =
      "# //Cap\n0: CARGS $0\n"
      "# //Init!\n0: LDPTR1 $0 0x4\n1: RETURN\n"
      "# //clamp\n0: RETURN\n"
      "# Coin/worth\n0: YIELD $1 0x0\n1: RETURN\n";
  const Outcome o = compile("proj", true, false);
  EXPECT_EQ(o.status, 0);
  EXPECT_THAT(o.log, IsEmpty());
  EXPECT_EQ(o.out, listing);
  // One compile gives both.
  EXPECT_EQ(fake_.built.size(), 1u);
  // The listing comes out of the same build as the manifest rather than a second one.
  EXPECT_EQ(fake_.listings, 1);
  EXPECT_THAT(fake_.out_when_written, ElementsAre(listing));
  EXPECT_EQ(read("proj/vault.yaml"), FakeBackend::manifest_bytes(manifest::ManifestFormat::YAML, {"sum.mirel"}));

  // Without a flag nothing is printed or logged, and nothing is listed.
  const Outcome plain = compile("proj");
  EXPECT_EQ(plain.out, "");
  EXPECT_THAT(plain.log, IsEmpty());
  EXPECT_EQ(fake_.listings, 1);
}

// The output name is taken relative to the folder of the project file and gets the format's
// extension: "sub/deep" as JSON in proj becomes proj/sub/deep.json. An absolute name is used as it
// stands. The project may be given as its folder, with or without a slash at the end, or as the
// file itself.
TEST_F(CompileCommand, WhereTheManifestGoes) {
  mkdir("proj/sub");
  mkdir("elsewhere");
  source("sum.mirel", kSum);
  const std::string absolute = path("elsewhere/abs");
  const struct {
    manifest::ManifestFormat format;
    std::string output, vusk_path, file;
  } cases[] = {
      {manifest::ManifestFormat::JSON, "vault", "proj", "proj/vault.json"},
      {manifest::ManifestFormat::YAML, "vault", "proj/", "proj/vault.yaml"},
      {manifest::ManifestFormat::ZUNA, "vault", "proj/mirel.vusk", "proj/vault.zuna"},
      {manifest::ManifestFormat::JSON, "sub/deep", "proj", "proj/sub/deep.json"},
      {manifest::ManifestFormat::ZUNA, absolute, "proj", "elsewhere/abs.zuna"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string format(manifest::manifest_format_name(c.format));
    project({{"format = \"YAML\"", "format = \"" + format + "\""}, {"\"vault\"", "\"" + c.output + "\""}});
    const Outcome o = compile(c.vusk_path);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, "");
    EXPECT_THAT(o.log, IsEmpty());
    EXPECT_EQ(read(c.file), FakeBackend::manifest_bytes(c.format, {"sum.mirel"}));
    // Removed so that a later row cannot pass by reading a manifest left over from this one.
    fs::remove(path(c.file));
  }

  // The project in the current folder, named by its file or by nothing.
  fs::rename(path("proj/sum.mirel"), path("sum.mirel"));
  // An empty path means the project file of the current folder, and the manifest then lands beside
  // it.
  for (const char* vusk_path : {"", "mirel.vusk", "./mirel.vusk"}) {
    SCOPED_TRACE(vusk_path);
    project({}, ".");
    const Outcome o = compile(vusk_path);
    EXPECT_THAT(o.log, IsEmpty());
    EXPECT_EQ(read("vault.yaml"), FakeBackend::manifest_bytes(manifest::ManifestFormat::YAML, {"sum.mirel"}));
    fs::remove(path("vault.yaml"));
  }

  // No folder is made for the output.
  project({{"\"vault\"", "\"out/vault\""}});
  fs::rename(path("sum.mirel"), path("proj/sum.mirel"));
  const Outcome o = compile("proj");
  EXPECT_EQ(o.status, 1);
  EXPECT_THAT(o.log, ElementsAre("file error: proj/out/vault.yaml: No such file or directory"));
  // No "out" folder was made, and the failed write left no temporary file. The entry "sub" is the
  // folder made at the start of the test.
  EXPECT_THAT(project_entries(), ElementsAre("mirel.vusk", "sub", "sum.mirel"));
}

// The manifest is replaced whole: its mode stays, a link in its place is
// replaced rather than followed, and no temporary file is left behind.
TEST_F(CompileCommand, TheManifestIsReplacedWhole) {
  project();
  source("sum.mirel", kSum);
  const std::string manifest = FakeBackend::manifest_bytes(manifest::ManifestFormat::YAML, {"sum.mirel"});
  write("proj/vault.yaml", "old manifest");
  // 0640 gives the group less than a new file commonly gets, so a manifest written with a default
  // mode would be told apart.
  ASSERT_EQ(::chmod(path("proj/vault.yaml").c_str(), 0640), 0);
  EXPECT_THAT(compile("proj").log, IsEmpty());
  EXPECT_EQ(read("proj/vault.yaml"), manifest);
  struct stat st {};
  ASSERT_EQ(::stat(path("proj/vault.yaml").c_str(), &st), 0);
  // The mask keeps the permission bits and drops the file type that st_mode also holds.
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  fs::remove(path("proj/vault.yaml"));
  write("target.yaml", "not mine");
  // A relative link is resolved from the folder it lies in, so this one leads from proj to
  // target.yaml in the scratch folder. That file must keep its text.
  fs::create_symlink("../target.yaml", path("proj/vault.yaml"));
  EXPECT_THAT(compile("proj").log, IsEmpty());
  EXPECT_FALSE(fs::is_symlink(path("proj/vault.yaml")));
  EXPECT_EQ(read("proj/vault.yaml"), manifest);
  EXPECT_EQ(read("target.yaml"), "not mine");
  EXPECT_THAT(project_entries(), ElementsAre("mirel.vusk", "sum.mirel", "vault.yaml"));
}

TEST_F(CompileCommand, AManifestThatCannotBeReplacedStaysAsItWas) {
  // Permission bits do not stop the superuser, so neither row would fail as expected.
  if (::geteuid() == 0) GTEST_SKIP() << "the superuser writes anywhere";
  project();
  source("sum.mirel", kSum);
  write("proj/vault.yaml", "old manifest");
  // Renaming a new file over the manifest needs write permission on the folder alone, so the first
  // row demands that the manifest's own mode is respected too. In the second, 0555 still lets the
  // sources be listed and read, but no file can be created beside them.
  const struct {
    const char* what;
    const char* entry;
    mode_t mode;
  } cases[] = {
      {"a read-only manifest", "proj/vault.yaml", 0444},
      {"a read-only folder", "proj", 0555},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(::chmod(path(c.entry).c_str(), c.mode), 0);
    const Outcome o = compile("proj");
    EXPECT_EQ(o.status, 1);
    EXPECT_THAT(o.log, ElementsAre("file error: proj/vault.yaml: Permission denied"));
    EXPECT_EQ(read("proj/vault.yaml"), "old manifest");
    EXPECT_THAT(project_entries(), ElementsAre("mirel.vusk", "sum.mirel", "vault.yaml"));
    // Gives write permission back, so that the next row meets just its own obstacle and the
    // scratch folder can be removed at the end.
    ASSERT_EQ(::chmod(path(c.entry).c_str(), c.entry == std::string("proj") ? 0755 : 0644), 0);
  }
}

}  // namespace
}  // namespace mirel
