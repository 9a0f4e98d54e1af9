// The interpreter's own cost, against Lua 5.4 running the same loops in the
// same binary (lua_ratio: our time per round / Lua's, each paired with the
// Lua run of its loop just before it).
//
// BM_CountingLoop counts to n over u64 values,
//
//   line 4: DEST; INCR $2; ADD $3 $3 $2; LT $4 $2 $1; JUMPI $9 $4
//
// five instructions per round (LT and JUMPI each a call of a builtin
// method), with fuel charged for every instruction and method. BM_CallLoop
// makes each round a CALLR of a small routine that increments its input
// (against a Lua function call), BM_MethodLoop a CALLM of a class method
// that does the same (against a Lua method call); BM_U256Loop adds u256
// values, which live on the heap. BM_PlainLoop gives the cost of
// instructions that call no method. Each reports ns per round and per
// executed instruction.
#include <benchmark/benchmark.h>

#include <ctime>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "volm/runtime/interpreter.h"
#include "volm/runtime/testing/scope_fixture.h"
#include "volm/runtime/testing/stub_engine.h"
#include "volm/values/class.h"
#include "volm/values/int256.h"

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

// Lua's time per round of the loop that each Lua benchmark ran last, for the
// benchmark after it.
double luaNsPerRound = 0;

void runLua(benchmark::State& state, const char* chunkText) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  if (luaL_loadstring(L, chunkText) != LUA_OK) {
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

// Runs the code with `inputs` on an engine with unlimited fuel until the
// benchmark has its time, checks the output, and reports the time per round
// and per executed instruction (and against Lua when `paired`). `setup`
// gives each engine the routines and methods that the code calls.
template <class Check, class Setup = void (*)(testing::StubEngine&)>
void runLoop(benchmark::State& state, const Instructions& code, const RegisterSet& inputs, std::uint64_t executed,
             bool paired, Check check, Setup setup = [](testing::StubEngine&) {}) {
  const double start = threadNs();
  for (auto _ : state) {
    testing::StubEngine engine(UINT64_MAX);
    setup(engine);
    auto out = RunInstructions(engine, code, inputs);
    if (!out) {
      state.SkipWithError(out.error().Error().c_str());
      return;
    }
    if (!check(*out)) state.SkipWithError("wrong result");
  }
  const double spent = threadNs() - start;
  const double runs = static_cast<double>(state.iterations());
  const double perRound = spent / (runs * kRounds);
  state.counters["ns_per_instruction"] = spent / (runs * static_cast<double>(executed));
  state.counters["ns_per_round"] = perRound;
  if (paired && luaNsPerRound > 0) state.counters["lua_ratio"] = perRound / luaNsPerRound;
}

const char* const kLuaLoop = R"(
local n = ...
local i, acc = 0, 0
while i < n do
  i = i + 1
  acc = acc + i
end
return acc
)";

void BM_Lua(benchmark::State& state) { runLua(state, kLuaLoop); }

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
  RegisterSet inputs;
  inputs.Set(0, values::U64(kRounds));
  inputs.Set(1, values::U64(0));
  runLoop(state, countingLoop(), inputs, 4 + 5 * kRounds + 1, true, [](const RegisterSet& out) {
    return out.Get(0).AsU64().Value() == kRounds * (kRounds + 1) / 2;
  });
}

const char* const kLuaCalls = R"(
local n = ...
local function inc(x) return x + 1 end
local i = 0
while i < n do
  i = inc(i)
end
return i
)";

void BM_LuaCalls(benchmark::State& state) { runLua(state, kLuaCalls); }

// i = the call's output 0 while i < n, the loop of the call benchmarks: n,
// i and the callee (the routine's pointer or the receiver) are inputs 0 to
// 2, loaded into $1 to $3; `call` fills the call-argument value in $5 and
// calls with it into $6.
Instructions callingLoop(std::vector<std::pair<OpCode, std::vector<std::uint8_t>>> call) {
  std::vector<std::pair<OpCode, std::vector<std::uint8_t>>> lines = {
      {OpCode::OBTAIN, {1, 0}}, {OpCode::OBTAIN, {2, 1}}, {OpCode::OBTAIN, {3, 2}},
      {OpCode::LDPTR1, {9, 4}},  // the loop's line
      {OpCode::DEST, {}},       {OpCode::CARGS, {5}},
  };
  lines.insert(lines.end(), call.begin(), call.end());
  lines.insert(lines.end(), {{OpCode::GETFLD, {2, 6, 0}}, {OpCode::LT, {4, 2, 1}}, {OpCode::JUMPI, {9, 4}},
                             {OpCode::YIELD, {2, 0}}});
  std::vector<Instruction> list;
  for (const auto& [op, args] : lines) list.push_back(*Instruction::New(op, args));
  return Instructions(std::move(list));
}

// Each round calls the routine at pointer 7, which returns its input plus
// one: i = Inc(i) while i < n.
void BM_CallLoop(benchmark::State& state) {
  const auto u64 = datatypes::PrimitiveType(datatypes::PrimitiveCode::U64);
  Routine inc;
  inc.name = "Inc";
  inc.point = 7;
  inc.fields.Inputs = testing::Fields({{"x", u64}});
  inc.fields.Outputs = testing::Fields({{"y", u64}});
  inc.instructs = testing::Code({{OpCode::OBTAIN, {1, 0}}, {OpCode::INCR, {1}}, {OpCode::YIELD, {1, 0}}});
  const Instructions code = callingLoop({{OpCode::SETFLD, {5, 0, 2}}, {OpCode::CALLR, {6, 3, 5}}});
  RegisterSet inputs;
  inputs.Set(0, values::U64(kRounds));
  inputs.Set(1, values::U64(0));
  inputs.Set(2, values::Pointer(7));
  runLoop(
      state, code, inputs, 4 + 10 * kRounds + 1, true,
      [](const RegisterSet& out) { return out.Get(0).AsU64().Value() == kRounds; },
      [&](testing::StubEngine& engine) { engine.routines.emplace(7, inc); });
}

const char* const kLuaMethods = R"(
local n = ...
local counter = {}
function counter:inc(x) return x + 1 end
local i = 0
while i < n do
  i = counter:inc(i)
end
return i
)";

void BM_LuaMethods(benchmark::State& state) { runLua(state, kLuaMethods); }

// Each round calls method 16 (Inc) of a class value, a compiled method that
// returns its argument plus one: i = counter.Inc(i) while i < n.
void BM_MethodLoop(benchmark::State& state) {
  const testing::CounterClass counter = testing::Counter(9);
  const Instructions code =
      callingLoop({{OpCode::SETFLD, {5, 0, 3}}, {OpCode::SETFLD, {5, 1, 2}}, {OpCode::CALLM, {6, 16, 5}}});
  RegisterSet inputs;
  inputs.Set(0, values::U64(kRounds));
  inputs.Set(1, values::U64(0));
  inputs.Set(2, Register(*values::NewClass(counter.type)));
  runLoop(
      state, code, inputs, 4 + 11 * kRounds + 1, true,
      [](const RegisterSet& out) { return out.Get(0).AsU64().Value() == kRounds; },
      [&](testing::StubEngine& engine) { engine.methodElements.emplace(9, counter.inc); });
}

// acc += step over u256 values while i < n: DEST; INCR $2; ADD $3 $3 $5;
// LT $4 $2 $1; JUMPI $9 $4.
void BM_U256Loop(benchmark::State& state) {
  const Instructions code = testing::Code({
      {OpCode::OBTAIN, {1, 0}},  // n
      {OpCode::OBTAIN, {2, 1}},  // i = 0
      {OpCode::OBTAIN, {3, 2}},  // acc
      {OpCode::OBTAIN, {5, 3}},  // step
      {OpCode::LDPTR1, {9, 5}},  // the loop's line
      {OpCode::DEST, {}},
      {OpCode::INCR, {2}},
      {OpCode::ADD, {3, 3, 5}},
      {OpCode::LT, {4, 2, 1}},
      {OpCode::JUMPI, {9, 4}},
      {OpCode::YIELD, {3, 0}},
  });
  const values::Uint256 step(0, 1, 0, 0);  // 2^128
  RegisterSet inputs;
  inputs.Set(0, values::U64(kRounds));
  inputs.Set(1, values::U64(0));
  inputs.Set(2, values::NewU256(values::Uint256(7)));
  inputs.Set(3, values::NewU256(step));
  runLoop(state, code, inputs, 5 + 5 * kRounds + 1, false, [](const RegisterSet& out) {
    const auto* acc = out.Get(0).As<values::U256>();
    return acc != nullptr && acc->Value() == values::Uint256(0, kRounds, 0, 7);
  });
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

// Each Lua loop right before its pair.
BENCHMARK(BM_Lua)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountingLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaCalls)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CallLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaMethods)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MethodLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_U256Loop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace volm::runtime

BENCHMARK_MAIN();
