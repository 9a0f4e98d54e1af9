// The whole compile of a parsed module, from its syntax trees to bytecode,
// listings and export tables (compile_module, which builds the module
// first). The sources are parsed once, outside the measured loop.
//
//   Endpoints/n   one module of n endpoints of five arithmetic statements
//                 each (a module holds at most 241 functions: their method
//                 codes are one byte, from 16)
//   Modules/n     n endpoints as such modules of 200 endpoints, one after
//                 the other
//   Vars/n        one endpoint of n `var` statements, each adding one of 16
//                 literals to the last
//   LiteralLeft/f one module of 200 endpoints of 100 `var` statements each,
//                 an operator whose left side is a literal and whose right
//                 side has form f: 0 a method call, 1 a builtin, 2 a
//                 conversion, 3 a named constant, 4 a text's length, 5 a
//                 field (whose type the module tells at once)
//   LiteralRight/f the same module with each literal written on the right
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "codegen/compiler/driver.h"
#include "parser/parse.h"
#include "support/invariant.h"

namespace {

std::vector<parser::ParsedFile> parsed(const std::string& source) {
  auto file = parser::parse_program(source);
  support::Check(file.has_value(), "the generated module does not parse");
  file->file_name = "bench.mirel";
  return {std::move(*file)};
}

std::string endpoints(int n) {
  std::string out = "mirel Bench\n";
  for (int i = 0; i < n; ++i) {
    out += fmt::format(
        "endpoint invokable F{}(a U64, b U64) -> (r U64):\n"
        "    var x U64 = a + b\n"
        "    var y U64 = x * {}\n"
        "    var z U64 = y - a\n"
        "    var w U64 = z / 2\n"
        "    return (r: w % 7)\n",
        i, i % 10 + 3);
  }
  return out;
}

std::string vars(int n) {
  std::string out = "mirel Bench\nendpoint invokable F(a U64) -> (r U64):\n    var v0 U64 = a\n";
  for (int i = 1; i < n; ++i) out += fmt::format("    var v{} U64 = v{} + {}\n", i, i - 1, i % 16 + 2);
  out += fmt::format("    return (r: v{})\n", n - 1);
  return out;
}

// Right sides whose type only their compile tells, and a field for contrast.
constexpr const char* kRightSides[] = {"((v)<- c.num())", "len(s)", "U64(k)", "LIMIT", "len(\"abc\")", "c.n"};

std::string literal_sides(int form, bool literal_left) {
  std::string out =
      "mirel Bench\nconst LIMIT U64 = 9\nclass C:\n    field n U64\n"
      "    method num(self) -> (v U64):\n        yield v self.n\n";
  const char* right = kRightSides[form];
  for (int i = 0; i < 200; ++i) {
    out += fmt::format("endpoint invokable F{}(k I64, s String) -> (r U64):\n    var c = C{{n: 3}}\n", i);
    for (int j = 0; j < 100; ++j) {
      const int literal = j % 7 + 1;
      out += literal_left ? fmt::format("    var t{} = {} + {}\n", j, literal, right)
                          : fmt::format("    var t{} = {} + {}\n", j, right, literal);
    }
    out += "    return (r: t99)\n";
  }
  return out;
}

void compile(const std::vector<parser::ParsedFile>& files) {
  auto out = codegen::compiler::compile_module(files);
  if (!out) support::Abort("the generated module does not compile: " + diagnostics::located_errors_text(out.error()));
  benchmark::DoNotOptimize(out);
}

void Endpoints(benchmark::State& state) {
  const auto files = parsed(endpoints(static_cast<int>(state.range(0))));
  for (auto _ : state) compile(files);
}

void Modules(benchmark::State& state) {
  constexpr int kPerModule = 200;
  std::vector<std::vector<parser::ParsedFile>> modules;
  for (int left = static_cast<int>(state.range(0)); left > 0; left -= kPerModule) {
    modules.push_back(parsed(endpoints(std::min(left, kPerModule))));
  }
  for (auto _ : state) {
    for (const auto& files : modules) compile(files);
  }
}

void Vars(benchmark::State& state) {
  const auto files = parsed(vars(static_cast<int>(state.range(0))));
  for (auto _ : state) compile(files);
}

void LiteralLeft(benchmark::State& state) {
  const auto files = parsed(literal_sides(static_cast<int>(state.range(0)), true));
  for (auto _ : state) compile(files);
}

void LiteralRight(benchmark::State& state) {
  const auto files = parsed(literal_sides(static_cast<int>(state.range(0)), false));
  for (auto _ : state) compile(files);
}

BENCHMARK(Endpoints)->Arg(60)->Arg(120)->Arg(240)->Unit(benchmark::kMillisecond);
BENCHMARK(Modules)->Arg(1'000)->Arg(2'000)->Unit(benchmark::kMillisecond);
BENCHMARK(Vars)->Arg(1'250)->Arg(2'500)->Arg(5'000)->Arg(20'000)->Unit(benchmark::kMillisecond);
BENCHMARK(LiteralLeft)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);
BENCHMARK(LiteralRight)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
