#include "cmd/mirel/labtest/runner.h"

#include <poll.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <fmt/format.h>
#include <re2/re2.h>

#include "cmd/mirel/labtest/judge.h"
#include "cmd/mirel/labtest/lines.h"
#include "cmd/mirel/labtest/shown.h"
#include "cmd/mirel/labtest/test_folder.h"
#include "support/format.h"
#include "support/lines.h"
#include "support/log.h"
#include "support/process.h"
#include "support/readfile.h"
#include "support/regex_classes.h"

namespace mirel::labtest {

namespace {

using support::logging::Logger;

// The name under which the lab holds the module, and the formula file.
constexpr std::string_view kLogic = "TEST";
constexpr std::string_view kFormulaFile = "test.logic";
constexpr std::string_view kInitialized = "successfully initialized Vornel";
constexpr std::string_view kStopped = "stopped by a signal";
constexpr std::string_view kEndedEarly = "the lab's output ended early";
// How long a lab's output may stay open after the lab exited: a process it
// started in the background and left holding it.
constexpr std::chrono::milliseconds kHeldOutputLimit = std::chrono::seconds(1);

// Writes the whole file anew; an error names the file.
support::Status write_file(const std::string& path, std::string_view text) {
  const auto failed = [&path](int code) { return support::Failf("cannot write '{}': {}", path, std::strerror(code)); };
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return failed(errno);
  const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  const int write_error = errno;
  if (std::fclose(f) != 0 && written) return failed(errno);
  if (!written) return failed(write_error);
  return {};
}

std::string duration_text(std::chrono::milliseconds time) {
  if (time.count() % 1000 == 0) return fmt::format("{} s", time.count() / 1000);
  return fmt::format("{} ms", time.count());
}

// The last line of text that holds more than white space, trimmed.
std::string_view last_line(std::string_view text) {
  const auto lines = support::SplitLines(text);
  for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
    if (const std::string_view trimmed = trim_white_space(*line); !trimmed.empty()) return trimmed;
  }
  return {};
}

// Why a lab run does not count: a limit stopped it, or it did not exit
// with status 0. Nothing for a run that counts.
std::optional<std::string> failure_text(const support::ProcessOutput& ran, const LabLimits& limits) {
  switch (ran.end) {
    case support::ProcessEnd::TimeLimit: return "the lab did not finish within " + duration_text(limits.time);
    case support::ProcessEnd::OutputLimit:
      return "the lab printed more than " + support::ByteSizeText(limits.output_bytes);
    case support::ProcessEnd::OutputHeld: return "the lab exited but a process it started still holds its output";
    case support::ProcessEnd::Cancelled: return std::string(kStopped);
    case support::ProcessEnd::Exited: break;
  }
  if (ran.signal != 0) return fmt::format("the lab ended with signal {}", ran.signal);
  if (ran.status == 0) return std::nullopt;
  std::string text = fmt::format("the lab ended with status {}", ran.status);
  if (const std::string_view line = last_line(ran.err); !line.empty()) text += fmt::format(": {}", shown(line));
  return text;
}

// What one start of the lab printed on standard output, and why the run
// does not count, if it does not.
struct LabOutput {
  std::string text;
  // The last line of its standard error that holds more than white space.
  std::string last_error;
  std::optional<std::string> failure;
  // A run stopped for its time: the lab is not asked again for the module.
  bool hung = false;
};

// The lab's output stopped before the answer it owed (it was cut short, or
// closed): said so, with the lab's last word on standard error.
std::string ended_early(const LabOutput& out) {
  if (out.last_error.empty()) return std::string(kEndedEarly);
  return fmt::format("{}: {}", kEndedEarly, shown(out.last_error));
}

// Whether the load's output reaches the lab's answer to the compile line:
// the lab echoes each formula line (">>  compile TEST from manifest(…)")
// before it answers, so some text must follow that echo.
bool answers_compile(std::string_view output) {
  static const std::string ws(support::kUnicodeSpaceClass);
  static const RE2 echo("^>>" + ws + "*compile" + ws + "+" + literal_pattern(kLogic) + "(?:" + ws + "|$)");
  bool echoed = false;
  for (const std::string_view piece : support::SplitLines(output)) {
    const std::string_view line = trim_white_space(piece);
    if (echoed && !line.empty()) return true;
    echoed = echoed || RE2::PartialMatch(line, echo);
  }
  return false;
}

// The run's folder, removed with everything in it on every way out of the
// run, a thrown std::bad_alloc included; remove() reports how that went.
class TestFolder {
 public:
  explicit TestFolder(std::string path) : path_(std::move(path)) {}
  TestFolder(const TestFolder&) = delete;
  TestFolder& operator=(const TestFolder&) = delete;
  ~TestFolder() {
    if (!removed_) {
      std::error_code ec;
      std::filesystem::remove_all(path_, ec);
    }
  }
  const std::string& path() const { return path_; }

  // The removal's failure replaces result.
  template <class T>
  support::Result<T> remove(Logger& log, support::Result<T> result) {
    removed_ = true;
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
    if (ec) return support::Failf("cannot remove temporary folder '{}': {}", path_, ec.message());
    log.Debug("Temporary folder removed: {}", path_);
    return result;
  }

 private:
  std::string path_;
  bool removed_ = false;
};

// One module's run: the lab program, started each time in the run's own
// folder, where its lab directory and the formula file live.
class LabRun {
 public:
  LabRun(Logger& log, const std::string& folder, std::string_view vornel_cmd, const LabLimits& limits)
      : log_(log),
        folder_(folder),
        formula_path_((std::filesystem::path(folder_) / kFormulaFile).string()),
        vornel_cmd_(vornel_cmd),
        limits_(limits) {}

  support::Result<std::size_t> run_all(const LabModule& module, const std::vector<TestCase>& tests) const {
    if (auto st = prepare(module.manifest); !st) return std::unexpected(st.error());
    std::size_t passed = 0;
    // A lab that hung once would most likely hang on every later test too.
    bool hung = false;
    for (const TestCase& test : tests) {
      auto ok = run_test(module, test, hung);
      if (!ok) return std::unexpected(ok.error());
      if (*ok) ++passed;
    }
    log_.Info("{} / {} tests passed, {} failed", passed, tests.size(), tests.size() - passed);
    return passed;
  }

 private:
  bool stop_requested() const {
    if (limits_.stop_fd < 0) return false;
    pollfd stop{limits_.stop_fd, POLLIN, 0};
    return ::poll(&stop, 1, 0) > 0;
  }

  // The lab's standard output; a stop ends the run.
  support::Result<LabOutput> lab(std::vector<std::string> args) const {
    if (stop_requested()) return support::Fail(std::string(kStopped));
    args.insert(args.begin(), vornel_cmd_);
    const support::ProcessLimits limits{.time = limits_.time,
                                        .outputBytes = limits_.output_bytes,
                                        .cancelFd = limits_.stop_fd,
                                        .heldOutput = kHeldOutputLimit};
    auto ran = support::RunProcess(args, folder_, limits);
    if (!ran) return support::Failf("cannot start lab program '{}': {}", vornel_cmd_, ran.error().Message());
    if (ran->end == support::ProcessEnd::Cancelled) return support::Fail(std::string(kStopped));
    return LabOutput{std::move(ran->out), std::string(last_line(ran->err)), failure_text(*ran, limits_),
                     ran->end == support::ProcessEnd::TimeLimit};
  }
  // A start that the module cannot do without: a run that does not count
  // ends the module's run.
  support::Result<LabOutput> lab_to_end(std::vector<std::string> args) const {
    auto out = lab(std::move(args));
    if (!out) return std::unexpected(out.error());
    if (out->failure) return support::Fail(std::move(*out->failure));
    return out;
  }
  support::Result<LabOutput> run_formula(std::string_view text) const {
    if (auto st = write_file(formula_path_, text); !st) return std::unexpected(st.error());
    return lab({"run", std::string(kFormulaFile)});
  }

  // Makes the lab directory and loads the manifest into it as the logic.
  support::Status prepare(const std::vector<std::uint8_t>& manifest) const {
    static const LinePatterns compile_line({"^logic '" + literal_pattern(kLogic) + "' \\["});
    const std::string load =
        fmt::format("register TestUser\nset designated.sender TestUser\ncompile {} from manifest(0x{})\nexit\n", kLogic,
                    support::HexEncode(manifest));
    if (auto st = write_file(formula_path_, load); !st) return st;
    log_.Debug("Logic file created: {}", formula_path_);

    auto init = lab_to_end({"init"});
    if (!init) return std::unexpected(init.error());
    if (!init->text.starts_with(kInitialized)) {
      // Nothing, or the greeting's beginning only.
      if (kInitialized.starts_with(init->text)) return support::Fail(ended_early(*init));
      return support::Fail("lab init failed: " + shown_lines(init->text));
    }
    log_.Debug("Vornel initialized");

    auto loaded = lab_to_end({"run", std::string(kFormulaFile)});
    if (!loaded) return std::unexpected(loaded.error());
    const auto compiled = compile_line.lines(loaded->text);
    if (compiled.empty()) {
      if (!answers_compile(loaded->text)) return support::Fail(ended_early(*loaded));
      return support::Fail("compiler error: " + shown_lines(loaded->text));
    }
    log_.Debug("Logic compiled successfully: {}", shown(compiled.front()));
    return {};
  }

  // Runs one test, unless an earlier one hung the lab; false when it did
  // not pass.
  support::Result<bool> run_test(const LabModule& module, const TestCase& test, bool& hung) const {
    const std::string invocation = clean_test_line(test.invocation);
    const std::string expectation = clean_test_line(test.expected);
    const auto call = test_call(invocation);
    if (!call) {
      log_.Error("Invalid function call, not matching the pattern <invoke|deploy> {}.<function>(): {}", kLogic,
                 shown(invocation));
      return false;
    }
    if (hung) {
      log_.Error("Test failed: {} => not run: the lab did not finish an earlier test within {}\n{}", shown(invocation),
                 duration_text(limits_.time), expected_line(expectation));
      return false;
    }
    auto output = run_formula(call->formula);
    if (!output) return std::unexpected(output.error());
    if (output->failure) {
      log_.Error("Test failed: {} => {}\n{}", shown(invocation), *output->failure, expected_line(expectation));
      hung = output->hung;
      return false;
    }
    // The lab reads the routine's name without the blanks around it.
    const std::string_view routine = trim_white_space(call->routine);
    DeclaredOutputs declared{routine, {}};
    if (const auto found = module.outputs.find(routine); found != module.outputs.end()) {
      declared.outputs = found->second;
    }
    auto verdict = judge_test_output(invocation, expectation, output->text, declared);
    if (!verdict) return std::unexpected(verdict.error());
    return *verdict == TestVerdict::Passed;
  }

  Logger& log_;
  std::string folder_;
  std::string formula_path_;
  std::string vornel_cmd_;
  LabLimits limits_;
};

}  // namespace

std::optional<TestCall> test_call(std::string_view invocation) {
  static const RE2 call("(?:invoke|deploy)" + white_space_run() + literal_pattern(kLogic) + "\\.([^(]*)\\(");
  std::string name;
  if (!RE2::PartialMatch(invocation, call, &name)) return std::nullopt;
  std::string formula = std::string(invocation) + "\n";
  if (name.ends_with('!') || name.ends_with('$')) formula += "exit\n";
  return TestCall{std::move(name), std::move(formula)};
}

support::Result<std::size_t> run_lab_tests(const LabModule& module, const std::vector<TestCase>& tests,
                                           std::string_view vornel_cmd, const LabLimits& limits) {
  Logger& log = support::logging::GetLogger(kLogTarget);
  auto path = create_test_folder();
  if (!path) return std::unexpected(path.error());
  TestFolder folder(std::move(*path));
  log.Debug("Temporary folder created: {}", folder.path());
  const LabRun run(log, folder.path(), vornel_cmd, limits);
  return folder.remove(log, run.run_all(module, tests));
}

}  // namespace mirel::labtest
