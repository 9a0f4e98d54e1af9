#pragma once
// The VOLM instruction set: one opcode byte followed by a fixed number of
// operand bytes. The opcode list below is the single source of every opcode
// fact; the interpreter, the assembler, the disassembler and the listings all
// read it. The bytes are a wire format shared with the compiler: do not
// renumber.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "support/error.h"

namespace volm::opcode {

// +--------------------------------------------------------------------------+
// | VOLM instructions and bytecode                                           |
// |                                                                          |
// | Instruction: the opcode byte, then exactly the operand bytes that its    |
// |   row below gives (0 to 9), with no length, padding or alignment.        |
// |     $  a register number, one byte (0-255)                               |
// |     &  an immediate byte: a slot, a field, a method or type code         |
// |     LDPTRn (n = 1-8): a register byte, then an n-byte pointer,           |
// |        big-endian (LDPTR2 $2 0x0500 = 12 02 05 00)                       |
// |   A byte without a defined row (0x07, and the names-only BMAKE, BUILD,   |
// |   EMIT, RECEIVER) is refused when code is read, never run.               |
// |                                                                          |
// | Bytecode (BIN): a routine's or method's instructions end to end, read    |
// |   from the start, each as long as its opcode says; no header and no end  |
// |   marker. HEX is "0x" and two hex digits a byte; ASM one line each,      |
// |   as convert.h describes. Line k is the k-th instruction (from 0, not a  |
// |   byte offset): jumps name lines, and a jump lands only on a DEST.       |
// |   Running past the last line ends the run as TERM does.                  |
// |                                                                          |
// | Example: yield input 0, or 1 when that input is 0                        |
// |     line  ASM               BIN                                          |
// |     0     OBTAIN $0 &0      04 00 00                                     |
// |     1     LDPTR1 $1 0x4     11 01 04     $1 := line 4                    |
// |     2     JUMPI $1 $0       03 01 00     to line 4 when $0 is true       |
// |     3     INCR $0           63 00                                        |
// |     4     DEST              01                                           |
// |     5     YIELD $0 &0       05 00 00                                     |
// |   HEX: 0x040000110104030100630001050000                                  |
// |                                                                          |
// | Stored form (a logic's ZUNA, zuna/wire.h): a pack with one record per    |
// |   line; a record is a pack of the opcode (posint) and the operand bytes  |
// |   (a word, or null when there are none). The code INCR $0, TERM is:      |
// |     0E 2F 0E 5E      pack; load tag (head of 2); tags pack @0, pack @5   |
// |     2F 03 16 63 00   load @0: tags posint @0, word @1; data 63, 00       |
// |     2F 03 00         load @5: tags posint @0, null @0; no data           |
// +--------------------------------------------------------------------------+

// The opcode list: one row per opcode, in byte order. Everything the system
// knows about an opcode is on its row; the enum, kOpcodeTable, the
// interpreter's handler declarations and its dispatch are generated from it.
// Adding an opcode means adding its row and writing its handler.
//
//   OP(mnemonic, byte, operand bytes, pattern, base fuel, failing, charging,
//      meaning)
//   PTR(...)  the same, for LDPTR1 to LDPTR8, which share one handler
//   NAMED(mnemonic, byte)  a mnemonic with a byte but no operand count,
//             pattern, printable name or handler
//
// Pattern letters, one per operand word of the assembly text: '$' a register
// byte, '&' an immediate byte, 'H' the pointer bytes of LDPTRn as one hex
// word. The base fuel is what an instruction costs once it has done its
// work; a raise charges what its handler says instead. Whether it may raise
// (Failing):
//   CanFail  for some values its registers may hold: an overflow, a division
//            by zero, an element or key that is not there, a value without
//            the operation or special method, bytes it cannot decode, state
//            it cannot reach, a call that raises. Code that computes a value
//            nothing reads must still run it: it decides whether the call
//            fails.
//   NoFail   only where the code names what is not there or not of its kind
//            (a pointer, type code or slot without a target, a field of a
//            value that has none, a state field the logic lacks or stored
//            as another type) and for a call past its fuel or memory, which
//            any instruction may meet: one whose value nothing reads can go.
// How the interpreter may charge it (Charging):
//   Ahead  with the other instructions of its straight run, at the run's
//          entry, for its cost never depends on the values
//   Head   the same, and its run starts there: jumps land on it; it does no
//          work of its own (DEST)
//   Last   the same, and nothing after it runs without a jump (TERM, JUMP)
//   After  on its own once it has run, with what its handler adds (sizes,
//          the methods it calls, JUMPI's 10 for a jump): it calls other
//          code, reads the fuel left or charges by the values
// In the meanings, $n is the instruction's n-th operand as a register, &n as
// an immediate byte.
#define VOLM_OPCODES(OP, PTR, NAMED)                                                                                   \
  OP(TERM, 0x00, 0, "", 0, NoFail, Last, "ends the run; the outputs yielded so far are its result")                    \
  OP(DEST, 0x01, 0, "", 1, NoFail, Head, "marks a line that a jump may target")                                        \
  OP(JUMP, 0x02, 1, "$", 10, NoFail, Last, "continues at the DEST on the line that the pointer in $0 names")           \
  OP(JUMPI, 0x03, 2, "$$", 0, CanFail, After, "jumps like JUMP to $0 when __bool__ of $1 is true, for 10 more")        \
  OP(OBTAIN, 0x04, 2, "$&", 5, NoFail, Ahead, "$0 := the input in slot &1")                                            \
  OP(YIELD, 0x05, 2, "$&", 5, NoFail, Ahead, "the output in slot &1 := $0")                                            \
  OP(REVERT, 0x06, 1, "$", 10, CanFail, After, "raises the exception that __throw__ of $0 describes, reverting")       \
  OP(CARGS, 0x0A, 1, "$", 5, NoFail, Ahead, "$0 := a new empty call-argument value")                                   \
  OP(CALLB, 0x0B, 3, "$$$", 30, CanFail, After, "$0 := the outputs of the library builtin at pointer $1, inputs $2")   \
  OP(CALLR, 0x0C, 3, "$$$", 30, CanFail, After, "$0 := the outputs of the routine at pointer $1, inputs $2")           \
  OP(CALLM, 0x0D, 3, "$&$", 30, CanFail, After, "$0 := the outputs of method &1 of the receiver, slot 0 of inputs $2") \
  OP(CONST, 0x10, 2, "$$", 20, NoFail, Ahead, "$0 := the value of the constant at pointer $1")                         \
  PTR(LDPTR1, 0x11, 2, "$H", 10, NoFail, Ahead, "$0 := the pointer in the 1 byte that follows")                        \
  PTR(LDPTR2, 0x12, 3, "$H", 12, NoFail, Ahead, "$0 := the pointer in the 2 bytes that follow")                        \
  PTR(LDPTR3, 0x13, 4, "$H", 14, NoFail, Ahead, "$0 := the pointer in the 3 bytes that follow")                        \
  PTR(LDPTR4, 0x14, 5, "$H", 16, NoFail, Ahead, "$0 := the pointer in the 4 bytes that follow")                        \
  PTR(LDPTR5, 0x15, 6, "$H", 18, NoFail, Ahead, "$0 := the pointer in the 5 bytes that follow")                        \
  PTR(LDPTR6, 0x16, 7, "$H", 20, NoFail, Ahead, "$0 := the pointer in the 6 bytes that follow")                        \
  PTR(LDPTR7, 0x17, 8, "$H", 22, NoFail, Ahead, "$0 := the pointer in the 7 bytes that follow")                        \
  PTR(LDPTR8, 0x18, 9, "$H", 24, NoFail, Ahead, "$0 := the pointer in the 8 bytes that follow")                        \
  OP(ISNULL, 0x20, 2, "$$", 5, NoFail, Ahead, "$0 := whether $1 is empty or null")                                     \
  OP(ZERO, 0x21, 1, "$", 5, CanFail, Ahead, "$0 := the zero value of the type of $0")                                  \
  OP(CLEAR, 0x22, 1, "$", 5, NoFail, Ahead, "empties $0")                                                              \
  OP(SAME, 0x23, 3, "$$$", 5, NoFail, Ahead, "$0 := whether $1 and $2 have equal types")                               \
  OP(COPY, 0x24, 2, "$$", 5, NoFail, Ahead, "$0 := a copy of $1")                                                      \
  OP(SWAP, 0x25, 2, "$$", 5, NoFail, Ahead, "exchanges copies of $0 and $1")                                           \
  OP(SERIAL, 0x26, 2, "$$", 20, NoFail, Ahead, "$0 := the encoding of $1 as bytes")                                    \
  OP(DESERIAL, 0x27, 2, "$$", 20, CanFail, Ahead, "$0 := the bytes in $1 decoded as the type of $0")                   \
  OP(MAKE, 0x28, 2, "$$", 20, NoFail, Ahead, "$0 := the zero value of the typedef at pointer $1")                      \
  OP(PMAKE, 0x29, 2, "$&", 10, NoFail, Ahead, "$0 := the zero value of primitive type &1")                             \
  OP(VMAKE, 0x2A, 3, "$$$", 10, CanFail, After, "$0 := a varray of the typedef at $1 with $2 elements, 5 each more")   \
  NAMED(BMAKE, 0x2B)                                                                                                   \
  OP(TYPEOF, 0x2C, 2, "$$", 20, NoFail, Ahead, "$0 := the text of the type of $1")                                     \
  NAMED(BUILD, 0x40)                                                                                                   \
  OP(THROW, 0x41, 1, "$", 10, CanFail, After, "raises the exception that __throw__ of $0 describes")                   \
  NAMED(EMIT, 0x42)                                                                                                    \
  OP(JOIN, 0x43, 3, "$$$", 10, CanFail, After, "$0 := __join__ of $1 and $2")                                          \
  OP(LT, 0x44, 3, "$$$", 10, CanFail, After, "$0 := __lt__ of $1 and $2")                                              \
  OP(GT, 0x45, 3, "$$$", 10, CanFail, After, "$0 := __gt__ of $1 and $2")                                              \
  OP(EQ, 0x46, 3, "$$$", 10, CanFail, After, "$0 := __eq__ of $1 and $2")                                              \
  OP(BOOL, 0x47, 2, "$$", 10, CanFail, After, "$0 := __bool__ of $1")                                                  \
  OP(STR, 0x48, 2, "$$", 10, CanFail, After, "$0 := __str__ of $1")                                                    \
  OP(ADDR, 0x49, 2, "$$", 10, CanFail, After, "$0 := __addr__ of $1")                                                  \
  OP(LEN, 0x4A, 2, "$$", 10, CanFail, After, "$0 := __len__ of $1")                                                    \
  OP(SIZEOF, 0x50, 2, "$$", 20, CanFail, Ahead, "$0 := the number of elements or fields of $1")                        \
  OP(GETFLD, 0x51, 3, "$$&", 10, NoFail, Ahead, "$0 := field &2 of $1")                                                \
  OP(SETFLD, 0x52, 3, "$&$", 20, CanFail, Ahead, "field &1 of $0 := $2")                                               \
  OP(GETIDX, 0x53, 3, "$$$", 10, CanFail, Ahead, "$0 := the element of $1 at key $2")                                  \
  OP(SETIDX, 0x54, 3, "$$$", 20, CanFail, Ahead, "the element of $0 at key $1 := $2")                                  \
  OP(GROW, 0x55, 2, "$$", 5, CanFail, After, "adds $1 empty elements to the varray $0, 5 each more")                   \
  OP(SLICE, 0x56, 4, "$$$$", 30, CanFail, Ahead, "$0 := the elements of $1 from $2 up to $3")                          \
  OP(APPEND, 0x57, 2, "$$", 20, CanFail, Ahead, "appends $1 to the varray $0")                                         \
  OP(POPEND, 0x58, 2, "$$", 20, CanFail, Ahead, "$0 := the last element of the varray $1, removed")                    \
  OP(HASKEY, 0x59, 3, "$$$", 15, CanFail, Ahead, "$0 := whether the mapping $1 holds key $2")                          \
  OP(MERGE, 0x5A, 3, "$$$", 30, CanFail, Ahead, "$0 := the varrays or mappings $1 and $2 merged")                      \
  OP(AND, 0x60, 3, "$$$", 10, CanFail, After, "$0 := __bool__ of $1 and __bool__ of $2")                               \
  OP(OR, 0x61, 3, "$$$", 10, CanFail, After, "$0 := __bool__ of $1 or __bool__ of $2")                                 \
  OP(NOT, 0x62, 2, "$$", 10, CanFail, After, "$0 := not __bool__ of $1")                                               \
  OP(INCR, 0x63, 1, "$", 10, CanFail, Ahead, "$0 := $0 + 1")                                                           \
  OP(DECR, 0x64, 1, "$", 10, CanFail, Ahead, "$0 := $0 - 1")                                                           \
  OP(ADD, 0x65, 3, "$$$", 20, CanFail, Ahead, "$0 := $1 + $2")                                                         \
  OP(SUB, 0x66, 3, "$$$", 20, CanFail, Ahead, "$0 := $1 - $2")                                                         \
  OP(MUL, 0x67, 3, "$$$", 30, CanFail, Ahead, "$0 := $1 * $2")                                                         \
  OP(DIV, 0x68, 3, "$$$", 30, CanFail, Ahead, "$0 := $1 / $2")                                                         \
  OP(MOD, 0x69, 3, "$$$", 30, CanFail, Ahead, "$0 := $1 % $2")                                                         \
  OP(BXOR, 0x6A, 3, "$$$", 20, CanFail, Ahead, "$0 := $1 xor $2, bitwise")                                             \
  OP(BAND, 0x6B, 3, "$$$", 20, CanFail, Ahead, "$0 := $1 and $2, bitwise")                                             \
  OP(BOR, 0x6C, 3, "$$$", 20, CanFail, Ahead, "$0 := $1 or $2, bitwise")                                               \
  OP(BNOT, 0x6D, 2, "$$", 20, CanFail, Ahead, "$0 := not $1, bitwise")                                                 \
  OP(IXN, 0x70, 1, "$", 30, NoFail, Ahead, "$0 := the interaction")                                                    \
  OP(ENV, 0x71, 1, "$", 30, NoFail, Ahead, "$0 := the environment")                                                    \
  OP(LOGIC, 0x72, 1, "$", 30, CanFail, Ahead, "$0 := the logic's persistent state")                                    \
  OP(SENDER, 0x73, 1, "$", 30, CanFail, Ahead, "$0 := the sender's ephemeral state")                                   \
  NAMED(RECEIVER, 0x74)                                                                                                \
  OP(FUEL, 0x75, 1, "$", 10, NoFail, After, "$0 := the fuel left, as a u256")                                          \
  OP(PLOAD, 0x80, 2, "$&", 50, NoFail, Ahead, "$0 := persistent state field &1")                                       \
  OP(PSAVE, 0x81, 2, "$&", 100, CanFail, Ahead, "persistent state field &1 := $0")

// Whether an opcode may raise for the values it is given (see the list).
enum class Failing : std::uint8_t { NoFail, CanFail };

// How the interpreter may charge an opcode's base fuel (see the list).
enum class Charging : std::uint8_t { Ahead, Head, Last, After };

enum class OpCode : std::uint8_t {
#define VOLM_OPCODE_ENUM(name, byte, ...) name = byte,
#define VOLM_NAMED_ENUM(name, byte) name = byte,
  VOLM_OPCODES(VOLM_OPCODE_ENUM, VOLM_OPCODE_ENUM, VOLM_NAMED_ENUM)
#undef VOLM_OPCODE_ENUM
#undef VOLM_NAMED_ENUM
};

// One named opcode: a row of the list.
struct OpcodeMetadata {
  OpCode code;
  std::string_view str;      // mnemonic, upper case
  int args;                  // operand bytes after the opcode byte
  std::string_view asmexpr;  // operand pattern
  // False for BMAKE, BUILD, EMIT and RECEIVER: they have a name but no
  // operand count, no pattern and no printable name, so converters and the
  // manifest compiler refuse them.
  bool defined;
  // The fuel charged once the instruction has done its work (0 for the
  // name-only rows).
  std::uint64_t fuel;
  Charging charging;
  // Whether it may raise for the values it is given; the name-only rows,
  // which never run, count as raising.
  Failing failing;
  std::string_view meaning;  // one line; empty for the name-only rows
};

inline constexpr auto kOpcodeTable = std::to_array<OpcodeMetadata>({
#define VOLM_OPCODE_ROW(name, byte, args, pattern, fuel, failing, charging, meaning) \
  {OpCode::name, #name, args, pattern, true, fuel, Charging::charging, Failing::failing, meaning},
#define VOLM_NAMED_ROW(name, byte) {OpCode::name, #name, 0, "", false, 0, Charging::Ahead, Failing::CanFail, ""},
    VOLM_OPCODES(VOLM_OPCODE_ROW, VOLM_OPCODE_ROW, VOLM_NAMED_ROW)
#undef VOLM_OPCODE_ROW
#undef VOLM_NAMED_ROW
});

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
// The row of a byte that has metadata, or -1.
constexpr int DefinedRow(OpCode op) {
  const int row = kRowOfByte[static_cast<std::uint8_t>(op)];
  return row >= 0 && kOpcodeTable[row].defined ? row : -1;
}
}  // namespace detail

// The metadata of an opcode, or nullptr for a byte without metadata (the
// four name-only mnemonics included). An interpreter fills its 256-slot
// handler table from the non-null entries.
constexpr const OpcodeMetadata* Metadata(OpCode op) {
  const int row = detail::DefinedRow(op);
  return row < 0 ? nullptr : &kOpcodeTable[row];
}

// Fuel and Operands index the table instead of testing Metadata's pointer:
// g++ checks pointers under -fsanitize=undefined, and a checked pointer is no
// constant expression.

// The base fuel of the opcode's row; 0 for a byte without metadata.
constexpr std::uint64_t Fuel(OpCode op) {
  const int row = detail::DefinedRow(op);
  return row < 0 ? 0 : kOpcodeTable[row].fuel;
}

// Whether the opcode may raise for the values it is given; true for a byte
// without metadata, which never runs.
constexpr bool CanFail(OpCode op) {
  const int row = detail::DefinedRow(op);
  return row < 0 || kOpcodeTable[row].failing == Failing::CanFail;
}

// (operand byte count, true); (0, false) for a byte without metadata.
constexpr std::pair<int, bool> Operands(OpCode op) {
  const int row = detail::DefinedRow(op);
  return row < 0 ? std::pair{0, false} : std::pair{kOpcodeTable[row].args, true};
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
