#pragma once
// The three code forms of routine and method code and the conversions
// between them: BIN (bytecode), HEX ("0x" and hex digits) and ASM (one
// instruction per line: the mnemonic, then operand words separated by single
// blanks: "$1F" a register, "&A" an immediate byte, "0x0500" the pointer of
// LDPTRn). All are pure functions over kOpcodeTable; a failure returns the
// error and no partial result.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/error.h"
#include "support/hostvalue.h"

namespace volm::opcode {

// Bytes of a hex text; a leading "0x" (lower-case x only) is dropped, and ""
// or "0x" give no bytes. Fails with "unable to decode hex string " and the
// hex decoder's message.
support::Result<support::Bytes> Hex2Bin(std::string_view text);

// "0x" and two lower-case hex digits per byte.
std::string Bin2Hex(std::span<const std::uint8_t> code);

// Assembles the lines in order. Mnemonics are accepted in any case; each
// '$' or '&' operand is exactly one byte; an LDPTRn pointer of fewer than n
// bytes is left-padded with zero bytes to n.
support::Result<support::Bytes> Asm2Bin(std::span<const std::string> lines);

// Disassembles bytecode into one line per instruction: operand bytes in
// upper-case hex without leading zeros ("CONST $0 $1F"), LDPTR2..8 pointers
// as two digits per byte ("LDPTR2 $2 0x0500").
support::Result<std::vector<std::string>> Bin2Asm(std::span<const std::uint8_t> code);

}  // namespace volm::opcode
