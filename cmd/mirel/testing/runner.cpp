/*
 * Runs a module's tests by starting the lab program once per step in a temporary folder and
 * counting the tests that pass. run_lab_tests creates the folder, gives it to a LabRun and sends
 * the result of run_all through finish, which removes the folder. prepare has to come before the
 * tests, since it makes the lab directory and loads the logic they call. run_test then builds a
 * formula, runs it and has the output judged; a test that does not pass is only counted, but an
 * error stops the run.
 */
#include "cmd/mirel/testing/runner.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <fmt/format.h>
#include <re2/re2.h>

#include "cmd/mirel/testing/judge.h"
#include "cmd/mirel/testing/lines.h"
#include "cmd/mirel/testing/test_folder.h"
#include "support/format.h"
#include "support/log.h"
#include "support/process.h"

namespace mirel::testing {

namespace {

using support::logging::Logger;

// The name under which the lab holds the module, and the formula file.
constexpr std::string_view kLogic = "TEST";
// One file serves the load and then each test, overwritten every time, so lab processes must run
// one after another. The lab gets this bare name because it starts in the run's folder; this
// process writes through formula_path_.
constexpr std::string_view kFormulaFile = "test.logic";
constexpr std::string_view kInitialized = "successfully initialized Vornel";

std::unexpected<support::Error> system_error(int code) { return support::Fail(std::strerror(code)); }

// Writes the whole file anew.
support::Status write_file(const std::string& path, std::string_view text) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return system_error(errno);
  // errno is saved at once because the fclose below may change it.
  const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  const int write_error = errno;
  // fclose comes first in the condition so that the file is closed in either case. It also flushes
  // the buffer, so a full disk may show only here; an earlier write error is the one reported.
  if (std::fclose(f) != 0 && written) return system_error(errno);
  if (!written) return system_error(write_error);
  return {};
}

// One module's run: the lab program, started each time in the run's own
// folder, where its lab directory and the formula file live.
class LabRun {
 public:
  LabRun(Logger& log, std::string folder, std::string_view vornel_cmd)
      : log_(log),
        folder_(std::move(folder)),
        formula_path_((std::filesystem::path(folder_) / kFormulaFile).string()),
        vornel_cmd_(vornel_cmd) {}

  // The lab's standard output.
  support::Result<std::string> lab(std::vector<std::string> args) const {
    // The program itself has to be the first argument.
    args.insert(args.begin(), vornel_cmd_);
    auto ran = support::RunProcess(args, folder_);
    if (!ran) return std::unexpected(ran.error());
    // Only the standard output is handed on, and the callers tell success from its text.
    return std::move(ran->out);
  }
  support::Result<std::string> run_formula(std::string_view text) const {
    if (auto st = write_file(formula_path_, text); !st) return std::unexpected(st.error());
    return lab({"run", std::string(kFormulaFile)});
  }

  // Makes the lab directory and loads the manifest into it as the logic.
  support::Status prepare(std::span<const std::uint8_t> manifest) const {
    // For the manifest bytes 01 02 the third line reads "compile TEST from manifest(0x0102)". The
    // closing "exit" makes the lab save the logic, which the later processes need to find.
    const std::string load = fmt::format(
        "register TestUser\nset designated.sender TestUser\ncompile {} from manifest(0x{})\nexit\n", kLogic,
        support::HexEncode(manifest));
    if (auto st = write_file(formula_path_, load); !st) return st;
    log_.Debug("Logic file created: {}", formula_path_);

    auto init = lab({"init"});
    if (!init) return std::unexpected(init.error());
    if (!init->starts_with(kInitialized)) return support::Fail("lab init failed: " + *init);
    log_.Debug("Vornel initialized");

    auto loaded = lab({"run", std::string(kFormulaFile)});
    if (!loaded) return std::unexpected(loaded.error());
    // Success shows as a line that begins with "logic 'TEST' [". Without one, the whole output
    // becomes the error text.
    const auto compiled = marked_lines(*loaded, {"^logic '" + literal_pattern(kLogic) + "' \\["});
    if (compiled.empty()) return support::Fail("compiler error: " + *loaded);
    log_.Debug("Logic compiled successfully: {}", compiled.front());
    return {};
  }

  // Runs one test; false when it did not pass.
  support::Result<bool> run_test(const TestCase& test) const {
    const std::string invocation = clean_test_line(test.invocation);
    const std::string expectation = clean_test_line(test.expected);
    const auto formula = test_formula(invocation);
    // A malformed invocation counts as a test that did not pass, not as an error, so the remaining
    // tests still run.
    if (!formula) {
      log_.Error("Invalid function call, not matching the pattern <invoke|deploy> {}.<function>(): {}", kLogic,
                 invocation);
      return false;
    }
    auto output = run_formula(*formula);
    if (!output) return std::unexpected(output.error());
    auto verdict = judge_test_output(invocation, expectation, *output);
    if (!verdict) return std::unexpected(verdict.error());
    return *verdict == TestVerdict::Passed;
  }

  support::Status run_all(std::span<const std::uint8_t> manifest, const std::vector<TestCase>& tests) const {
    if (auto st = prepare(manifest); !st) return st;
    std::size_t passed = 0;
    for (const TestCase& test : tests) {
      // An error leaves the loop at once, and then no summary is logged.
      auto ok = run_test(test);
      if (!ok) return std::unexpected(ok.error());
      if (*ok) ++passed;
    }
    // With 8 tests of which 7 passed this logs "7 / 8 tests passed, 1 failed". An empty list still
    // goes through prepare and logs zeros.
    log_.Info("{} / {} tests passed, {} failed", passed, tests.size(), tests.size() - passed);
    return {};
  }

  // Removes the folder with everything in it; its failure replaces result.
  support::Status finish(support::Status result) const {
    // With an error code, remove_all reports a file system failure here instead of throwing it.
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
    if (ec) return support::Fail(ec.message());
    log_.Debug("Temporary folder removed: {}", folder_);
    return result;
  }

 private:
  Logger& log_;
  std::string folder_;
  std::string formula_path_;
  std::string vornel_cmd_;
};

}  // namespace

std::optional<std::string> test_formula(std::string_view invocation) {
  // Static, so the pattern is compiled once and not for each test. The match may begin anywhere in
  // the line, and the greedy group runs to the last "(".
  static const RE2 call("(?:invoke|deploy)" + white_space_run() + literal_pattern(kLogic) + "\\.(.*)\\(");
  std::string name;
  if (!RE2::PartialMatch(invocation, call, &name)) return std::nullopt;
  std::string formula = std::string(invocation) + "\n";
  // "invoke TEST.Save!(n: 5)" gives the name "Save!" and so gets an "exit" line; "invoke
  // TEST.Bump(n: 5, up: true)" gives "Bump" and stays a single line.
  if (name.ends_with('!') || name.ends_with('$')) formula += "exit\n";
  return formula;
}

support::Status run_lab_tests(std::span<const std::uint8_t> manifest, const std::vector<TestCase>& tests,
                              std::string_view vornel_cmd) {
  Logger& log = support::logging::GetLogger(kLogTarget);
  auto folder = create_test_folder();
  if (!folder) return std::unexpected(folder.error());
  log.Debug("Temporary folder created: {}", *folder);
  const LabRun run(log, *folder, vornel_cmd);
  // The argument is evaluated first, so the last lab process has ended before finish removes the
  // folder. An error from run_all takes the same way and is cleaned up after as well.
  return run.finish(run.run_all(manifest, tests));
}

}  // namespace mirel::testing
