#pragma once
// VOLM bytecode back into instructions: the function listing reads every
// compiled function again from its finished bytes. A decoded instruction
// knows only what the bytes hold: VM register numbers (its registers have
// id 0 and type Null, but a PMAKE register its primitive type), Address
// pointers, slot numbers. A composite comparison comes back as its two VM
// instructions (GT then NOT); a Dest without its label. The bytes are walked
// by the reader that the VM's disassembler uses (volm/opcode/code_reader.h),
// with the operand counts of the compiler's instruction kinds.
//
//   auto load = instruction_from_opcode(0x12);  // LoadPtr awaiting 1 + 2 bytes
//   set_operand_registers(*load, operands);     // 03 12 34: LoadPtr $3 Address(0x1234)
//   decode_function(code);                      // 65 01 02 03 00: [Add $1 $2 $3, Term]
#include <cstdint>
#include <span>
#include <vector>

#include "codegen/instruction.h"
#include "diagnostics/errors.h"

namespace codegen {

// The instruction of an opcode byte with placeholder operands: registers
// {id 0, VM register 0, Null}, pointer Address(0), slots 0, state slot
// {0, Null}, no label. A LoadPtr from LDPTRn expects n value bytes.
// InvalidOpcode for a byte that is no opcode; NotImplemented "no
// instruction for opcode <name>" (and an error log) for an opcode that no
// kind encodes to, such as Clear.
diagnostics::CompileResult<CodegenInstruction> instruction_from_opcode(std::uint8_t byte);

// Fills the operands from the bytes after the opcode byte, as many as
// operand_kinds() counts. InvalidArrayLength (expected, actual) for another
// count; InvalidType for a PMAKE type byte that names no primitive type. A
// failure leaves the instruction as it was.
diagnostics::CompileResult<void> set_operand_registers(CodegenInstruction& instruction,
                                                       std::span<const std::uint8_t> bytes);

// The instructions of a function's bytecode, in order. A last instruction
// whose operand bytes are cut short is dropped. The first error of the two
// steps above ends the decoding.
diagnostics::CompileResult<std::vector<CodegenInstruction>> decode_function(std::span<const std::uint8_t> code);

}  // namespace codegen
