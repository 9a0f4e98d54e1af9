// The lab's start-up: the compiler's lab test runner starts `vornel run` once
// per test, so a run of a short formula is the lab's hot path. Measured as a
// whole process (exec, loading, registration, loading the lab directory, four
// commands, exit), against a C++ hello world, and in-process (the same
// command line through lab::Main, without exec). Each lab directory holds N
// compiled logics: the run touches one, so its cost should not grow with N.
// Last, `mirel labtest` of a module of 100 tests, a lab start each.
//
//   cmake -S . -B build-bench -G Ninja -DBUILD_BENCH=ON && cmake --build build-bench --target lab_bench
//   build-bench/bench/lab/lab_bench
//
// The process benchmarks start the programs built with the bench, or those
// that LAB_BENCH_VORNEL and LAB_BENCH_MIREL name (an older build, to compare
// against; the lab directories are made by the built code).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cmd/vornel/lab/cli.h"
#include "support/invariant.h"
#include "support/process.h"

namespace {

// The scratch directory, kept on the heap so it outlives static destruction
// for the clean-up at exit.
const std::string* scratch = nullptr;

const std::string& scratchDir() {
  static const std::string dir = [] {
    std::string tmpl = (std::filesystem::temp_directory_path() / "lab-bench-XXXXXX").string();
    support::Check(::mkdtemp(tmpl.data()) != nullptr, "no scratch directory");
    scratch = new std::string(tmpl);
    std::atexit([] { std::filesystem::remove_all(*scratch); });
    return tmpl;
  }();
  return dir;
}

void writeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  support::Check(out.good(), "cannot write " + path);
}

int inProcess(std::vector<std::string> args, std::string* output = nullptr) {
  args.insert(args.begin(), "vornel");
  std::vector<const char*> argv;
  for (const auto& a : args) argv.push_back(a.c_str());
  std::ostringstream out, err;
  const int status = vornel::lab::Main(static_cast<int>(argv.size()), argv.data(), out, err, {});
  if (output != nullptr) *output = out.str();
  return status;
}

// A lab directory with a designated sender and logics L0 … L(n-1), each
// compiled from the same manifest and saved; made once per n.
const std::string& labWithLogics(int n) {
  static std::map<int, std::string> dirs;
  if (auto it = dirs.find(n); it != dirs.end()) return it->second;
  static const bool registered = [] {
    vornel::lab::RegisterEngines();
    return true;
  }();
  static_cast<void>(registered);

  const std::string dir = scratchDir() + "/lab" + std::to_string(n);
  support::Check(inProcess({"init", "-e", dir}) == 0, "init failed");
  std::string setup = "register alice\nset designated.sender alice\n";
  for (int i = 0; i < n; ++i) setup += "compile L" + std::to_string(i) + " from manifest(\"" LAB_BENCH_MANIFEST "\")\n";
  setup += "exit\n";
  writeFile(dir + ".setup", setup);
  support::Check(inProcess({"run", dir + ".setup", "-e", dir, "-s"}) == 0, "setup failed");
  support::Check(std::filesystem::exists(dir + "/logic-L" + std::to_string(n - 1) + ".json"), "setup saved nothing");
  return dirs.emplace(n, dir).first->second;
}

// The formula of one run: four commands, one of them a call, none saving.
const std::string& formula(bool save) {
  static const std::string path = [] {
    const std::string p = scratchDir() + "/read.formula";
    writeFile(p, "set n 5\nget designated.sender\ninvoke L0.Get()\ninvoke L0.F(x: 1)\n");
    return p;
  }();
  // Ends in exit: the session saves the index and the logic it loaded.
  static const std::string savingPath = [] {
    const std::string p = scratchDir() + "/save.formula";
    writeFile(p, "set n 5\nget designated.sender\ninvoke L0.Get()\nexit\n");
    return p;
  }();
  return save ? savingPath : path;
}

std::string program(const char* variable, const char* built) {
  const char* other = std::getenv(variable);
  return other != nullptr && *other != '\0' ? other : built;
}
const std::string& vornelBin() {
  static const std::string path = program("LAB_BENCH_VORNEL", VORNEL_BIN);
  return path;
}
const std::string& mirelBin() {
  static const std::string path = program("LAB_BENCH_MIREL", MIREL_BIN);
  return path;
}

// Runs a program the way the compiler's lab test runner does, reading its
// output through pipes, and waits for it.
void spawnAndWait(benchmark::State& s, const std::vector<std::string>& args) {
  const auto ran = support::RunProcess(args, ".");
  if (!ran) {
    s.SkipWithError("cannot start the program");
  } else if (ran->status != 0) {
    s.SkipWithError("the program failed");
  }
}

// What any process costs on this machine: the floor under every run below.
void BM_EmptyProcess(benchmark::State& s) {
  for (auto _ : s) spawnAndWait(s, {"/bin/true"});
}
BENCHMARK(BM_EmptyProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

// Start-up without a lab directory: loading, registration, the command line.
void BM_Version(benchmark::State& s) {
  for (auto _ : s) spawnAndWait(s, {vornelBin(), "version", "-s"});
}
BENCHMARK(BM_Version)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RunProcess(benchmark::State& s) {
  const std::string& dir = labWithLogics(static_cast<int>(s.range(0)));
  const std::string& f = formula(s.range(1) != 0);
  for (auto _ : s) spawnAndWait(s, {vornelBin(), "run", f, "-e", dir});
}
BENCHMARK(BM_RunProcess)
    ->ArgNames({"logics", "exit"})
    ->Args({1, 0})
    ->Args({100, 0})
    ->Args({100, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// `vornel run` of a formula holding only exit, 20 times in a row, then 20
// starts of a dynamically linked C++ hello world: the time is the lab's 20
// runs, hello_ms the hello world's and ratio the one over the other. Both
// are measured in the same run, so the machine's load weighs on both.
void BM_ExitAgainstHello(benchmark::State& s) {
  using Clock = std::chrono::steady_clock;
  const std::string& dir = labWithLogics(1);
  const std::string exitFormula = scratchDir() + "/exit.formula";
  writeFile(exitFormula, "exit\n");
  auto twenty = [&](const std::vector<std::string>& args) {
    const auto start = Clock::now();
    for (int i = 0; i < 20; ++i) spawnAndWait(s, args);
    return std::chrono::duration<double>(Clock::now() - start).count();
  };
  double lab = 0, hello = 0;
  for (auto _ : s) {
    const double runs = twenty({vornelBin(), "run", exitFormula, "-e", dir});
    hello += twenty({HELLO_BIN});
    lab += runs;
    s.SetIterationTime(runs);
  }
  s.counters["hello_ms"] = benchmark::Counter(hello * 1e3, benchmark::Counter::kAvgIterations);
  s.counters["ratio"] = hello > 0 ? lab / hello : 0;
}
BENCHMARK(BM_ExitAgainstHello)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_RunInProcess(benchmark::State& s) {
  const std::string& dir = labWithLogics(static_cast<int>(s.range(0)));
  const std::string& f = formula(s.range(1) != 0);
  std::string out;
  for (auto _ : s) support::Check(inProcess({"run", f, "-e", dir}, &out) == 0, "run failed");
  support::Check(out.find("value: 42") != std::string::npos, "the call did not run: " + out);
}
BENCHMARK(BM_RunInProcess)
    ->ArgNames({"logics", "exit"})
    ->Args({1, 0})
    ->Args({100, 0})
    ->Args({100, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A project whose module holds 100 tests: a deploy, then reads of a counter
// and, every tenth test, a call that adds to it and so saves the lab.
const std::string& hundredTests() {
  static const std::string project = [] {
    const std::string dir = scratchDir() + "/hundred";
    std::filesystem::create_directories(dir);
    writeFile(dir + "/mirel.vusk",
              "[mirel]\nversion = \"0.3.4\"\n\n[module]\nname = \"Hundred\"\nversion = \"0.0.1\"\n"
              "license = \"\"\nrepository = \"\"\nauthors = \"\"\n\n[target]\nos = \"XARO\"\narch = \"VOLM\"\n\n"
              "[target.xaro]\nformat = \"YAML\"\noutput = \"hundred\"\n\n[target.volm]\nformat = \"BIN\"\n");
    std::string source =
        "mirel Hundred\n\nstate persistent:\n    total U64\n\n"
        "// < deploy TEST.Setup!()\n// >\n"
        "endpoint deployer Setup!():\n    mutate 100 -> Hundred.State.total\n\n";
    std::uint64_t total = 100;
    for (int i = 1; i < 100; ++i) {
      if (i % 10 == 0) {
        total += static_cast<std::uint64_t>(i);
        source += "// < invoke TEST.Add!(n: " + std::to_string(i) + ")\n// > total: " + std::to_string(total) + "\n";
      } else {
        source += "// < invoke TEST.Total()\n// > amount: " + std::to_string(total) + "\n";
      }
    }
    source +=
        "endpoint invokable Total() -> (amount U64):\n    observe t <- Hundred.State.total:\n        yield amount t\n\n"
        "endpoint invokable Add!(n U64) -> (total U64):\n    observe t <- Hundred.State.total:\n"
        "        mutate t + n -> Hundred.State.total\n        yield total t + n\n";
    writeFile(dir + "/hundred.mirel", source);
    return dir;
  }();
  return project;
}

void BM_Labtest100(benchmark::State& s) {
  const std::string& project = hundredTests();
  std::vector<std::string> environment = {"LOG_FILTER=info"};
  if (const char* tmp = std::getenv("TMPDIR")) environment.push_back(std::string("TMPDIR=") + tmp);
  for (auto _ : s) {
    const auto ran = support::RunProcess({mirelBin(), "labtest", "-l", vornelBin()}, project, environment);
    if (!ran || ran->status != 0) {
      s.SkipWithError("labtest failed to run");
    } else if ((ran->out + ran->err).find("100 / 100 tests passed, 0 failed") == std::string::npos) {
      s.SkipWithError(("not every test passed: " + ran->out + ran->err).c_str());
    }
  }
}
BENCHMARK(BM_Labtest100)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
