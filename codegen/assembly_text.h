#pragma once
// The assembly text of decoded instructions, one line each, as the function
// listing and the ASM code form show them and the lab's assembler reads
// them back: the VM's mnemonic, then per operand byte "$" and a register
// or "&" and a byte, in lower-case hex without leading zeros.
//
//   ADD $3 $1 $2      CALLM $4 &11 $9      PMAKE $0 &ff (a Ptr register)
//   LDPTR1 $3 0x5     LDPTR2 $5 0x0100     (from two bytes on, 2n digits)
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "codegen/instruction.h"

namespace codegen {

// One line, no line end. The composite comparisons, which decoding never
// gives, show "display not implemented for composite instruction " and
// their debug text. A register shows its id, which decoding makes its VM
// number. An instruction that is not in decoded form (a symbolic pointer, a
// PMAKE register of a type without VM type code) is a bug of the caller and
// aborts.
std::string display_instruction(const CodegenInstruction& instruction);

// A listing line: the instruction's position in its function (instructions
// are counted, not bytes) and its text.
struct AssemblyLine {
  std::uint64_t ordinal = 0;
  std::string text;

  friend bool operator==(const AssemblyLine&, const AssemblyLine&) = default;
};

// One line per instruction, numbered from 0.
std::vector<AssemblyLine> assembly_lines(std::span<const CodegenInstruction> instructions);

}  // namespace codegen
