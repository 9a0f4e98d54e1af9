// What one lab call costs the VM: spawning an engine on a compiled logic and
// invoking a small routine (Add: two OBTAINs, ADD, YIELD), with the result
// read back. Reported as ns per call.
#include <benchmark/benchmark.h>

#include "volm/engine_runtime.h"
#include "volm/testing/host_doubles.h"
#include "volm/testing/manifest_builder.h"
#include "zuna/document.h"

namespace volm {
namespace {

using testing::Asm;
using testing::Field;

struct Setup {
  Setup() {
    testing::ManifestBuilder b;
    b.Routine(0, {}, "Add", engineio::InvokableCallsite,
              Asm({"OBTAIN $0 &0", "OBTAIN $1 &1", "ADD $2 $0 $1", "YIELD $2 &0", "TERM"}),
              std::vector<TypefieldSchema>{Field(0, "a", "u64"), Field(1, "b", "u64")},
              std::vector<TypefieldSchema>{Field(0, "sum", "u64")});
    auto compiled = runtime.CompileManifest(1'000'000, b.Get());
    if (!compiled.descriptor) std::abort();
    const common::LogicID id = common::NewLogicIDv0(false, false, false, false, 0, testing::TestAddress(0xAA));
    logic = std::make_shared<testing::TestLogic>(std::move(*compiled.descriptor), id);
    state = std::make_shared<testing::MapStorage>(id, testing::TestAddress(0xAA));
    senders = {std::make_shared<testing::MapStorage>(id, testing::TestAddress(0x11))};
    zuna::Document d;
    (void)d.Set("a", std::uint64_t{40});
    (void)d.Set("b", std::uint64_t{2});
    ixn = std::make_unique<testing::TestInteraction>("Add", d.Bytes());
  }

  Runtime runtime = NewRuntime();
  std::shared_ptr<testing::TestLogic> logic;
  std::shared_ptr<testing::MapStorage> state;
  std::vector<std::shared_ptr<engineio::CtxDriver>> senders;
  std::shared_ptr<const testing::FixedEnvironment> env = std::make_shared<testing::FixedEnvironment>();
  std::unique_ptr<testing::TestInteraction> ixn;
};

// Spawn, call, read the outputs: what every invoke pays inside the VM.
void BM_SpawnAndInvoke(benchmark::State& st) {
  Setup s;
  for (auto _ : st) {
    auto engine = s.runtime.SpawnEngine(100000, s.logic, s.state, s.env);
    auto result = (*engine)->Call(*s.ixn, s.senders);
    if (!result || !(*result)->Ok()) st.SkipWithError("call failed");
    benchmark::DoNotOptimize((*result)->Outputs());
  }
  st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_SpawnAndInvoke);

// The same with the call encoder on both sides, as the lab's invoke does it.
void BM_EncodeSpawnInvokeDecode(benchmark::State& st) {
  Setup s;
  const support::HostObject args{{"a", support::HostValue(std::uint64_t{40})},
                                 {"b", support::HostValue(std::uint64_t{2})}};
  for (auto _ : st) {
    auto callsite = s.logic->GetCallsite("Add");
    auto encoder = s.runtime.GetCallEncoder(*callsite, *s.logic);
    auto data = (*encoder)->EncodeInputs(args, nullptr);
    const testing::TestInteraction ixn("Add", std::move(*data));
    auto engine = s.runtime.SpawnEngine(100000, s.logic, s.state, s.env);
    auto result = (*engine)->Call(ixn, s.senders);
    auto out = (*encoder)->DecodeOutputs((*result)->Outputs());
    if (!out || out->size() != 1) st.SkipWithError("call failed");
    benchmark::DoNotOptimize(out);
  }
  st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_EncodeSpawnInvokeDecode);

// Calls on one engine: elements are decoded once and cached.
void BM_InvokeOnSpawnedEngine(benchmark::State& st) {
  Setup s;
  auto engine = s.runtime.SpawnEngine(~std::uint64_t{0}, s.logic, s.state, s.env);
  for (auto _ : st) {
    auto result = (*engine)->Call(*s.ixn, s.senders);
    if (!result || !(*result)->Ok()) st.SkipWithError("call failed");
    benchmark::DoNotOptimize((*result)->Outputs());
  }
  st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_InvokeOnSpawnedEngine);

// The interpreter's counting loop (as in bench/interp) run as a whole call
// through a spawned engine: DEST; INCR; ADD; LT; JUMPI per round, 10^6
// rounds. Reported per executed loop instruction.
void BM_CountingLoopCall(benchmark::State& st) {
  constexpr std::uint64_t kRounds = 1'000'000;
  testing::ManifestBuilder b;
  b.Routine(0, {}, "Count", engineio::InvokableCallsite,
            Asm({"OBTAIN $1 &0", "OBTAIN $2 &1", "OBTAIN $3 &1", "LDPTR1 $9 0x04", "DEST", "INCR $2", "ADD $3 $3 $2",
                 "LT $4 $2 $1", "JUMPI $9 $4", "YIELD $3 &0"}),
            std::vector<TypefieldSchema>{Field(0, "n", "u64"), Field(1, "zero", "u64")},
            std::vector<TypefieldSchema>{Field(0, "acc", "u64")});
  Setup s;
  auto compiled = s.runtime.CompileManifest(1'000'000, b.Get());
  if (!compiled.descriptor) std::abort();
  s.logic = std::make_shared<testing::TestLogic>(std::move(*compiled.descriptor),
                                                 common::LogicID(s.logic->LogicID().String()));
  zuna::Document d;
  (void)d.Set("n", kRounds);
  (void)d.Set("zero", std::uint64_t{0});
  const testing::TestInteraction ixn("Count", d.Bytes());
  for (auto _ : st) {
    auto engine = s.runtime.SpawnEngine(~std::uint64_t{0}, s.logic, s.state, s.env);
    auto result = (*engine)->Call(ixn, s.senders);
    if (!result || !(*result)->Ok()) st.SkipWithError("call failed");
    benchmark::DoNotOptimize((*result)->Outputs());
  }
  st.counters["ns_per_instruction"] = benchmark::Counter(static_cast<double>(st.iterations() * kRounds * 5),
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CountingLoopCall)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace volm
