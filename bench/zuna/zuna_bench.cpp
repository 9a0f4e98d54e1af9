// ZUNA against msgpack-cxx on one data set: a pack of 100k mixed values
// (integers, short texts, byte strings, nested packs and documents), encoded
// from and decoded into plain C++ structs. Prints the ZUNA/msgpack time ratio
// of each operation after the runs.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <msgpack.hpp>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "zuna/zuna.h"

namespace {

constexpr int kItems = 20000;  // five values each

struct Item {
  std::int64_t n = 0;
  std::string name;
  std::vector<std::uint8_t> blob;
  std::vector<std::uint64_t> nums;
  zuna::Document doc;
  static constexpr auto ZunaRecord() {
    return zuna::Record("Item", zuna::Field("n", &Item::n), zuna::Field("name", &Item::name),
                        zuna::Field("blob", &Item::blob), zuna::Field("nums", &Item::nums),
                        zuna::Field("doc", &Item::doc));
  }
};

// The same values in msgpack's terms; the document is a map of text keys.
struct MItem {
  std::int64_t n = 0;
  std::string name;
  std::vector<unsigned char> blob;
  std::vector<std::uint64_t> nums;
  std::map<std::string, std::uint64_t> doc;
  MSGPACK_DEFINE(n, name, blob, nums, doc);
};

struct Data {
  std::vector<Item> zuna;
  std::vector<MItem> msgpack;
  support::Bytes zunaBytes;
  msgpack::sbuffer msgpackBytes;
};

const Data& data() {
  static const Data d = [] {
    Data d;
    std::mt19937_64 rng(42);
    for (int i = 0; i < kItems; ++i) {
      Item it;
      MItem m;
      it.n = m.n = static_cast<std::int64_t>(rng() % 2000000) - 1000000;
      it.name = m.name = "name-" + std::to_string(rng() % 100000);
      const std::size_t blobLen = 4 + rng() % 28;
      for (std::size_t k = 0; k < blobLen; ++k) it.blob.push_back(static_cast<std::uint8_t>(rng()));
      m.blob.assign(it.blob.begin(), it.blob.end());
      for (int k = 0; k < 4; ++k) it.nums.push_back(rng() % (k == 3 ? 1ull << 40 : 1000));
      m.nums = it.nums;
      const std::uint64_t a = rng() % 100000, b = rng() % 256;
      (void)it.doc.Set("amount", a);
      (void)it.doc.Set("kind", b);
      m.doc = {{"amount", a}, {"kind", b}};
      d.zuna.push_back(std::move(it));
      d.msgpack.push_back(std::move(m));
    }
    d.zunaBytes = *zuna::Zunarize(d.zuna);
    msgpack::pack(d.msgpackBytes, d.msgpack);
    return d;
  }();
  return d;
}

void BM_ZunaEncode(benchmark::State& state) {
  const auto& d = data();
  for (auto _ : state) {
    auto bytes = zuna::Zunarize(d.zuna);
    benchmark::DoNotOptimize(bytes->data());
  }
  state.counters["bytes"] = static_cast<double>(d.zunaBytes.size());
}

void BM_MsgpackEncode(benchmark::State& state) {
  const auto& d = data();
  for (auto _ : state) {
    msgpack::sbuffer buf;
    msgpack::pack(buf, d.msgpack);
    benchmark::DoNotOptimize(buf.data());
  }
  state.counters["bytes"] = static_cast<double>(d.msgpackBytes.size());
}

void BM_ZunaDecode(benchmark::State& state) {
  const auto& d = data();
  for (auto _ : state) {
    std::vector<Item> out;
    auto st = zuna::Dezunarize(out, d.zunaBytes);
    if (!st || out.size() != kItems) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(out.data());
  }
}

void BM_MsgpackDecode(benchmark::State& state) {
  const auto& d = data();
  for (auto _ : state) {
    std::vector<MItem> out;
    msgpack::object_handle oh = msgpack::unpack(d.msgpackBytes.data(), d.msgpackBytes.size());
    oh.get().convert(out);
    if (out.size() != kItems) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(out.data());
  }
}

BENCHMARK(BM_ZunaEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MsgpackEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZunaDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MsgpackDecode)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's time (the median when repeated) to print the
// ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(OO_Tabular) {}
  std::map<std::string, double> times;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) {
      const std::string name = r.run_name.function_name;
      if (r.run_type == Run::RT_Iteration && !medians.contains(name)) times[name] = r.GetAdjustedRealTime();
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
        times[name] = r.GetAdjustedRealTime();
        medians.insert(name);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

 private:
  std::set<std::string> medians;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::printf("\n%-8s %12s %12s %8s\n", "op", "zuna ms", "msgpack ms", "ratio");
  for (const char* op : {"Encode", "Decode"}) {
    const auto z = reporter.times.find(std::string("BM_Zuna") + op);
    const auto m = reporter.times.find(std::string("BM_Msgpack") + op);
    if (z == reporter.times.end() || m == reporter.times.end()) continue;
    std::printf("%-8s %12.3f %12.3f %7.2fx\n", op, z->second, m->second, z->second / m->second);
  }
  std::printf("sizes: zuna %zu bytes, msgpack %zu bytes\n", data().zunaBytes.size(), data().msgpackBytes.size());
  return 0;
}
