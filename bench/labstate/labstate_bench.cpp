// The lab's start-up and close: opening a lab directory, the first lookup of
// an account, and the save at the end of a session that only read or that
// changed one account. The lab holds 200 users and 50 logics.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "cmd/vornel/core/environment.h"
#include "state/tests/lab_runtime.h"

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
      logic->Name = "logic" + std::to_string(i);
      logic->State = NewAccountState(RandomAddress());
      logic->Logic = std::make_shared<state::LogicObject>(state::NewLogicObject(*compiled.Descriptor, logic->State.Address));
      logic->Manifest = std::move(manifest);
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
    auto logic = env->Inventory().FindLogic("logic7");
    auto user = env->Inventory().FindUser("user7");
    const std::uint8_t key = 1, value = ++n;
    NewContextDriver(user, logic->Logic->ID)->SetStorageEntry({&key, 1}, {&value, 1});
    benchmark::DoNotOptimize(env->Close(""));
  }
}
BENCHMARK(BM_SessionChangingOneAccount)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
