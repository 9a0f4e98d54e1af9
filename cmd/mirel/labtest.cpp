/*
 * Tests modules through comments in their own sources. The modules come from the command line or
 * from header lines; each one's sources are read, parsed and built into a manifest, and its marked
 * comment lines become test cases for the lab runner. The manifest builder is passed in, so this
 * flow does not depend on the backend, and problems are reported through the log.
 */
#include "cmd/mirel/labtest.h"

#include <optional>
#include <set>

#include "cmd/mirel/backend.h"
#include "cmd/mirel/commands.h"
#include "cmd/mirel/compile.h"
#include "cmd/mirel/header.h"
#include "cmd/mirel/testing/lines.h"
#include "cmd/mirel/testing/runner.h"
#include "support/log.h"

namespace mirel {

namespace {

using support::logging::Logger;

// The module's manifest as the lab reads it: code as bytecode, the ZUNA
// form.
support::Result<support::Bytes> build_test_manifest(const std::vector<parser::ParsedFile>& files) {
  auto built = program_backend().compile_manifest(files, manifest::BinFormat::BIN, nullptr);
  if (!built) return support::Fail(built.error());
  // The backend's result is itself a function that renders the manifest in the format asked for.
  const std::string bytes = (*built)(manifest::ManifestFormat::ZUNA);
  return support::Bytes(bytes.begin(), bytes.end());
}

// The module named on the command line, or those that the header lines of
// the listed sources name. Nothing when a source cannot be read.
std::optional<std::set<std::string>> modules_to_test(Logger& log, const Labtest& args,
                                                     const std::vector<std::string>& sources) {
  // A module named on the command line makes reading the listed sources needless here.
  if (!args.module.empty()) return std::set<std::string>{args.module};
  // The set drops duplicates, since several files may name one module, and gives the sorted order
  // of the runs.
  std::set<std::string> modules;
  for (const std::string& name : sources) {
    auto text = read_source_text(name);
    if (!text) {
      log.Error("file error reading {}: {}", name, text.error().Message());
      // Differs from an empty set: nothing means a source could not be read, while an empty set
      // means that no header was found.
      return std::nullopt;
    }
    if (auto module = first_header_rest(*text)) modules.insert(std::move(*module));
  }
  return modules;
}

// A line whose trimmed text begins with "//", white space and the marker.
std::string test_comment(char marker) {
  const std::string ws = testing::white_space_run();
  return "^" + ws + "//" + ws + marker;
}

// Says whether the remaining modules are still tested after this one; Stop abandons them all.
enum class Then { NextModule, Stop };

// Sources that do not parse and errors from the lab run let the next module proceed. Unreadable or
// absent sources, a failed build and unequal comment counts end the whole run.
Then test_module(Logger& log, const std::string& module, const Labtest& args, const TestManifestBuilder& build) {
  log.Info("Testing module: {}", module);
  auto sources = read_module_sources(".", module);
  if (!sources) {
    log.Error("Error reading source files: {}", sources.error().Message());
    return Then::Stop;
  }
  if (sources->empty()) {
    log.Error("No files found for module {}", module);
    return Then::Stop;
  }
  const std::vector<parser::ParsedFile> parsed = parse_test_sources(*sources);
  // Sources that fail to parse are left out of the result, so a shorter list means the module is
  // incomplete and must not be built.
  if (parsed.size() < sources->size()) return Then::NextModule;

  auto manifest = build(parsed);
  if (!manifest) {
    log.Error("{}", manifest.error().Message());
    return Then::Stop;
  }

  // Pairs are made by rank across all the module's files.
  static const std::vector<std::string> invocation{test_comment('<')};
  // Being static, both patterns are built once, on the first call to get here.
  static const std::vector<std::string> expectation{test_comment('>')};
  std::vector<std::string> invocations, expectations;
  // Files add to the same two lists in turn, so a pair may span files: with two "<" and one ">" in
  // the first file and one ">" in the second, the second "<" is paired with the second file's ">".
  for (const SourceFile& source : *sources) {
    std::ranges::move(testing::marked_lines(source.text, invocation), std::back_inserter(invocations));
    std::ranges::move(testing::marked_lines(source.text, expectation), std::back_inserter(expectations));
  }
  // The pairing loop indexes both lists by the invocations' count, so it relies on equal lengths.
  // Two empty lists pass, and the lab is then called without test cases.
  if (invocations.size() != expectations.size()) {
    log.Error("Number of test invocations (<) {} doesn't match the number of expected outpust (>) {}",
              invocations.size(), expectations.size());
    return Then::Stop;
  }
  std::vector<testing::TestCase> tests;
  tests.reserve(invocations.size());
  for (std::size_t i = 0; i < invocations.size(); ++i) {
    tests.push_back({std::move(invocations[i]), std::move(expectations[i])});
  }

  if (auto run = testing::run_lab_tests(*manifest, tests, args.vornel_cmd); !run) {
    log.Error("Error running tests: {}", run.error().Message());
  }
  return Then::NextModule;
}

}  // namespace

std::vector<parser::ParsedFile> parse_test_sources(const std::vector<SourceFile>& sources) {
  std::vector<parser::ParsedFile> parsed;
  // parse_source needs a list for errors; nothing here reads it, and a failed source shows only by
  // its absence from the result.
  std::vector<SourceParseError> unused;
  for (const SourceFile& source : sources) {
    if (auto file = parse_source(source, false, unused)) parsed.push_back(std::move(*file));
  }
  return parsed;
}

void labtest(const Labtest& args, const std::vector<std::string>& sources, const TestManifestBuilder& build) {
  Logger& log = support::logging::GetLogger("mirel");
  const auto modules = modules_to_test(log, args, sources);
  if (!modules) return;
  for (const std::string& module : *modules) {
    if (test_module(log, module, args, build) == Then::Stop) return;
  }
}

int run_labtest(const Labtest& args, const std::vector<std::string>& sources) {
  labtest(args, sources, build_test_manifest);
  return 0;
}

}  // namespace mirel
