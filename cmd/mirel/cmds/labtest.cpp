#include "cmd/mirel/cmds/labtest.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <set>
#include <variant>

#include "cmd/mirel/backend.h"
#include "cmd/mirel/cmds/commands.h"
#include "cmd/mirel/cmds/compile.h"
#include "cmd/mirel/labtest/lines.h"
#include "cmd/mirel/labtest/shown.h"
#include "cmd/mirel/labtest/stop_signals.h"
#include "cmd/mirel/labtest/test_comments.h"
#include "cmd/mirel/project/header.h"
#include "codegen/types.h"
#include "manifest/text_forms.h"
#include "support/invariant.h"
#include "support/log.h"

namespace mirel {

namespace {

using support::logging::Logger;

// A labtest that found nothing to test, or anything that failed.
constexpr int kFailed = 1;

// The field types of each class of the manifest, by class name.
using ClassFields = std::map<std::string, std::vector<std::string>, std::less<>>;

// Whether a value of the type (its text form: "map[string][]u64", a class
// by its name) may print as any text: a String in it, or in a field of a
// class in it. A class the manifest does not hold may.
bool holds_text(std::string_view type, const ClassFields& classes, std::set<std::string_view>& seen) {
  for (std::size_t from = 0; from < type.size();) {
    const std::size_t to = std::min(type.find_first_of("[]", from), type.size());
    const std::string_view word = type.substr(from, to - from);
    from = to + 1;
    // Between brackets: nothing ([]), or an array's length.
    if (word.empty() || std::isdigit(static_cast<unsigned char>(word.front()))) continue;
    if (const auto kind = codegen::kind_of_text_form(word)) {
      if (*kind == codegen::TypeKind::String || *kind == codegen::TypeKind::Fstring) return true;
      continue;
    }
    if (codegen::names_builtin_type(word)) continue;  // the map word
    const auto found = classes.find(word);
    if (found == classes.end()) return true;
    // A class reached again adds nothing.
    if (!seen.insert(found->first).second) continue;
    for (const std::string& field : found->second) {
      if (holds_text(field, classes, seen)) return true;
    }
  }
  return false;
}

// How the lab prints a value of the type: any text where it may hold one,
// else by its kind. A kind the lab's outputs never hold (a context value)
// may print as anything.
labtest::PrintedAs printed_as(std::string_view type, const ClassFields& classes) {
  using labtest::PrintedAs;
  std::set<std::string_view> seen;
  if (holds_text(type, classes, seen)) return PrintedAs::Text;
  if (type.starts_with('[') || type.starts_with("map[") || classes.contains(type)) return PrintedAs::Collection;
  switch (codegen::kind_of_text_form(type).value_or(codegen::TypeKind::String)) {
    case codegen::TypeKind::U64: return PrintedAs::Unsigned;
    case codegen::TypeKind::I64: return PrintedAs::Signed;
    case codegen::TypeKind::U256:
    case codegen::TypeKind::I256: return PrintedAs::BigInteger;
    case codegen::TypeKind::Bool: return PrintedAs::Bool;
    case codegen::TypeKind::Bytes: return PrintedAs::Bytes;
    case codegen::TypeKind::Address: return PrintedAs::Address;
    default: return PrintedAs::Text;
  }
}

// The module's manifest as the lab reads it (code as bytecode, the ZUNA
// form), and what each routine returns, to read the lab's output by.
support::Result<labtest::LabModule> build_test_manifest(const std::vector<parser::ParsedFile>& files) {
  auto built = compile_module_manifest(files, manifest::BinFormat::BIN);
  if (!built) return support::Fail(diagnostics::shown_located_errors_text(built.error()));
  labtest::LabModule module;
  const std::string bytes = manifest::manifest_file_bytes(*built, manifest::ManifestFormat::ZUNA);
  module.manifest.assign(bytes.begin(), bytes.end());
  ClassFields classes;
  for (const manifest::ElementData& element : built->elements) {
    if (const auto* c = std::get_if<manifest::BuiltClass>(&element)) {
      std::vector<std::string>& fields = classes[c->name];
      for (const manifest::BuiltTypefield& field : c->fields) fields.push_back(field.type);
    }
  }
  for (const manifest::ElementData& element : built->elements) {
    const auto* routine = std::get_if<manifest::BuiltRoutine>(&element);
    if (routine == nullptr || !routine->class_name.empty()) continue;
    std::vector<labtest::DeclaredOutput>& outputs = module.outputs[routine->name];
    for (const manifest::BuiltTypefield& field : routine->returns) {
      outputs.push_back({field.label, printed_as(field.type, classes)});
    }
  }
  return module;
}

// The module named on the command line, or those that the header lines of
// the listed sources name. Nothing when a source cannot be read.
std::optional<std::set<std::string>> modules_to_test(Logger& log, const Labtest& args,
                                                     const std::vector<std::string>& sources) {
  if (!args.module.empty()) return std::set<std::string>{args.module};
  std::set<std::string> modules;
  for (const std::string& name : sources) {
    auto text = read_source_text(name);
    if (!text) {
      log.Error("file error reading {}: {}", labtest::shown(name), text.error().Message());
      return std::nullopt;
    }
    if (auto module = first_header_rest(*text)) modules.insert(std::move(*module));
  }
  return modules;
}

// A comment line whose trimmed text begins with "//", white space and the
// marker.
std::string test_comment(char marker) {
  const std::string ws = labtest::white_space_run();
  return "^" + ws + "//" + ws + marker;
}

// How a module's test went, and whether the command goes on.
enum class Then { Passed, Failed, Stop };

Then test_module(Logger& log, const std::string& module, const Labtest& args, const TestManifestBuilder& build,
                 const labtest::LabLimits& limits) {
  log.Info("Testing module: {}", labtest::shown(module));
  auto sources = read_module_sources(".", module);
  if (!sources) {
    log.Error("Error reading source files: {}", labtest::shown(sources.error().Message()));
    return Then::Stop;
  }
  if (sources->empty()) {
    log.Error("No files found for module {}", labtest::shown(module));
    return Then::Stop;
  }
  const std::vector<parser::ParsedFile> parsed = parse_test_sources(*sources);
  if (parsed.size() < sources->size()) return Then::Failed;

  auto lab_module = build(parsed);
  if (!lab_module) {
    log.Error("{}", lab_module.error().Message());
    return Then::Stop;
  }

  // Pairs are made by rank across all the module's files, in the order of
  // their names.
  static const labtest::LinePatterns invocation({test_comment('<')});
  static const labtest::LinePatterns expectation({test_comment('>')});
  std::vector<labtest::SourceTestComments> comments;
  std::vector<labtest::CommentLine> invocations, expectations;
  for (const SourceFile& source : *sources) {
    comments.push_back({source.file_name, labtest::comment_lines(source.text, invocation),
                        labtest::comment_lines(source.text, expectation)});
    std::ranges::copy(comments.back().invocations, std::back_inserter(invocations));
    std::ranges::copy(comments.back().expectations, std::back_inserter(expectations));
  }
  if (invocations.size() != expectations.size()) {
    // Counts that differ always leave a comment without its partner.
    const std::optional<std::string> unpaired = labtest::first_unpaired(comments);
    support::Check(unpaired.has_value(), "test comments of different counts all paired");
    log.Error("Number of test invocations (<) {} doesn't match the number of expected outpust (>) {}\n{}",
              invocations.size(), expectations.size(), *unpaired);
    return Then::Stop;
  }
  std::vector<labtest::TestCase> tests;
  tests.reserve(invocations.size());
  for (std::size_t i = 0; i < invocations.size(); ++i) {
    tests.push_back({std::move(invocations[i].text), std::move(expectations[i].text)});
  }

  auto passed = labtest::run_lab_tests(*lab_module, tests, args.vornel_cmd, limits);
  if (!passed) {
    log.Error("Error running tests: {}", passed.error().Message());
    return Then::Failed;
  }
  return *passed == tests.size() ? Then::Passed : Then::Failed;
}

}  // namespace

std::vector<parser::ParsedFile> parse_test_sources(const std::vector<SourceFile>& sources) {
  std::vector<parser::ParsedFile> parsed;
  std::vector<SourceParseError> unused;
  for (const SourceFile& source : sources) {
    if (auto file = parse_source(source, false, unused)) parsed.push_back(std::move(*file));
  }
  return parsed;
}

int labtest_command(const Labtest& args, const std::vector<std::string>& sources, const TestManifestBuilder& build,
                    const labtest::LabLimits& limits) {
  Logger& log = support::logging::GetLogger("mirel");
  // From here a signal stops the lab child and removes the temporary
  // folder before the command ends.
  const labtest::StopSignals signals;
  labtest::LabLimits run_limits = limits;
  run_limits.stop_fd = signals.fd();

  const auto modules = modules_to_test(log, args, sources);
  if (!modules) return kFailed;
  if (modules->empty()) {
    log.Error("No module found: no source file of the current folder has a header line");
    return kFailed;
  }
  bool all_passed = true;
  for (const std::string& module : *modules) {
    if (signals.received() != 0) return signals.exit_status();
    const Then then = test_module(log, module, args, build, run_limits);
    if (signals.received() != 0) return signals.exit_status();
    if (then != Then::Passed) all_passed = false;
    if (then == Then::Stop) break;
  }
  return all_passed ? 0 : kFailed;
}

int run_labtest(const Labtest& args, const std::vector<std::string>& sources) {
  return labtest_command(args, sources, build_test_manifest);
}

}  // namespace mirel
