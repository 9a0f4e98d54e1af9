// Lexing and parsing speed, in source lines and bytes per second, with and
// without destroying the syntax tree, on a generated module
// of 100k lines that mixes the constructs of real logics: state blocks,
// classes, endpoints with nested blocks, calls with outputs, method calls,
// arithmetic, literals, formatted strings, comments and blank lines.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "parser/parse.h"
#include "support/invariant.h"

namespace {

constexpr std::size_t kLines = 100'000;

std::string generate_source() {
  std::string s =
      "mirel Bench\n"
      "\n"
      "state persistent:\n"
      "    balances Map[Address]U256\n"
      "    owner Address\n"
      "\n";
  std::size_t lines = 6;
  for (std::size_t n = 0; lines < kLines; ++n) {
    const std::string i = std::to_string(n);
    const std::string block =
         "// ledger step " + i + "\n"
         "const LIMIT_" + i + " U64 = " + i + "\n"
         "class Ticket" + i + ":\n"
         "    field id U64\n"
         "    method bump!(self, by U64) -> (ok Bool):\n"
         "        self.id += by * 2 | 0x" + std::to_string(n % 4096) + "\n"
         "        return ok true\n"
         "endpoint invokable Transfer" + i + "!(from, to Address, amount U256) -> (ok Bool):\n"
         "    mutate balances <- Bench.State.balances:\n"
         "        if balances[from] < amount || amount == 0:\n"
         "            throw \"insufficient balance for transfer\"\n"
         "        else if !balances[to]? && amount > LIMIT_" + i + ":\n"
         "            revert f\"limit {amount} of {from}\"\n"
         "        var fee U256 = (amount * 3 + " + i + ") / 1000  // rounded down\n"
         "        balances[from] -= amount + fee\n"
         "        balances[to] += amount\n"
         "    emit Transfer{from: from, to: to, amount: amount}\n"
         "    for k, v in make(Map[String]U64, 10):\n"
         "        (total, ok) <- tally$(k, -v, weight: ~v & 0xff)\n"
         "        ticket.bump!(by: 1)\n"
         "    var parts []U64 = [3]U64{1, 2, 3}\n"
         "    return (ok: true)\n"
         "\n";
    s += block;
    lines += static_cast<std::size_t>(std::count(block.begin(), block.end(), '\n'));
  }
  return s;
}

const std::string& source() {
  static const std::string s = generate_source();
  return s;
}

// Parses the generated module once per iteration; with `timed_destroy`
// false the tree is destroyed with the clock stopped.
void parse_module(benchmark::State& state, bool timed_destroy) {
  const std::string& text = source();
  std::size_t statements = 0;
  for (auto _ : state) {
    auto file = parser::parse_program(text);
    support::Check(file.has_value(), "benchmark source must parse");
    statements = file->body.size();
    benchmark::DoNotOptimize(file->body.data());
    if (!timed_destroy) {
      state.PauseTiming();
      file = diagnostics::ParseResult<parser::ParsedFile>{};
      state.ResumeTiming();
    }
  }
  const double lines = static_cast<double>(std::count(text.begin(), text.end(), '\n'));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["top_statements"] = static_cast<double>(statements);
  state.counters["lines/s"] = benchmark::Counter(lines, benchmark::Counter::kIsIterationInvariantRate);
}

// Lexing and parsing.
void BM_LexParse(benchmark::State& state) { parse_module(state, false); }
BENCHMARK(BM_LexParse)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same with the tree's destruction timed: what a compile pays.
void BM_LexParseDestroy(benchmark::State& state) { parse_module(state, true); }
BENCHMARK(BM_LexParseDestroy)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
