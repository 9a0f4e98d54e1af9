// The lab's start-up and close: opening a lab directory, the first lookup of
// an account, and the save at the end of a session that only read or that
// changed one account. The lab holds 200 users and 50 logics. Large labs:
// an index of N users opened (and saved), an account of N storage entries
// read and written; both should grow linearly with N.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <stdlib.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "cmd/vornel/core/environment.h"
#include "state/testing/lab_runtime.h"

namespace {

using namespace vornel::core;

// The scratch directory, kept on the heap so it outlives static destruction
// for the clean-up at exit.
const std::string* scratch = nullptr;

// A lab directory made once per process.
const std::string& labDir() {
  static const std::string dir = [] {
    state::testing::RegisterLabTestRuntime();
    std::string tmpl = (std::filesystem::temp_directory_path() / "labstate-bench-XXXXXX").string();
    support::Check(::mkdtemp(tmpl.data()) != nullptr, "no scratch directory");
    scratch = new std::string(tmpl);
    std::atexit([] { std::filesystem::remove_all(*scratch); });
    const std::string lab = tmpl + "/lab";
    support::Check(InitEnv(lab).has_value(), "init failed");
    auto env = *LoadEnv(lab);
    auto& inv = env->Inventory();
    for (int i = 0; i < 200; ++i) {
      (void)inv.AddUser(std::make_shared<UserAccount>(NewUserAccount("user" + std::to_string(i), common::NilAddress)));
    }
    auto runtime = engineio::FetchEngineRuntime("VOLM");
    for (int i = 0; i < 50; ++i) {
      auto manifest = state::testing::TestManifest(true);
      auto compiled = runtime->CompileManifest(100, manifest);
      auto logic = std::make_shared<LogicAccount>();
      logic->name = "logic" + std::to_string(i);
      logic->state = NewAccountState(RandomAddress());
      logic->logic = std::make_shared<state::LogicObject>(state::NewLogicObject(*compiled.descriptor, logic->state.address));
      logic->manifest = std::move(manifest);
      (void)inv.AddLogic(logic);
    }
    support::Check(env->Close("").has_value(), "save failed");
    return lab;
  }();
  return dir;
}

void BM_LoadEnv(benchmark::State& s) {
  const std::string& dir = labDir();
  for (auto _ : s) benchmark::DoNotOptimize(LoadEnv(dir));
}
BENCHMARK(BM_LoadEnv);

void BM_LoadAndFindLogic(benchmark::State& s) {
  const std::string& dir = labDir();
  for (auto _ : s) {
    auto env = *LoadEnv(dir);
    benchmark::DoNotOptimize(env->Inventory().FindLogic("logic7"));
    benchmark::DoNotOptimize(env->Inventory().FindUser("user7"));
  }
}
BENCHMARK(BM_LoadAndFindLogic);

// Writes only "inventory.json".
void BM_ReadOnlySession(benchmark::State& s) {
  const std::string& dir = labDir();
  for (auto _ : s) {
    auto env = *LoadEnv(dir);
    benchmark::DoNotOptimize(env->Inventory().FindLogic("logic7"));
    benchmark::DoNotOptimize(env->Inventory().FindUser("user7"));
    benchmark::DoNotOptimize(env->Close(""));
  }
}
BENCHMARK(BM_ReadOnlySession)->Unit(benchmark::kMillisecond);

// Writes the changed user account and "inventory.json".
void BM_SessionChangingOneAccount(benchmark::State& s) {
  const std::string& dir = labDir();
  std::uint8_t n = 0;
  for (auto _ : s) {
    auto env = *LoadEnv(dir);
    auto logic = *env->Inventory().FindLogic("logic7");
    auto user = *env->Inventory().FindUser("user7");
    // A key of the engine's length, which the next session reads back.
    std::array<std::uint8_t, kStorageKeyBytes> key{};
    key.back() = 1;
    const std::uint8_t value = ++n;
    NewContextDriver(user, logic->logic->id)->SetStorageEntry(key, {&value, 1});
    benchmark::DoNotOptimize(env->Close(""));
  }
}
BENCHMARK(BM_SessionChangingOneAccount)->Unit(benchmark::kMillisecond);

// A lab whose index names n users (their files are not needed to open it),
// and whose user "big" holds n storage entries.
const std::string& largeLab(int n) {
  static std::map<int, std::string> labs;
  if (auto it = labs.find(n); it != labs.end()) return it->second;
  labDir();  // makes the scratch directory
  const std::string lab = *scratch + "/large-" + std::to_string(n);
  support::Check(InitEnv(lab).has_value(), "init failed");
  std::ofstream index(lab + "/inventory.json", std::ios::trunc);
  index << "{\n\t\"Config\": {\n\t\t\"HexBigInt\": true,\n\t\t\"HexBytes\": true,\n\t\t\"BaseFuel\": 10000\n\t},\n"
           "\t\"Sender\": \"\",\n\t\"Receiver\": \"\",\n\t\"Users\": {\n";
  for (int i = 0; i < n; ++i) index << "\t\t\"user" << i << "\": \"" << RandomAddress().MarshalText() << "\",\n";
  index << "\t\t\"big\": \"" << RandomAddress().MarshalText() << "\"\n\t},\n\t\"Logics\": {}\n}";
  index.close();
  auto env = *LoadEnv(lab);
  auto big = std::make_shared<UserAccount>(NewUserAccount("big", common::NilAddress));
  auto& entries = big->state.storage[std::string(70, '0')];
  for (int i = 0; i < n; ++i) entries[fmt::format("{:064x}", i)] = support::Bytes{1, 2, 3};
  support::Check(env->Inventory().AddUser(big).has_value(), "add failed");
  support::Check(env->Close("").has_value(), "save failed");
  return labs.emplace(n, lab).first->second;
}

void BM_OpenLargeIndex(benchmark::State& s) {
  const std::string& dir = largeLab(static_cast<int>(s.range(0)));
  for (auto _ : s) {
    auto env = LoadEnv(dir);
    benchmark::DoNotOptimize(env);
  }
  s.SetComplexityN(s.range(0));
}
BENCHMARK(BM_OpenLargeIndex)->Arg(50000)->Arg(200000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

void BM_OpenAndSaveLargeIndex(benchmark::State& s) {
  const std::string& dir = largeLab(static_cast<int>(s.range(0)));
  for (auto _ : s) {
    auto env = *LoadEnv(dir);
    benchmark::DoNotOptimize(env->Close(""));
  }
  s.SetComplexityN(s.range(0));
}
BENCHMARK(BM_OpenAndSaveLargeIndex)->Arg(50000)->Arg(200000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

// Reads the account of n storage entries, changes one and saves it.
void BM_LargeStorage(benchmark::State& s) {
  const std::string& dir = largeLab(static_cast<int>(s.range(0)));
  std::uint8_t n = 0;
  for (auto _ : s) {
    auto env = *LoadEnv(dir);
    auto big = *env->Inventory().FindUser("big");
    auto& storage = big->state.storage.begin()->second;
    storage.begin()->second = support::Bytes{++n};
    benchmark::DoNotOptimize(env->Close(""));
  }
  s.SetComplexityN(s.range(0));
}
BENCHMARK(BM_LargeStorage)->Arg(50000)->Arg(200000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
