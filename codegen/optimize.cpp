#include "codegen/optimize.h"

#include <algorithm>
#include <utility>

#include "codegen/lookup.h"
#include "codegen/register_operands.h"

namespace codegen {

using diagnostics::CompileError;

std::optional<WriteTable> register_writes(const InstructionList& list) {
  // Most lists have a label: find it before building anything.
  const auto is_dest = [](const CodegenInstruction& instruction) { return instruction.kind() == InstructionKind::Dest; };
  if (std::ranges::any_of(list, is_dest)) return std::nullopt;
  WriteTable table;
  // The latest value of a register, if anything wrote one yet.
  const auto latest = [&table](std::uint64_t reg) -> RegisterWrite* {
    const auto it = table.find(reg);
    return it == table.end() ? nullptr : &it->second.back();
  };
  for (std::uint64_t i = 0; i < list.size(); ++i) {
    const CodegenInstruction& instruction = list[i];
    if (const auto target = target_register(instruction)) {
      if (!reads_register(instruction, *target)) table[*target].push_back({i, i});
    }
    // Reads after the new record: a register that both is read and written
    // carries its value on and opened none.
    for_each_numbered_register(instruction, [&](std::uint64_t reg, bool reads, std::size_t) {
      if (!reads) return;
      if (RegisterWrite* write = latest(reg)) write->last_read = i;
    });
  }
  return table;
}

CompileResult<void> optimize_function_body(ModuleFunction& function) {
  if (auto reused = reuse_registers(function.instructions); !reused) return std::unexpected(reused.error());
  function.instructions = remove_dead_code(coalesce_copies(std::move(function.instructions)));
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
