// Per-instruction cost of the operation handlers as the interpreter loop
// runs them: a list of 1000 copies of one instruction on registers loaded
// by OBTAIN, with the fuel charged and the call trace kept as in a call.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "volm/runtime/interpreter.h"
#include "volm/runtime/testing/stub_engine.h"
#include "volm/values/collection.h"
#include "volm/values/int256.h"

namespace volm::runtime {
namespace {

using opcode::OpCode;

constexpr int kRepeat = 1000;

// OBTAIN $1 := input 0, OBTAIN $2 := input 1, then kRepeat times op args.
Instructions repeated(OpCode op, std::vector<std::uint8_t> args) {
  std::vector<Instruction> list{*Instruction::New(OpCode::OBTAIN, std::vector<std::uint8_t>{1, 0}),
                                *Instruction::New(OpCode::OBTAIN, std::vector<std::uint8_t>{2, 1})};
  for (int i = 0; i < kRepeat; ++i) list.push_back(*Instruction::New(op, args));
  return Instructions(std::move(list));
}

void runRepeated(benchmark::State& state, OpCode op, std::vector<std::uint8_t> args, Register a, Register b) {
  testing::StubEngine engine(std::numeric_limits<std::uint64_t>::max());
  const Instructions code = repeated(op, std::move(args));
  RegisterSet inputs;
  inputs.Set(0, std::move(a));
  inputs.Set(1, std::move(b));
  for (auto _ : state) {
    auto out = RunInstructions(engine, code, inputs);
    if (!out) {
      state.SkipWithError(out.error().Error().c_str());
      break;
    }
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations() * kRepeat);
}

const std::vector<std::uint8_t> kBinary{3, 1, 2};

// The loop alone: DEST does nothing and charges 1.
void BM_Dest(benchmark::State& s) { runRepeated(s, OpCode::DEST, {}, values::U64(0), values::U64(0)); }

void BM_AddU64(benchmark::State& s) { runRepeated(s, OpCode::ADD, kBinary, values::U64(3), values::U64(4)); }
void BM_SubI64(benchmark::State& s) { runRepeated(s, OpCode::SUB, kBinary, values::I64(-3), values::I64(4)); }
void BM_MulU64(benchmark::State& s) { runRepeated(s, OpCode::MUL, kBinary, values::U64(3), values::U64(4)); }
void BM_BandU64(benchmark::State& s) { runRepeated(s, OpCode::BAND, kBinary, values::U64(3), values::U64(6)); }
void BM_IncrU64(benchmark::State& s) { runRepeated(s, OpCode::INCR, {1}, values::U64(0), values::U64(0)); }
void BM_LtU64(benchmark::State& s) { runRepeated(s, OpCode::LT, kBinary, values::U64(3), values::U64(4)); }
void BM_EqI64(benchmark::State& s) { runRepeated(s, OpCode::EQ, kBinary, values::I64(3), values::I64(4)); }
void BM_EqBool(benchmark::State& s) { runRepeated(s, OpCode::EQ, kBinary, values::Bool(true), values::Bool(false)); }
void BM_AndBool(benchmark::State& s) { runRepeated(s, OpCode::AND, kBinary, values::Bool(true), values::Bool(false)); }
void BM_NotBool(benchmark::State& s) { runRepeated(s, OpCode::NOT, {3, 1}, values::Bool(true), values::Bool(false)); }

// Off the inline path, for comparison: 256-bit values and a full method call.
void BM_AddU256(benchmark::State& s) {
  runRepeated(s, OpCode::ADD, kBinary, values::NewU256(3), values::NewU256(4));
}
void BM_LtU256(benchmark::State& s) {
  runRepeated(s, OpCode::LT, kBinary, values::NewU256(3), values::NewU256(4));
}

// GETIDX $3 := $1[$2] on a variable array.
void BM_GetidxVarray(benchmark::State& s) {
  std::vector<Register> elems(16, values::U64(5));
  auto list = values::NewVarrayFromValues(
      datatypes::NewVarray(datatypes::PrimitiveType(datatypes::PrimitiveCode::U64)), std::move(elems));
  runRepeated(s, OpCode::GETIDX, kBinary, *list, values::U64(7));
}

BENCHMARK(BM_Dest);
BENCHMARK(BM_AddU64);
BENCHMARK(BM_SubI64);
BENCHMARK(BM_MulU64);
BENCHMARK(BM_BandU64);
BENCHMARK(BM_IncrU64);
BENCHMARK(BM_LtU64);
BENCHMARK(BM_EqI64);
BENCHMARK(BM_EqBool);
BENCHMARK(BM_AndBool);
BENCHMARK(BM_NotBool);
BENCHMARK(BM_AddU256);
BENCHMARK(BM_LtU256);
BENCHMARK(BM_GetidxVarray);

}  // namespace
}  // namespace volm::runtime
