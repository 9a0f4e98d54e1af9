// ZUNA against msgpack-cxx, on the same work:
//   Encode, Decode        20k records of the same C++ type on both sides (an
//                         integer, a short text, a byte string, a list of
//                         integers and a map of text keys to integers)
//   DocEncode, DocDecode  20k documents of four entries; ZUNA keeps them as
//                         zuna::Document, msgpack as std::map<string, uint64>
// Each side runs alone in a child process, so neither side's data shapes the
// other's heap; the data is built before timing, and every decode is checked
// once against the data it came from. The ZUNA/msgpack time ratios are
// printed at the end (see main for --rounds).
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <msgpack.hpp>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "zuna/zuna.h"

namespace {

constexpr int kItems = 20000;

// One type for both sides: msgpack reads its fields through MSGPACK_DEFINE,
// ZUNA through ZunaRecord.
struct Item {
  std::int64_t n = 0;
  std::string name;
  std::vector<std::uint8_t> blob;
  std::vector<std::uint64_t> nums;
  std::map<std::string, std::uint64_t> doc;
  MSGPACK_DEFINE(n, name, blob, nums, doc);
  static constexpr auto ZunaRecord() {
    return zuna::Record("Item", zuna::Field("n", &Item::n), zuna::Field("name", &Item::name),
                        zuna::Field("blob", &Item::blob), zuna::Field("nums", &Item::nums),
                        zuna::Field("doc", &Item::doc));
  }
  friend bool operator==(const Item&, const Item&) = default;
};

using Entries = std::map<std::string, std::uint64_t>;

// The same values for both sides, from one seed.
std::vector<Item> makeItems() {
  std::vector<Item> items;
  std::mt19937_64 rng(42);
  for (int i = 0; i < kItems; ++i) {
    Item it;
    it.n = static_cast<std::int64_t>(rng() % 2000000) - 1000000;
    it.name = "name-" + std::to_string(rng() % 100000);
    const std::size_t blobLen = 4 + rng() % 28;
    for (std::size_t k = 0; k < blobLen; ++k) it.blob.push_back(static_cast<std::uint8_t>(rng()));
    for (int k = 0; k < 4; ++k) it.nums.push_back(rng() % (k == 3 ? 1ull << 40 : 1000));
    it.doc = {{"amount", rng() % 100000}, {"kind", rng() % 256}};
    items.push_back(std::move(it));
  }
  return items;
}

std::vector<Entries> makeEntries() {
  std::vector<Entries> docs;
  std::mt19937_64 rng(7);
  for (int i = 0; i < kItems; ++i) {
    docs.push_back({{"amount", rng() % 100000},
                    {"fee", rng() % 1000},
                    {"kind", rng() % 256},
                    {"nonce", rng() % (1ull << 40)}});
  }
  return docs;
}

// Results of one side, kept for the ratios: operation -> time in ms.
std::map<std::string, double> gTimes;

// ---------------------------------------------------------------------------
// ZUNA

struct ZunaData {
  std::vector<Item> items = makeItems();
  std::vector<zuna::Document> docs;
  support::Bytes itemBytes;
  support::Bytes docBytes;
  ZunaData() {
    for (const auto& e : makeEntries()) {
      zuna::Document d;
      for (const auto& [k, v] : e) (void)d.Set(k, v);
      docs.push_back(std::move(d));
    }
    itemBytes = *zuna::Zunarize(items);
    docBytes = *zuna::Zunarize(docs);
  }
};

const ZunaData& zunaData() {
  static const ZunaData d;
  return d;
}

bool zunaDocsMatch(const std::vector<zuna::Document>& docs) {
  const std::vector<Entries> want = makeEntries();
  if (docs.size() != want.size()) return false;
  for (std::size_t i = 0; i < docs.size(); ++i) {
    if (docs[i].Size() != want[i].size()) return false;
    for (const auto& [k, v] : want[i]) {
      std::uint64_t got = 0;
      if (!docs[i].Get(k, got) || got != v) return false;
    }
  }
  return true;
}

void BM_ZunaEncode(benchmark::State& state) {
  const auto& d = zunaData();
  for (auto _ : state) {
    auto bytes = zuna::Zunarize(d.items);
    benchmark::DoNotOptimize(bytes->data());
  }
  state.counters["bytes"] = static_cast<double>(d.itemBytes.size());
}

void BM_ZunaDecode(benchmark::State& state) {
  const auto& d = zunaData();
  {
    std::vector<Item> back;
    if (!zuna::Dezunarize(back, d.itemBytes) || back != d.items) state.SkipWithError("round trip differs");
  }
  for (auto _ : state) {
    std::vector<Item> out;
    auto st = zuna::Dezunarize(out, d.itemBytes);
    benchmark::DoNotOptimize(st);
    benchmark::DoNotOptimize(out.data());
  }
}

void BM_ZunaDocEncode(benchmark::State& state) {
  const auto& d = zunaData();
  for (auto _ : state) {
    auto bytes = zuna::Zunarize(d.docs);
    benchmark::DoNotOptimize(bytes->data());
  }
  state.counters["bytes"] = static_cast<double>(d.docBytes.size());
}

void BM_ZunaDocDecode(benchmark::State& state) {
  const auto& d = zunaData();
  {
    std::vector<zuna::Document> back;
    if (!zuna::Dezunarize(back, d.docBytes) || !zunaDocsMatch(back)) state.SkipWithError("round trip differs");
  }
  for (auto _ : state) {
    std::vector<zuna::Document> out;
    auto st = zuna::Dezunarize(out, d.docBytes);
    benchmark::DoNotOptimize(st);
    benchmark::DoNotOptimize(out.data());
  }
}

// ---------------------------------------------------------------------------
// msgpack

struct MsgpackData {
  std::vector<Item> items = makeItems();
  std::vector<Entries> docs = makeEntries();
  msgpack::sbuffer itemBytes;
  msgpack::sbuffer docBytes;
  MsgpackData() {
    msgpack::pack(itemBytes, items);
    msgpack::pack(docBytes, docs);
  }
};

const MsgpackData& msgpackData() {
  static const MsgpackData d;
  return d;
}

template <class T>
void msgpackEncode(benchmark::State& state, const T& value, std::size_t size) {
  for (auto _ : state) {
    msgpack::sbuffer buf;
    msgpack::pack(buf, value);
    benchmark::DoNotOptimize(buf.data());
  }
  state.counters["bytes"] = static_cast<double>(size);
}

template <class T>
T msgpackRead(const msgpack::sbuffer& bytes) {
  T out;
  msgpack::object_handle oh = msgpack::unpack(bytes.data(), bytes.size());
  oh.get().convert(out);
  return out;
}

template <class T>
void msgpackDecode(benchmark::State& state, const T& want, const msgpack::sbuffer& bytes) {
  if (msgpackRead<T>(bytes) != want) state.SkipWithError("round trip differs");
  for (auto _ : state) {
    T out = msgpackRead<T>(bytes);
    benchmark::DoNotOptimize(out.data());
  }
}

void BM_MsgpackEncode(benchmark::State& state) {
  msgpackEncode(state, msgpackData().items, msgpackData().itemBytes.size());
}
void BM_MsgpackDecode(benchmark::State& state) { msgpackDecode(state, msgpackData().items, msgpackData().itemBytes); }
void BM_MsgpackDocEncode(benchmark::State& state) {
  msgpackEncode(state, msgpackData().docs, msgpackData().docBytes.size());
}
void BM_MsgpackDocDecode(benchmark::State& state) { msgpackDecode(state, msgpackData().docs, msgpackData().docBytes); }

// ---------------------------------------------------------------------------
// Running each side in a process of its own.

constexpr const char* kOps[] = {"Encode", "Decode", "DocEncode", "DocDecode"};

void registerSide(bool zunaSide) {
  using Fn = void (*)(benchmark::State&);
  const Fn zunaFns[] = {BM_ZunaEncode, BM_ZunaDecode, BM_ZunaDocEncode, BM_ZunaDocDecode};
  const Fn msgpackFns[] = {BM_MsgpackEncode, BM_MsgpackDecode, BM_MsgpackDocEncode, BM_MsgpackDocDecode};
  for (int i = 0; i < 4; ++i) {
    const std::string name = std::string(zunaSide ? "BM_Zuna" : "BM_Msgpack") + kOps[i];
    benchmark::RegisterBenchmark(name.c_str(), zunaSide ? zunaFns[i] : msgpackFns[i])->Unit(benchmark::kMillisecond);
  }
}

// Prints as usual and keeps each benchmark's CPU time (the median when
// repeated) by operation name: CPU time, because the machine may be shared.
class TimeReporter : public benchmark::ConsoleReporter {
 public:
  explicit TimeReporter(std::string prefix) : ConsoleReporter(OO_Tabular), prefix_(std::move(prefix)) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) {
      if (r.error_occurred) continue;
      const std::string op = r.run_name.function_name.substr(prefix_.size());
      if (r.run_type == Run::RT_Iteration && !medians_.contains(op)) gTimes[op] = r.GetAdjustedCPUTime();
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
        gTimes[op] = r.GetAdjustedCPUTime();
        medians_.insert(op);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

 private:
  std::string prefix_;
  std::set<std::string> medians_;
};

// Runs one side in a child process; answers its times, read from a pipe.
std::map<std::string, double> runSide(bool zunaSide) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    registerSide(zunaSide);
    TimeReporter reporter(zunaSide ? "BM_Zuna" : "BM_Msgpack");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::fflush(stdout);
    std::string out;
    for (const auto& [op, t] : gTimes) out += op + " " + std::to_string(t) + "\n";
    (void)!write(fds[1], out.data(), out.size());
    _exit(0);
  }
  close(fds[1]);
  std::string in;
  char buf[512];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) in.append(buf, static_cast<std::size_t>(n));
  close(fds[0]);
  waitpid(pid, nullptr, 0);
  std::map<std::string, double> times;
  char op[64];
  double t;
  for (const char* p = in.c_str(); std::sscanf(p, "%63s %lf", op, &t) == 2;) {
    times[op] = t;
    p = std::strchr(p, '\n');
    if (p == nullptr) break;
    ++p;
  }
  return times;
}

}  // namespace

// --rounds=N (default 3): each side runs N times, alternating, and the
// ratios are taken between the sides' median times, so that a change in the
// machine's load in between weighs on both sides alike.
int main(int argc, char** argv) {
  int rounds = 3;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--rounds=", 9) != 0) continue;
    rounds = std::max(1, std::atoi(argv[i] + 9));
    for (int k = i; k + 1 < argc; ++k) argv[k] = argv[k + 1];
    --argc;
    break;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::map<std::string, std::vector<double>> zunaTimes, msgpackTimes;
  for (int r = 0; r < rounds; ++r) {
    for (const auto& [op, t] : runSide(true)) zunaTimes[op].push_back(t);
    for (const auto& [op, t] : runSide(false)) msgpackTimes[op].push_back(t);
  }
  const auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  std::printf("\nCPU time, median of %d rounds\n%-10s %10s %12s %8s\n", rounds, "op", "zuna ms", "msgpack ms", "ratio");
  for (const char* op : kOps) {
    const auto z = zunaTimes.find(op);
    const auto m = msgpackTimes.find(op);
    if (z == zunaTimes.end() || m == msgpackTimes.end()) continue;
    const double zt = median(z->second), mt = median(m->second);
    std::printf("%-10s %10.3f %12.3f %7.2fx\n", op, zt, mt, zt / mt);
  }
  return 0;
}
