// The text work of `mirel labtest` that grows with its input: finding a
// module's header on a long line, and judging a lab run's printed result
// (which once compiled its patterns on every call).
#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>

#include "cmd/mirel/labtest/judge.h"
#include "cmd/mirel/project/header.h"
#include "support/log.h"

namespace {

// "mirel", then a run of white space and a word, the line range(0) bytes
// long: the white space once made the scan quadratic.
void BM_HeaderOnALongLine(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const std::string text = "mirel" + std::string(n, ' ') + "Ledger\n";
  for (auto _ : state) {
    benchmark::DoNotOptimize(mirel::header_names(text, "Ledger"));
    benchmark::DoNotOptimize(mirel::first_header_rest(text));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_HeaderOnALongLine)->Arg(40 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

// One passed test as the lab prints it, judged by declared names.
void BM_JudgeOneTest(benchmark::State& state) {
  support::logging::SetMaxLevel(support::logging::Level::Off);
  const std::string output =
      ">>  invoke TEST.Swap()\nExecution Complete! [42 FUEL]\nExecution Outputs ||| s: total: 7 total: 5 \n";
  const std::vector<mirel::labtest::DeclaredOutput> outputs = {{"s", mirel::labtest::PrintedAs::Text},
                                                               {"total", mirel::labtest::PrintedAs::Unsigned}};
  const mirel::labtest::DeclaredOutputs declared{"Swap", outputs};
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        mirel::labtest::judge_test_output("invoke TEST.Swap()", "total: 5 s: total: 7", output, declared));
  }
}
BENCHMARK(BM_JudgeOneTest);

}  // namespace

BENCHMARK_MAIN();
