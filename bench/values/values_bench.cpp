// Costs of the VM's value operations as the interpreter calls them: through
// the register handles, with the result stored back into a register.
#include <benchmark/benchmark.h>

#include <array>

#include "volm/values/int256.h"
#include "volm/values/registerset.h"

namespace volm::values {
namespace {

// x op y where both live in registers and the result replaces a register:
// the shape of ADD $dst $a $b.
template <class Op>
void U256Op(benchmark::State& state, Uint256 x, Uint256 y, Op op) {
  RegisterSet regs;
  regs.Set(1, NewU256(x));
  regs.Set(2, NewU256(y));
  for (auto _ : state) {
    const U256* a = regs.Get(1).As<U256>();
    const U256* b = regs.Get(2).As<U256>();
    auto r = op(*a, *b);
    if (!r) state.SkipWithError("raised");
    regs.Set(3, std::move(*r));
    benchmark::DoNotOptimize(regs.Get(3));
  }
}

const Uint256 kBig{0, 1ull << 8, 0, 12345};  // 2^200 + 12345
const Uint256 kMid{0, 0, 1ull << 36, 678};   // 2^100 + 678

void BM_U256Add(benchmark::State& s) {
  U256Op(s, kBig, kMid, [](const U256& a, const U256& b) { return a.Add(b); });
}
void BM_U256Mul(benchmark::State& s) {
  U256Op(s, kMid, kMid - Uint256(5), [](const U256& a, const U256& b) { return a.Mul(b); });
}
void BM_U256MulSmall(benchmark::State& s) {
  U256Op(s, 1234567, 7654321, [](const U256& a, const U256& b) { return a.Mul(b); });
}
void BM_U256Div(benchmark::State& s) {
  U256Op(s, kBig, kMid, [](const U256& a, const U256& b) { return a.Div(b); });
}
void BM_U256DivSmall(benchmark::State& s) {
  U256Op(s, 1234567890123ull, 97, [](const U256& a, const U256& b) { return a.Div(b); });
}
void BM_I256Add(benchmark::State& s) {
  RegisterSet regs;
  regs.Set(1, NewI256(kBig.Negate()));
  regs.Set(2, NewI256(kMid));
  for (auto _ : s) {
    auto r = regs.Get(1).As<I256>()->Add(*regs.Get(2).As<I256>());
    if (!r) s.SkipWithError("raised");
    regs.Set(3, std::move(*r));
    benchmark::DoNotOptimize(regs.Get(3));
  }
}

// The interpreter's hot case: both operands inline.
void BM_I64Add(benchmark::State& s) {
  RegisterSet regs;
  regs.Set(1, I64(0));
  regs.Set(2, I64(3));
  for (auto _ : s) {
    const Register& a = regs.Get(1);
    const Register& b = regs.Get(2);
    if (a.GetTag() != Register::Tag::I64 || b.GetTag() != Register::Tag::I64) s.SkipWithError("type");
    auto r = a.AsI64().Add(b.AsI64());
    if (!r) s.SkipWithError("raised");
    regs.Set(1, *r);
    benchmark::ClobberMemory();
  }
}

void BM_U64Add(benchmark::State& s) {
  RegisterSet regs;
  regs.Set(1, U64(0));
  regs.Set(2, U64(1));
  for (auto _ : s) {
    const Register& a = regs.Get(1);
    const Register& b = regs.Get(2);
    if (a.GetTag() != Register::Tag::U64 || b.GetTag() != Register::Tag::U64) s.SkipWithError("type");
    auto r = a.AsU64().Add(b.AsU64());
    if (!r) s.SkipWithError("raised");
    regs.Set(1, *r);
    benchmark::ClobberMemory();
  }
}

// Making a register set, as every call does, with a few inputs.
void BM_RegisterSetCall(benchmark::State& s) {
  const Register big(NewU256(kBig));
  for (auto _ : s) {
    RegisterSet in;
    in.Set(0, U64(1));
    in.Set(1, big);
    in.Set(2, I64(-1));
    benchmark::DoNotOptimize(in.Get(1));
  }
}

// The alternative: a plain array of 256 handles.
void BM_RegisterArrayCall(benchmark::State& s) {
  const Register big(NewU256(kBig));
  for (auto _ : s) {
    std::array<Register, 256> in;
    in[0] = U64(1);
    in[1] = big;
    in[2] = I64(-1);
    benchmark::DoNotOptimize(in[1]);
  }
}

// The parts of BM_U256Add: the bare 256-bit add, and making plus dropping
// one heap value.
void BM_RawAdd(benchmark::State& s) {
  Uint256 x = kBig, y = kMid;
  for (auto _ : s) {
    benchmark::DoNotOptimize(x);
    Uint256 r;
    bool over = AddOverflow(x, y, r);
    benchmark::DoNotOptimize(r);
    benchmark::DoNotOptimize(over);
  }
}
void BM_RawAlloc(benchmark::State& s) {
  for (auto _ : s) {
    auto r = NewU256(kBig);
    benchmark::DoNotOptimize(r.get());
  }
}

BENCHMARK(BM_U256Add);
BENCHMARK(BM_U256Mul);
BENCHMARK(BM_U256MulSmall);
BENCHMARK(BM_U256Div);
BENCHMARK(BM_U256DivSmall);
BENCHMARK(BM_I256Add);
BENCHMARK(BM_I64Add);
BENCHMARK(BM_U64Add);
BENCHMARK(BM_RegisterSetCall);
BENCHMARK(BM_RegisterArrayCall);
BENCHMARK(BM_RawAdd);
BENCHMARK(BM_RawAlloc);

}  // namespace
}  // namespace volm::values
