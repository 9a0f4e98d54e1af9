#include "codegen/optimize.h"

#include <algorithm>
#include <array>
#include <span>
#include <utility>

#include "codegen/lookup.h"
#include "codegen/register_operands.h"

namespace codegen {

using diagnostics::CompileError;

std::optional<WriteTable> register_writes(const InstructionList& list, const RegisterNumbers& numbers) {
  // Most lists have a label: find it before building anything.
  const auto is_dest = [](const CodegenInstruction& instruction) { return instruction.kind() == InstructionKind::Dest; };
  if (std::ranges::any_of(list, is_dest)) return std::nullopt;
  WriteTable table;
  // Plain locals, not an optional target or the vector's own size and
  // data: the table's appends would make them go through memory.
  const std::size_t size = list.size();
  const CodegenInstruction* const instructions = list.data();
  const RegisterNumbers::Reader numbered = numbers;
  for (std::uint64_t i = 0; i < size; ++i) {
    // One walk over the operands: the written register, and the read ones
    // kept to be noted after the new record.
    bool writes = false;
    std::uint64_t target = 0;
    std::array<std::uint64_t, kMaxOperands> reads{};
    std::size_t read_count = 0;
    for_each_numbered_register(instructions[i], numbered, [&](std::uint64_t reg, bool read, std::size_t) {
      if (read) {
        reads[read_count++] = reg;
      } else {
        writes = true;
        target = reg;
      }
    });
    const auto read_regs = std::span(reads).first(read_count);
    // A register that both is read and written carries its value on and
    // opens no record.
    if (writes && std::ranges::find(read_regs, target) == read_regs.end()) {
      if (target >= table.size()) table.resize(target + 1);
      table[target].push_back({i, i});
    }
    for (const std::uint64_t reg : read_regs) {
      if (reg < table.size() && !table[reg].empty()) table[reg].back().last_read = i;
    }
  }
  return table;
}

CompileResult<void> optimize_function_body(ModuleFunction& function) {
  if (auto reused = reuse_registers(function.instructions, function.numbers); !reused) {
    return std::unexpected(reused.error());
  }
  function.instructions =
      remove_dead_code(coalesce_copies(std::move(function.instructions), function.numbers), function.numbers);
  return {};
}

CompileResult<void> optimize_functions(CodegenModule& module) {
  for (const FunctionId id : function_indices(module)) {
    ModuleFunction& function = function_by_id(module, id);
    auto done = optimize_function_body(function);
    if (done || done.error().kind() != CompileError::Kind::RegisterOverflow) continue;
    return std::unexpected(CompileError(CompileError::Kind::RegisterOverflow,
                                        done.error().text() + " in function " + function_path(function)));
  }
  return {};
}

}  // namespace codegen
