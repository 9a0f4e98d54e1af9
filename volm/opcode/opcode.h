#pragma once
// The VOLM instruction set: one opcode byte followed by a fixed number of
// operand bytes. kOpcodeTable is the single source of every opcode fact; the
// interpreter, the assembler, the disassembler and the listings all read it.
// The table is a wire format shared with the compiler: do not renumber.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "support/error.h"

namespace volm::opcode {

enum class OpCode : std::uint8_t {
  TERM = 0x00, DEST = 0x01, JUMP = 0x02, JUMPI = 0x03, OBTAIN = 0x04, YIELD = 0x05,
  REVERT = 0x06, CARGS = 0x0A, CALLB = 0x0B, CALLR = 0x0C, CALLM = 0x0D,
  CONST = 0x10, LDPTR1 = 0x11, LDPTR2 = 0x12, LDPTR3 = 0x13, LDPTR4 = 0x14,
  LDPTR5 = 0x15, LDPTR6 = 0x16, LDPTR7 = 0x17, LDPTR8 = 0x18,
  ISNULL = 0x20, ZERO = 0x21, CLEAR = 0x22, SAME = 0x23, COPY = 0x24, SWAP = 0x25,
  SERIAL = 0x26, DESERIAL = 0x27, MAKE = 0x28, PMAKE = 0x29, VMAKE = 0x2A, BMAKE = 0x2B,
  TYPEOF = 0x2C,
  BUILD = 0x40, THROW = 0x41, EMIT = 0x42, JOIN = 0x43, LT = 0x44, GT = 0x45, EQ = 0x46,
  BOOL = 0x47, STR = 0x48, ADDR = 0x49, LEN = 0x4A,
  SIZEOF = 0x50, GETFLD = 0x51, SETFLD = 0x52, GETIDX = 0x53, SETIDX = 0x54, GROW = 0x55,
  SLICE = 0x56, APPEND = 0x57, POPEND = 0x58, HASKEY = 0x59, MERGE = 0x5A,
  AND = 0x60, OR = 0x61, NOT = 0x62, INCR = 0x63, DECR = 0x64, ADD = 0x65, SUB = 0x66,
  MUL = 0x67, DIV = 0x68, MOD = 0x69, BXOR = 0x6A, BAND = 0x6B, BOR = 0x6C, BNOT = 0x6D,
  IXN = 0x70, ENV = 0x71, LOGIC = 0x72, SENDER = 0x73, RECEIVER = 0x74, FUEL = 0x75,
  PLOAD = 0x80, PSAVE = 0x81,
};

// One named opcode. Operand pattern letters, one per operand word of the
// assembly text: '$' a register byte, '&' an immediate byte, 'H' the pointer
// bytes of LDPTRn as one hex word.
struct OpcodeMetadata {
  OpCode code;
  std::string_view str;      // mnemonic, upper case
  int args;                  // operand bytes after the opcode byte
  std::string_view asmexpr;  // operand pattern
  // False for BMAKE, BUILD, EMIT and RECEIVER: they have a name but no
  // operand count, no pattern and no printable name, so converters and the
  // manifest compiler refuse them.
  bool defined;
};

inline constexpr std::array<OpcodeMetadata, 77> kOpcodeTable{{
    {OpCode::TERM, "TERM", 0, "", true},
    {OpCode::DEST, "DEST", 0, "", true},
    {OpCode::JUMP, "JUMP", 1, "$", true},
    {OpCode::JUMPI, "JUMPI", 2, "$$", true},
    {OpCode::OBTAIN, "OBTAIN", 2, "$&", true},
    {OpCode::YIELD, "YIELD", 2, "$&", true},
    {OpCode::REVERT, "REVERT", 1, "$", true},
    {OpCode::CARGS, "CARGS", 1, "$", true},
    {OpCode::CALLB, "CALLB", 3, "$$$", true},
    {OpCode::CALLR, "CALLR", 3, "$$$", true},
    {OpCode::CALLM, "CALLM", 3, "$&$", true},
    {OpCode::CONST, "CONST", 2, "$$", true},
    {OpCode::LDPTR1, "LDPTR1", 2, "$H", true},
    {OpCode::LDPTR2, "LDPTR2", 3, "$H", true},
    {OpCode::LDPTR3, "LDPTR3", 4, "$H", true},
    {OpCode::LDPTR4, "LDPTR4", 5, "$H", true},
    {OpCode::LDPTR5, "LDPTR5", 6, "$H", true},
    {OpCode::LDPTR6, "LDPTR6", 7, "$H", true},
    {OpCode::LDPTR7, "LDPTR7", 8, "$H", true},
    {OpCode::LDPTR8, "LDPTR8", 9, "$H", true},
    {OpCode::ISNULL, "ISNULL", 2, "$$", true},
    {OpCode::ZERO, "ZERO", 1, "$", true},
    {OpCode::CLEAR, "CLEAR", 1, "$", true},
    {OpCode::SAME, "SAME", 3, "$$$", true},
    {OpCode::COPY, "COPY", 2, "$$", true},
    {OpCode::SWAP, "SWAP", 2, "$$", true},
    {OpCode::SERIAL, "SERIAL", 2, "$$", true},
    {OpCode::DESERIAL, "DESERIAL", 2, "$$", true},
    {OpCode::MAKE, "MAKE", 2, "$$", true},
    {OpCode::PMAKE, "PMAKE", 2, "$&", true},
    {OpCode::VMAKE, "VMAKE", 3, "$$$", true},
    {OpCode::BMAKE, "BMAKE", 0, "", false},
    {OpCode::TYPEOF, "TYPEOF", 2, "$$", true},
    {OpCode::BUILD, "BUILD", 0, "", false},
    {OpCode::THROW, "THROW", 1, "$", true},
    {OpCode::EMIT, "EMIT", 0, "", false},
    {OpCode::JOIN, "JOIN", 3, "$$$", true},
    {OpCode::LT, "LT", 3, "$$$", true},
    {OpCode::GT, "GT", 3, "$$$", true},
    {OpCode::EQ, "EQ", 3, "$$$", true},
    {OpCode::BOOL, "BOOL", 2, "$$", true},
    {OpCode::STR, "STR", 2, "$$", true},
    {OpCode::ADDR, "ADDR", 2, "$$", true},
    {OpCode::LEN, "LEN", 2, "$$", true},
    {OpCode::SIZEOF, "SIZEOF", 2, "$$", true},
    {OpCode::GETFLD, "GETFLD", 3, "$$&", true},
    {OpCode::SETFLD, "SETFLD", 3, "$&$", true},
    {OpCode::GETIDX, "GETIDX", 3, "$$$", true},
    {OpCode::SETIDX, "SETIDX", 3, "$$$", true},
    {OpCode::GROW, "GROW", 2, "$$", true},
    {OpCode::SLICE, "SLICE", 4, "$$$$", true},
    {OpCode::APPEND, "APPEND", 2, "$$", true},
    {OpCode::POPEND, "POPEND", 2, "$$", true},
    {OpCode::HASKEY, "HASKEY", 3, "$$$", true},
    {OpCode::MERGE, "MERGE", 3, "$$$", true},
    {OpCode::AND, "AND", 3, "$$$", true},
    {OpCode::OR, "OR", 3, "$$$", true},
    {OpCode::NOT, "NOT", 2, "$$", true},
    {OpCode::INCR, "INCR", 1, "$", true},
    {OpCode::DECR, "DECR", 1, "$", true},
    {OpCode::ADD, "ADD", 3, "$$$", true},
    {OpCode::SUB, "SUB", 3, "$$$", true},
    {OpCode::MUL, "MUL", 3, "$$$", true},
    {OpCode::DIV, "DIV", 3, "$$$", true},
    {OpCode::MOD, "MOD", 3, "$$$", true},
    {OpCode::BXOR, "BXOR", 3, "$$$", true},
    {OpCode::BAND, "BAND", 3, "$$$", true},
    {OpCode::BOR, "BOR", 3, "$$$", true},
    {OpCode::BNOT, "BNOT", 2, "$$", true},
    {OpCode::IXN, "IXN", 1, "$", true},
    {OpCode::ENV, "ENV", 1, "$", true},
    {OpCode::LOGIC, "LOGIC", 1, "$", true},
    {OpCode::SENDER, "SENDER", 1, "$", true},
    {OpCode::RECEIVER, "RECEIVER", 0, "", false},
    {OpCode::FUEL, "FUEL", 1, "$", true},
    {OpCode::PLOAD, "PLOAD", 2, "$&", true},
    {OpCode::PSAVE, "PSAVE", 2, "$&", true},
}};

namespace detail {
// Row of kOpcodeTable for each byte value, -1 where the byte has no name.
inline constexpr std::array<std::int8_t, 256> kRowOfByte = [] {
  std::array<std::int8_t, 256> rows{};
  rows.fill(-1);
  for (std::size_t i = 0; i < kOpcodeTable.size(); ++i) {
    rows[static_cast<std::uint8_t>(kOpcodeTable[i].code)] = static_cast<std::int8_t>(i);
  }
  return rows;
}();
}  // namespace detail

// The metadata of an opcode, or nullptr for a byte without metadata (the
// four name-only mnemonics included). An interpreter fills its 256-slot
// handler table from the non-null entries.
constexpr const OpcodeMetadata* Metadata(OpCode op) {
  const int row = detail::kRowOfByte[static_cast<std::uint8_t>(op)];
  if (row < 0 || !kOpcodeTable[row].defined) return nullptr;
  return &kOpcodeTable[row];
}

// (operand byte count, true); (0, false) for a byte without metadata.
constexpr std::pair<int, bool> Operands(OpCode op) {
  const OpcodeMetadata* m = Metadata(op);
  return m ? std::pair{m->args, true} : std::pair{0, false};
}

// The mnemonic, or "undefined opcode [0x2b]" for a byte without metadata.
std::string String(OpCode op);
// The operand pattern ("" for TERM and DEST), or the String() text of an
// undefined byte.
std::string AsmExpression(OpCode op);
// Exact (upper-case) lookup over all 77 mnemonics, the name-only ones
// included; fails with "undefined opcode: <name>".
support::Result<OpCode> StringToOpCode(std::string_view name);

// Method codes 0-10 name the special methods that the interpreter's own
// instructions call; value types number their builtin methods from 16 up.
enum class MethodCode : std::uint8_t {
  Build = 0, Throw = 1, Emit = 2, Join = 3, Lt = 4, Gt = 5, Eq = 6, Bool = 7, Str = 8,
  Addr = 9, Len = 10,
};

inline constexpr std::array<std::string_view, 11> kSpecialMethodNames{
    "__build__", "__throw__", "__emit__", "__join__", "__lt__", "__gt__",
    "__eq__",    "__bool__",  "__str__",  "__addr__", "__len__",
};

// The special method's name, or "method(0xb)" for any other code.
std::string String(MethodCode code);

}  // namespace volm::opcode
