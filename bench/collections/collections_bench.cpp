// Costs of the collection, field and decoding operations on the
// interpreter's path: GETIDX/SETIDX, GETFLD/SETFLD, and NewRegister of call
// inputs and stored values.
#include <benchmark/benchmark.h>

#include "volm/values/class.h"
#include "volm/values/collection.h"
#include "volm/values/decode.h"
#include "volm/values/string.h"

namespace volm::values {
namespace {

using datatypes::PrimitiveCode;
using datatypes::PrimitiveType;

const datatypes::DatatypePtr& U64T() { return PrimitiveType(PrimitiveCode::U64); }

// SETIDX then GETIDX on a [64]u64 through the Collection interface, the
// way the handlers reach it.
void BM_ArraySetGet(benchmark::State& state) {
  Register arr(values::NewArray(datatypes::NewArray(U64T(), 64)).value());
  Collection* col = arr.AsCollection();
  std::uint64_t i = 0;
  for (auto _ : state) {
    const Register key(U64(i++ & 63));
    if (!col->Set(key, Register(U64(i)))) state.SkipWithError("raised");
    auto r = col->Get(key);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_ArraySetGet);

// GETIDX of an absent element: a fresh zero value every time.
void BM_ArrayGetAbsent(benchmark::State& state) {
  Register arr(values::NewArray(datatypes::NewArray(U64T(), 64)).value());
  Collection* col = arr.AsCollection();
  const Register key(U64(5));
  for (auto _ : state) {
    auto r = col->Get(key);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_ArrayGetAbsent);

void BM_MappingU64SetGet(benchmark::State& state) {
  Register map(values::NewMapping(datatypes::NewMapping(PrimitiveCode::U64, U64T())).value());
  Collection* col = map.AsCollection();
  const std::uint64_t n = static_cast<std::uint64_t>(state.range(0));
  std::uint64_t i = 0;
  for (auto _ : state) {
    const Register key(U64(i++ % n));
    if (!col->Set(key, Register(U64(i)))) state.SkipWithError("raised");
    auto r = col->Get(key);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_MappingU64SetGet)->Arg(16)->Arg(4096);

void BM_MappingStringGet(benchmark::State& state) {
  auto map = values::NewMapping(datatypes::NewMapping(PrimitiveCode::String, U64T())).value();
  std::vector<Register> keys;
  for (int i = 0; i < 1024; ++i) keys.emplace_back(NewString("account-" + std::to_string(i)));
  for (const Register& k : keys) (void)map->Set(k, Register(U64(1)));
  std::size_t i = 0;
  for (auto _ : state) {
    auto r = map->Get(keys[i++ & 1023]);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_MappingStringGet);

// Data() of a 1024-entry mapping: the sort into canonical key order.
void BM_MappingData(benchmark::State& state) {
  auto map = values::NewMapping(datatypes::NewMapping(PrimitiveCode::U64, U64T())).value();
  for (std::uint64_t i = 0; i < 1024; ++i) (void)map->Set(Register(U64(i * 7919 % 1024)), Register(U64(i)));
  for (auto _ : state) benchmark::DoNotOptimize(map->Data());
}
BENCHMARK(BM_MappingData);

// SETFLD then GETFLD on a class and on call arguments.
void BM_ClassSetGet(benchmark::State& state) {
  auto fields = datatypes::NewFields({{"a", U64T()}, {"b", U64T()}, {"c", U64T()}}).value();
  Register obj(values::NewClass(datatypes::NewClass("C", fields)).value());
  Slotted* s = obj.AsSlotted();
  std::uint64_t i = 0;
  for (auto _ : state) {
    if (!s->Set(2, Register(U64(i++)))) state.SkipWithError("raised");
    auto r = s->Get(2);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_ClassSetGet);

void BM_CallargsSetGet(benchmark::State& state) {
  Register args(NewCallargs());
  Slotted* s = args.AsSlotted();
  std::uint64_t i = 0;
  for (auto _ : state) {
    (void)s->Set(1, Register(U64(i++)));
    auto r = s->Get(1);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_CallargsSetGet);

// NewRegister of a []u64 of n elements, as call inputs and state arrive.
void BM_DecodeVarray(benchmark::State& state) {
  const auto type = datatypes::NewVarray(U64T());
  auto v = values::NewVarray(type).value();
  for (std::int64_t i = 0; i < state.range(0); ++i) (void)v->Append(Register(U64(static_cast<std::uint64_t>(i) << 20)));
  const support::Bytes data = v->Data();
  for (auto _ : state) {
    auto r = NewRegister(type, data);
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_DecodeVarray)->Arg(16)->Arg(1024);

// Validate of a three-input call, as the engine checks every call.
void BM_Validate(benchmark::State& state) {
  const auto fields =
      datatypes::TypeFields::New({{"a", U64T()}, {"b", PrimitiveType(PrimitiveCode::String)}, {"c", U64T()}}).value();
  RegisterSet set;
  set.Set(0, Register(U64(1)));
  set.Set(1, Register(NewString("x")));
  set.Set(2, Register(U64(3)));
  for (auto _ : state) {
    auto st = Validate(set, fields, false);
    benchmark::DoNotOptimize(st);
  }
}
BENCHMARK(BM_Validate);

}  // namespace
}  // namespace volm::values
