#pragma once
// The optimizer: three passes over an assembled function's list, run in
// this order by optimize_function_body.
//
//   reuse_registers   registers whose uses do not overlap share a number;
//                     the numbers become dense; more than 256 fail
//   coalesce_copies   a value only passed on by a Copy is written straight
//                     into the Copy's destination
//   remove_dead_code  self-copies and unread writes that cannot fail go;
//                     jump addresses follow
//
// A kept Copy (CodegenInstruction::kept) is never coalesced and never
// dropped as a self-copy: reuse may merge its two registers, and the Copy
// then still gives the register a value of its own. Like any write it goes
// when nothing reads its value.
//
// Reuse changes only the function's RegisterNumbers (and leaves them as
// they were when it fails); the other passes take their list by value and
// return it changed, so a caller that moves its list in pays for no copy.
// Register numbers are the operands' numbers in the RegisterNumbers; an
// operand without one takes part in nothing.
#include <cstdint>
#include <optional>
#include <vector>

#include "codegen/instruction.h"
#include "codegen/module.h"
#include "diagnostics/errors.h"

namespace codegen {

using InstructionList = std::vector<CodegenInstruction>;

// One value written into a register: where, and the last instruction that
// reads it before the register is written again (`at` while none does).
struct RegisterWrite {
  std::uint64_t at = 0;
  std::uint64_t last_read = 0;

  friend bool operator==(const RegisterWrite&, const RegisterWrite&) = default;
};

// By register number, its writes in list order; a number nothing writes has
// none. The assembler numbers from 0 up, so the numbers index the table.
using WriteTable = std::vector<std::vector<RegisterWrite>>;

// The values written in a straight-line list. An instruction that computes a
// register from its own value (Add $3 $3 $1) carries the value on and opens
// no record. A read of a register nothing wrote before is ignored (a call
// reads its result list before anything writes it). A list with a Dest has
// none: its values are not tracked across jumps.
std::optional<WriteTable> register_writes(const InstructionList& list, const RegisterNumbers& numbers);

// Merges registers whose use ranges do not overlap, target by target, and
// renumbers densely after any merge. Inside a loop (a Jump or Jumpi back to
// an earlier Dest) a register live across the backward jump counts as used
// over the whole loop; a jump whose target cannot be told turns merging
// off. RegisterOverflow "<n> registers" when more than 256 numbers remain;
// the numbers are then left as they were. The list itself never changes.
CompileResult<void> reuse_registers(const InstructionList& list, RegisterNumbers& numbers);

// Makes the producer of a value that only a Copy reads write into the
// Copy's destination register, leaving a self-copy; a kept Copy stays as it
// is. Lists with a Dest stay as they are.
InstructionList coalesce_copies(InstructionList list, const RegisterNumbers& numbers);
// The step for the writes of one register R, on the list being changed.
void coalesce_write(const std::vector<RegisterWrite>& writes, std::uint64_t reg, InstructionList& list,
                    const RegisterNumbers& numbers);

// Drops self-copies (kept ones aside), then (in a list without labels)
// every write nothing reads, until none is left; in a list with labels it
// moves the addresses that jumps load to follow the dropped instructions.
// A write whose instruction may raise (can_fail) stays, read or not: an
// unused `a / b` still fails the call when b is 0.
InstructionList remove_dead_code(InstructionList list, const RegisterNumbers& numbers);

// The steps of remove_dead_code.
// What dropping the self-copies moves: the VM address of every Dest
// before and after, in list order, and the index of every Jump and Jumpi
// in the shortened list.
struct LabelMoves {
  std::vector<std::uint64_t> before;
  std::vector<std::uint64_t> after;
  std::vector<std::uint64_t> jumps;
};
// Drops the Copies, kept ones aside, whose two operands hold the same
// number, in one walk that notes what moved.
LabelMoves drop_self_copies(InstructionList& list, const RegisterNumbers& numbers);
// The `at` of the writes no instruction reads.
std::vector<std::uint64_t> dead_writes(const std::vector<RegisterWrite>& writes);
// The list without the instructions at the given indices.
InstructionList drop_instructions_at(const InstructionList& list, const std::vector<std::uint64_t>& indices);

// Runs the three passes on the function's list and numbers. When reuse
// fails its error comes back and both stay as they were.
CompileResult<void> optimize_function_body(ModuleFunction& function);

// Optimizes every function in list order. A RegisterOverflow stops at that
// function, its text followed by " in function " and the function's path;
// later functions stay as they are. Any other error of a function leaves
// that function's list as it was and the next one follows.
CompileResult<void> optimize_functions(CodegenModule& module);

}  // namespace codegen
