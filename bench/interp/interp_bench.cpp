// The interpreter's own cost: a routine that counts to n over u64 values,
//
//   line 4: DEST; INCR $2; ADD $3 $3 $2; LT $4 $2 $1; JUMPI $9 $4
//
// five instructions per round (LT and JUMPI each a full call of a builtin
// method), with fuel charged for every instruction and method. Reported per
// executed instruction, and per round against Lua 5.4 running the same loop
// in the same binary (lua_ratio: our time per round / Lua's). BM_PlainLoop
// gives the cost of instructions that call no method, for comparison.
#include <benchmark/benchmark.h>

#include <ctime>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "volm/runtime/interpreter.h"
#include "volm/runtime/tests/stub_engine.h"

namespace volm::runtime {
namespace {

// CPU time of this thread: the machine may be shared, wall time is not ours.
double threadNs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec);
}

using opcode::OpCode;

constexpr std::uint64_t kRounds = 1'000'000;
// Set by the Lua benchmark, which runs first.
double luaNsPerRound = 0;

const char* const kLuaLoop = R"(
local n = ...
local i, acc = 0, 0
while i < n do
  i = i + 1
  acc = acc + i
end
return acc
)";

void BM_Lua(benchmark::State& state) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  if (luaL_loadstring(L, kLuaLoop) != LUA_OK) {
    state.SkipWithError("lua load failed");
    return;
  }
  const int chunk = luaL_ref(L, LUA_REGISTRYINDEX);
  const double start = threadNs();
  for (auto _ : state) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, chunk);
    lua_pushinteger(L, static_cast<lua_Integer>(kRounds));
    if (lua_pcall(L, 1, 1, 0) != LUA_OK) state.SkipWithError("lua call failed");
    benchmark::DoNotOptimize(lua_tointeger(L, -1));
    lua_pop(L, 1);
  }
  const double spent = threadNs() - start;
  lua_close(L);
  luaNsPerRound = spent / static_cast<double>(state.iterations() * kRounds);
  state.counters["ns_per_round"] = luaNsPerRound;
}

Instructions countingLoop() {
  return testing::Code({
      {OpCode::OBTAIN, {1, 0}},  // n
      {OpCode::OBTAIN, {2, 1}},  // i = 0
      {OpCode::OBTAIN, {3, 1}},  // acc = 0
      {OpCode::LDPTR1, {9, 4}},  // the loop's line
      {OpCode::DEST, {}},
      {OpCode::INCR, {2}},
      {OpCode::ADD, {3, 3, 2}},
      {OpCode::LT, {4, 2, 1}},
      {OpCode::JUMPI, {9, 4}},
      {OpCode::YIELD, {3, 0}},
  });
}

void BM_CountingLoop(benchmark::State& state) {
  const Instructions code = countingLoop();
  RegisterSet inputs;
  inputs.Set(0, values::U64(kRounds));
  inputs.Set(1, values::U64(0));
  const std::uint64_t executed = 4 + 5 * kRounds + 1;
  const double start = threadNs();
  for (auto _ : state) {
    testing::StubEngine engine(UINT64_MAX);
    auto out = RunInstructions(engine, code, inputs);
    if (!out) {
      state.SkipWithError(out.error().Error().c_str());
      return;
    }
    if (out->Get(0).AsU64().Value() != kRounds * (kRounds + 1) / 2) state.SkipWithError("wrong sum");
  }
  const double spent = threadNs() - start;
  const double runs = static_cast<double>(state.iterations());
  const double perRound = spent / (runs * kRounds);
  state.counters["ns_per_instruction"] = spent / (runs * static_cast<double>(executed));
  state.counters["ns_per_round"] = perRound;
  if (luaNsPerRound > 0) state.counters["lua_ratio"] = perRound / luaNsPerRound;
}

// The loop without the method calls: DEST; INCR $2; ADD $3 $3 $2; JUMP $9,
// ended by the fuel running out after kRounds rounds (41 fuel a round).
void BM_PlainLoop(benchmark::State& state) {
  const Instructions code = testing::Code({
      {OpCode::OBTAIN, {2, 1}},  // i = 0
      {OpCode::OBTAIN, {3, 1}},  // acc = 0
      {OpCode::LDPTR1, {9, 3}},
      {OpCode::DEST, {}},
      {OpCode::INCR, {2}},
      {OpCode::ADD, {3, 3, 2}},
      {OpCode::JUMP, {9}},
  });
  RegisterSet inputs;
  inputs.Set(1, values::U64(0));
  const std::uint64_t executed = 3 + 4 * kRounds;
  const double start = threadNs();
  for (auto _ : state) {
    testing::StubEngine engine(5 + 5 + 10 + 41 * kRounds);
    auto out = RunInstructions(engine, code, inputs);
    if (out || out.error().Error() != "fuel exhausted") state.SkipWithError("the loop did not run out of fuel");
  }
  const double spent = threadNs() - start;
  const double runs = static_cast<double>(state.iterations());
  state.counters["ns_per_instruction"] = spent / (runs * static_cast<double>(executed));
}

BENCHMARK(BM_Lua)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountingLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace volm::runtime

BENCHMARK_MAIN();
