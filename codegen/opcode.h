#pragma once
// The compiler's view of the VOLM opcodes. Bytes, mnemonics and operand
// counts come from the VM's own table (volm/opcode/opcode.h); the compiler
// adds only what that table lacks: the operand counts of BMAKE, BUILD and
// EMIT, and the two bytes ELOAD and ESAVE that only the compiler knows.
//
//   opcode_from_byte(0x11);            // VmOpcode::Ldptr1
//   opcode_name(VmOpcode::CallB);      // "CallB"
//   opcode_mnemonic(VmOpcode::Pload);  // "PLOAD"
//   opcode_from_byte(0x07);            // InvalidOpcode: "invalid opcode byte: 7"
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "diagnostics/debug_text.h"
#include "diagnostics/errors.h"
#include "volm/opcode/opcode.h"

namespace codegen {

namespace detail {
constexpr std::uint8_t vm_byte(volm::opcode::OpCode code) { return std::to_underlying(code); }
}  // namespace detail

// Every opcode byte the compiler can name, in the compiler's declared order
// (byte order, but Fuel and Typeof last). The values are the VM's bytes.
enum class VmOpcode : std::uint8_t {
#define CODEGEN_VM_OPCODE(name, vm) name = detail::vm_byte(volm::opcode::OpCode::vm)
  CODEGEN_VM_OPCODE(Term, TERM),
  CODEGEN_VM_OPCODE(Dest, DEST),
  CODEGEN_VM_OPCODE(Jump, JUMP),
  CODEGEN_VM_OPCODE(Jumpi, JUMPI),
  CODEGEN_VM_OPCODE(Obtain, OBTAIN),
  CODEGEN_VM_OPCODE(Yield, YIELD),
  CODEGEN_VM_OPCODE(Revert, REVERT),
  CODEGEN_VM_OPCODE(Cargs, CARGS),
  CODEGEN_VM_OPCODE(CallB, CALLB),
  CODEGEN_VM_OPCODE(CallR, CALLR),
  CODEGEN_VM_OPCODE(CallM, CALLM),
  CODEGEN_VM_OPCODE(Const, CONST),
  CODEGEN_VM_OPCODE(Ldptr1, LDPTR1),
  CODEGEN_VM_OPCODE(Ldptr2, LDPTR2),
  CODEGEN_VM_OPCODE(Ldptr3, LDPTR3),
  CODEGEN_VM_OPCODE(Ldptr4, LDPTR4),
  CODEGEN_VM_OPCODE(Ldptr5, LDPTR5),
  CODEGEN_VM_OPCODE(Ldptr6, LDPTR6),
  CODEGEN_VM_OPCODE(Ldptr7, LDPTR7),
  CODEGEN_VM_OPCODE(Ldptr8, LDPTR8),
  CODEGEN_VM_OPCODE(Isnull, ISNULL),
  CODEGEN_VM_OPCODE(Zero, ZERO),
  CODEGEN_VM_OPCODE(Clear, CLEAR),
  CODEGEN_VM_OPCODE(Same, SAME),
  CODEGEN_VM_OPCODE(Copy, COPY),
  CODEGEN_VM_OPCODE(Swap, SWAP),
  CODEGEN_VM_OPCODE(Serial, SERIAL),
  CODEGEN_VM_OPCODE(Deserial, DESERIAL),
  CODEGEN_VM_OPCODE(Make, MAKE),
  CODEGEN_VM_OPCODE(Pmake, PMAKE),
  CODEGEN_VM_OPCODE(Vmake, VMAKE),
  CODEGEN_VM_OPCODE(Bmake, BMAKE),
  CODEGEN_VM_OPCODE(Build, BUILD),
  CODEGEN_VM_OPCODE(Throw, THROW),
  CODEGEN_VM_OPCODE(Emit, EMIT),
  CODEGEN_VM_OPCODE(Join, JOIN),
  CODEGEN_VM_OPCODE(Lt, LT),
  CODEGEN_VM_OPCODE(Gt, GT),
  CODEGEN_VM_OPCODE(Eq, EQ),
  CODEGEN_VM_OPCODE(Bool, BOOL),
  CODEGEN_VM_OPCODE(Str, STR),
  CODEGEN_VM_OPCODE(Addr, ADDR),
  CODEGEN_VM_OPCODE(Len, LEN),
  CODEGEN_VM_OPCODE(Sizeof, SIZEOF),
  CODEGEN_VM_OPCODE(Getfld, GETFLD),
  CODEGEN_VM_OPCODE(Setfld, SETFLD),
  CODEGEN_VM_OPCODE(Getidx, GETIDX),
  CODEGEN_VM_OPCODE(Setidx, SETIDX),
  CODEGEN_VM_OPCODE(Grow, GROW),
  CODEGEN_VM_OPCODE(Slice, SLICE),
  CODEGEN_VM_OPCODE(Append, APPEND),
  CODEGEN_VM_OPCODE(Popend, POPEND),
  CODEGEN_VM_OPCODE(Haskey, HASKEY),
  CODEGEN_VM_OPCODE(Merge, MERGE),
  CODEGEN_VM_OPCODE(And, AND),
  CODEGEN_VM_OPCODE(Or, OR),
  CODEGEN_VM_OPCODE(Not, NOT),
  CODEGEN_VM_OPCODE(Incr, INCR),
  CODEGEN_VM_OPCODE(Decr, DECR),
  CODEGEN_VM_OPCODE(Add, ADD),
  CODEGEN_VM_OPCODE(Sub, SUB),
  CODEGEN_VM_OPCODE(Mul, MUL),
  CODEGEN_VM_OPCODE(Div, DIV),
  CODEGEN_VM_OPCODE(Mod, MOD),
  CODEGEN_VM_OPCODE(Bxor, BXOR),
  CODEGEN_VM_OPCODE(Band, BAND),
  CODEGEN_VM_OPCODE(Bor, BOR),
  CODEGEN_VM_OPCODE(Bnot, BNOT),
  CODEGEN_VM_OPCODE(Ixn, IXN),
  CODEGEN_VM_OPCODE(Env, ENV),
  CODEGEN_VM_OPCODE(Logic, LOGIC),
  CODEGEN_VM_OPCODE(Sender, SENDER),
  CODEGEN_VM_OPCODE(Receiver, RECEIVER),
  CODEGEN_VM_OPCODE(Pload, PLOAD),
  CODEGEN_VM_OPCODE(Psave, PSAVE),
  // Known to the compiler only; the VM refuses both bytes.
  Eload = 0x90,
  Esave = 0x91,
  CODEGEN_VM_OPCODE(Fuel, FUEL),
  CODEGEN_VM_OPCODE(Typeof, TYPEOF),
#undef CODEGEN_VM_OPCODE
};

constexpr std::uint8_t opcode_byte(VmOpcode op) { return std::to_underlying(op); }

// The opcode of a byte, or InvalidOpcode carrying the byte.
diagnostics::CompileResult<VmOpcode> opcode_from_byte(std::uint8_t byte);

// The value's name: the mnemonic capitalised ("Ldptr1", "Pload"), the call
// family with its suffix in capitals ("CallB").
std::string_view opcode_name(VmOpcode op);
// The VM's mnemonic ("LDPTR1", "CALLB").
std::string_view opcode_mnemonic(VmOpcode op);
// Operand bytes after the opcode byte; for LDPTRn that is 1 + n. Nothing for
// the opcodes whose operands no one defines (RECEIVER, ELOAD, ESAVE).
std::optional<int> opcode_operand_count(VmOpcode op);

// LDPTR1 to LDPTR8 by the number of pointer value bytes (1 to 8).
VmOpcode ldptr_opcode(std::size_t value_bytes);

void debug_fmt(diagnostics::debug::Writer& w, VmOpcode op);

}  // namespace codegen

template <>
struct fmt::formatter<codegen::VmOpcode> : fmt::formatter<std::string_view> {
  auto format(codegen::VmOpcode op, fmt::format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(codegen::opcode_name(op), ctx);
  }
};
