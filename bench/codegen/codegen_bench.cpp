// From emitted instructions to bytecode: assembling, optimizing and encoding
// one generated straight-line function of 20,000 instructions over 5,008
// virtual registers. Sixteen variables live through the whole function;
// each step loads a constant into two fresh temporaries, works the
// variables with it and reads a temporary of five steps before, so about a
// dozen values are live at any point.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "codegen/assemble.h"
#include "codegen/encode.h"
#include "codegen/module.h"
#include "codegen/optimize.h"
#include "support/invariant.h"

namespace {

using namespace codegen;
using K = InstructionKind;

// Builds one long synthetic function and measures three passes over it as a single time. The
// emitted list is made once and copied into a new module each round; assembly, optimization and
// encoding then run in that order on that module, each relying on what the one before left there.
// Setup and the register scan sit outside the timer, and the size and register counters come from
// the last round.
constexpr std::uint64_t kVariables = 16;
// 16 loads, 2,496 * 8 step instructions and 16 yields make 20,000; 16 + 2,496 * 2 gives the 5,008
// registers.
constexpr std::uint64_t kSteps = 2'496;  // 8 instructions and 2 registers each
constexpr std::uint64_t kWindow = 5;

RegisterOperand virtual_register(std::uint64_t id) { return RegisterOperand(RegisterId(id), TypeKind::U64); }

std::vector<CodegenInstruction> emitted_function() {
  std::vector<CodegenInstruction> code;
  const auto var = [](std::uint64_t n) { return virtual_register(n % kVariables); };
  for (std::uint64_t v = 0; v < kVariables; ++v) {
    code.emplace_back(K::Obtain, std::vector<Operand>{var(v), Symbol::address(v)});
  }
  std::uint64_t next = kVariables;
  std::vector<std::uint64_t> constants;
  for (std::uint64_t s = 0; s < kSteps; ++s) {
    const RegisterOperand pointer = virtual_register(next++);
    const RegisterOperand value = virtual_register(next++);
    // Pushed before the lookup below, so step 0 finds an entry: its own value, which the Const
    // defines before the Lte reads it.
    constants.push_back(value.id().value());
    // Steps 0 to 5 all read the first constant; step 6 reads that of step 1.
    const RegisterOperand earlier = virtual_register(constants[s >= kWindow ? s - kWindow : 0]);
    // The offsets 0, 3, 7 and 11 differ modulo 16, so the four are always distinct registers: step
    // 10 takes 10, 13, 1 and 5.
    const RegisterOperand x = var(s), y = var(s + 3), z = var(s + 7), w = var(s + 11);
    code.emplace_back(K::LoadPtr, std::vector<Operand>{pointer, Symbol::constant(s % 3)});
    code.emplace_back(K::Const, std::vector<Operand>{value, pointer});
    code.emplace_back(K::Add, std::vector<Operand>{x, x, value});
    code.emplace_back(K::Lte, std::vector<Operand>{y, x, earlier});
    code.emplace_back(K::Copy, std::vector<Operand>{z, y});
    code.emplace_back(K::Mul, std::vector<Operand>{w, z, x});
    code.emplace_back(K::Incr, std::vector<Operand>{x});
    code.emplace_back(K::Setfld, std::vector<Operand>{w, Slot{1}, earlier});
  }
  // Reading every variable at the end is what keeps all sixteen live through the last step.
  for (std::uint64_t v = 0; v < kVariables; ++v) {
    code.emplace_back(K::Yield, std::vector<Operand>{var(v), Symbol::address(v)});
  }
  return code;
}

void BM_AssembleOptimizeEncode(benchmark::State& state) {
  const std::vector<CodegenInstruction> emitted = emitted_function();
  const ElementLayout layout = ElementLayout::from_bases(3, 0, 0, 3, 1);
  std::size_t bytes = 0;
  std::uint64_t registers = 0;
  for (auto _ : state) {
    state.PauseTiming();
    CodegenModule module = create_module("bench");
    ModuleFunction& f = module.functions.emplace_back();
    f.id = FunctionId(0);
    f.name = "f";
    f.class_name = "/";
    // A copy, because the passes change the module in place and each round must start from the
    // same input.
    f.instructions = emitted;
    state.ResumeTiming();

    assemble_functions(module, layout);
    const auto optimized = optimize_functions(module);
    support::Check(optimized.has_value(), "the generated function must fit 256 registers");
    const auto code = encode_function(module, FunctionId(0));
    support::Check(code.has_value(), "the generated function must encode");
    bytes = code->size();
    benchmark::DoNotOptimize(bytes);
    state.PauseTiming();
    registers = 0;
    for (const CodegenInstruction& instruction : module.functions[0].instructions) {
      for (std::uint64_t r : used_registers(instruction, module.functions[0].numbers)) {
        // Highest register number plus one, not a count of distinct registers: if 18 is the
        // highest, the result is 19.
        registers = std::max(registers, r + 1);
      }
    }
    // The next round opens with PauseTiming, which needs a running timer.
    state.ResumeTiming();
  }
  state.counters["instructions"] = static_cast<double>(emitted.size());
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["vm_registers"] = static_cast<double>(registers);
}
BENCHMARK(BM_AssembleOptimizeEncode)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
