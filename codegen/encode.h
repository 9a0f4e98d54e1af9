#pragma once
// Assembled instructions to VOLM bytecode: the opcode byte, then the operand
// bytes in the order the kind's layout gives; the composite comparisons add
// a NOT of their result in place.
//
//   encode_instruction(LoadPtr $3 Address(0x1234), numbers);  // 12 03 12 34
//   encode_instruction(Neq $7 $7 $8, numbers);                // 46 07 07 08 62 07 07
#include <cstdint>
#include <vector>

#include "codegen/ids.h"
#include "codegen/instruction.h"
#include "codegen/module.h"
#include "diagnostics/errors.h"

namespace codegen {

// The big-endian bytes of a value without leading zero bytes; 0 is one
// byte 00.
std::vector<std::uint8_t> encode_minimal_be(std::uint64_t value);

// The instruction's bytecode. Fails with InvalidType for a Pmake whose
// register type has no VM type code, and with CompilerError "Obtain position
// 256 does not fit in one byte" (or Yield) for a position past one byte.
// Its registers take their numbers from `numbers`; a register it does not
// number, or numbers past one byte, is a bug and aborts.
diagnostics::CompileResult<std::vector<std::uint8_t>> encode_instruction(const CodegenInstruction& instruction,
                                                                         const RegisterNumbers& numbers);
// The same, appended to `out`; nothing is appended on failure.
diagnostics::CompileResult<void> append_instruction_code(const CodegenInstruction& instruction,
                                                         const RegisterNumbers& numbers, std::vector<std::uint8_t>& out);

// A function's bytecode: its instructions' codes end to end, without a Term
// that ends the list. A position error names the function: "... does not fit in one byte in function //f".
diagnostics::CompileResult<std::vector<std::uint8_t>> encode_function(const CodegenModule& module, FunctionId index);

}  // namespace codegen
