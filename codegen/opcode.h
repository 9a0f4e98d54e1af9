#pragma once
// The compiler's reading of the VM's opcodes (volm/opcode/opcode.h): the
// names it prints for them, and the two bytes ELOAD and ESAVE that only the
// compiler knows. Every other fact comes from the VM's table.
//
//   opcode_from_byte(0x11);              // OpCode::LDPTR1
//   opcode_name(OpCode::CALLB);          // "CallB"
//   opcode_mnemonic(OpCode::PLOAD);      // "PLOAD"
//   opcode_from_byte(0x07);              // InvalidOpcode: "invalid opcode byte: 7"
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include "diagnostics/errors.h"
#include "volm/opcode/opcode.h"

namespace codegen {

using volm::opcode::OpCode;

constexpr std::uint8_t opcode_byte(OpCode op) { return std::to_underlying(op); }

// The opcode of a byte the VM names or ELOAD/ESAVE, or InvalidOpcode
// carrying the byte.
diagnostics::CompileResult<OpCode> opcode_from_byte(std::uint8_t byte);

// The mnemonic capitalised ("Ldptr1", "Pload"), the call family with its
// suffix in capitals ("CallB"). Aborts for a byte without a name.
std::string_view opcode_name(OpCode op);
// The VM's mnemonic ("LDPTR1", "CALLB"). Aborts for a byte without a name.
std::string_view opcode_mnemonic(OpCode op);

// LDPTR1 to LDPTR8 by the number of pointer value bytes (1 to 8).
OpCode ldptr_opcode(std::size_t value_bytes);

}  // namespace codegen
