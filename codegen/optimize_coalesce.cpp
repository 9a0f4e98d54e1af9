// Copy coalescing: `Add $2 $0 $1; Copy $3 $2` becomes `Add $3 $0 $1;
// Copy $3 $3` when the Copy is the only reader of that value of $2: the
// producer then names the Copy's destination register. A kept Copy stays:
// its destination must not share the value its source holds, whoever else
// reaches that value.
#include <fmt/format.h>

#include "codegen/optimize.h"
#include "codegen/register_operands.h"
#include "support/invariant.h"

namespace codegen {

void coalesce_write(const std::vector<RegisterWrite>& writes, std::uint64_t reg, InstructionList& list,
                    const RegisterNumbers& numbers) {
  for (const RegisterWrite& write : writes) {
    const std::uint64_t c = write.last_read;
    if (list[c].kind() != InstructionKind::Copy || list[c].kept()) continue;
    const RegisterOperand destination = list[c].reg(0);
    const std::optional<std::uint64_t> number = numbers.find(destination.id());
    if (!number) support::Abort(fmt::format("Copy instruction without a destination register at {}", c));
    const std::uint64_t m = *number;
    for (std::uint64_t j = c; j-- > 0;) {
      CodegenInstruction& instruction = list[j];
      if (target_register(instruction, numbers) == reg) {
        if (m != reg) {
          // The destination's register holds m wherever it is named.
          set_target_register(instruction, destination.id());
          list[c] = CodegenInstruction(InstructionKind::Copy, {destination, destination});
        }
        break;
      }
      // Another reader of the value keeps it; an instruction between that
      // names the destination would see it written too early.
      if (reads_register(instruction, numbers, reg) || names_register(instruction, numbers, m)) break;
    }
  }
}

InstructionList coalesce_copies(InstructionList list, const RegisterNumbers& numbers) {
  const auto writes = register_writes(list, numbers);
  if (!writes) return list;
  for (std::uint64_t reg = 0; reg < writes->size(); ++reg) coalesce_write((*writes)[reg], reg, list, numbers);
  return list;
}

}  // namespace codegen
