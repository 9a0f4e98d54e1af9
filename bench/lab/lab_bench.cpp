// The lab's start-up: the compiler's lab test runner starts `vornel run` once
// per test, so a run of a short formula is the lab's hot path. Measured as a
// whole process (exec, dynamic loading, registration, loading the lab
// directory, four commands, exit) and in-process (the same command line
// through lab::Main, without exec). Each lab directory holds N compiled
// logics: the run touches one, so its cost should not grow with N.
//
//   cmake -S . -B build-bench -G Ninja -DBUILD_BENCH=ON && cmake --build build-bench --target lab_bench
//   build-bench/bench/lab/lab_bench
#include <benchmark/benchmark.h>
#include <stdlib.h>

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
  const int status = vornel::lab::Main(static_cast<int>(argv.size()), argv.data(), out, err);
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

// Runs a program with its output thrown away and waits for it.
// Runs a program the way the compiler's lab test runner does, reading its
// output through pipes.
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
  for (auto _ : s) spawnAndWait(s, {VORNEL_BIN, "version", "-s"});
}
BENCHMARK(BM_Version)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RunProcess(benchmark::State& s) {
  const std::string& dir = labWithLogics(static_cast<int>(s.range(0)));
  const std::string& f = formula(s.range(1) != 0);
  for (auto _ : s) spawnAndWait(s, {VORNEL_BIN, "run", f, "-e", dir});
}
BENCHMARK(BM_RunProcess)
    ->ArgNames({"logics", "exit"})
    ->Args({1, 0})
    ->Args({100, 0})
    ->Args({100, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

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

}  // namespace

BENCHMARK_MAIN();
