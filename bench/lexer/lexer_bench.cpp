// Lexing speed on a generated source of 100k lines that mixes the constructs
// of real logics: blocks, calls, arithmetic, literals, comments and
// formatted strings.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "parser/lexer.h"
#include "support/invariant.h"

namespace {

// A lower bound, not an exact size: generation stops at the first whole block that reaches it.
// With 2 header lines and 15 per block, 6,667 blocks give 100,007 lines.
constexpr std::size_t kLines = 100'000;

std::string generate_source() {
  std::string s = "mirel Bench\n\n";
  std::size_t lines = 2;
  for (std::size_t n = 0; lines < kLines; ++n) {
    const std::string i = std::to_string(n);
    const std::string block =
        "// ledger step " + i + "\n"
        "endpoint invokable transfer_" + i + "(from Address, to Address, amount U256) -> (ok Bool):\n"
        "    state persistent:\n"
        "        balances <- Ledger.balances\n"
        "    if balances[from] < amount || amount == 0x" + std::to_string(n % 4096) + ":\n"
        "        throw \"insufficient balance for transfer\"\n"
        "    var fee U64 = (amount * 3 + " + i + ") / 1000  // rounded down\n"
        "    balances[from] -= amount + fee\n"
        "    balances[to] += amount\n"
        "    emit Transfer{from: from, to: to, amount: amount}\n"
        "    log!(f\"moved {amount} from {from.name()} with fee {fee}\")\n"
        "    for k in range(10):\n"
        "        total$ = total$ + k & 0xff ^ ~k\n"
        "    (ok) <- check(balances[to] >= amount, true)\n"
        "\n";
    s += block;
    // Must equal the number of newlines in the block above; if the block changes without it, the
    // loop stops at the wrong size.
    lines += 15;
  }
  return s;
}

const std::string& source() {
  // Built on the first call and then shared by both benchmarks, which call this before their timed
  // loops so that generation is not measured.
  static const std::string s = generate_source();
  return s;
}

std::size_t lex_all(std::string_view text) {
  parser::Lexer lexer = parser::create_lexer(text);
  std::size_t tokens = 0;
  for (;;) {
    parser::LexItem item = parser::next_token(lexer);
    // The result has two layers: the outer one is empty on a lexing error, which stops the
    // benchmark, and the inner one is empty at the end of the text.
    support::Check(item.has_value(), "benchmark source must lex");
    if (!*item) return tokens;
    benchmark::DoNotOptimize((*item)->token.kind);
    ++tokens;
  }
}

void BM_LexSource(benchmark::State& state) {
  const std::string& text = source();
  const double lines = static_cast<double>(std::count(text.begin(), text.end(), '\n'));
  std::size_t tokens = 0;
  // Each pass creates a new lexer, so this time includes the set-up that BM_NormaliseSource
  // measures alone. The text is fixed, so the last pass's count stands for every pass.
  for (auto _ : state) tokens = lex_all(text);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["tokens"] = static_cast<double>(tokens);
  state.counters["tokens/s"] =
      benchmark::Counter(static_cast<double>(tokens), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["lines/s"] = benchmark::Counter(lines, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_LexSource)->Unit(benchmark::kMillisecond);

void BM_NormaliseSource(benchmark::State& state) {
  const std::string& text = source();
  for (auto _ : state) {
    parser::Lexer lexer = parser::create_lexer(text);
    // Uses the lexer's characters so that the compiler cannot drop the construction as unused; no
    // token is read here.
    benchmark::DoNotOptimize(lexer.chars.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_NormaliseSource)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
