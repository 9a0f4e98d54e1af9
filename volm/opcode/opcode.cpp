/*
 * Gives opcodes and method codes their text and finds opcodes by mnemonic, all from the tables in
 * the header.
 */
#include "volm/opcode/opcode.h"

#include "support/format.h"

namespace volm::opcode {
namespace {

std::string Undefined(OpCode op) {
  return "undefined opcode [" + support::HexUint(static_cast<std::uint8_t>(op)) + "]";
}

}  // namespace

std::string String(OpCode op) {
  const OpcodeMetadata* m = Metadata(op);
  return m ? std::string(m->str) : Undefined(op);
}

std::string AsmExpression(OpCode op) {
  const OpcodeMetadata* m = Metadata(op);
  return m ? std::string(m->asmexpr) : Undefined(op);
}

support::Result<OpCode> StringToOpCode(std::string_view name) {
  // Name-only rows match too, so a caller must still check Metadata before using the result as an
  // instruction.
  for (const OpcodeMetadata& m : kOpcodeTable) {
    if (m.str == name) return m.code;
  }
  return support::Fail("undefined opcode: " + support::QuoteValue(name, ""));
}

std::string String(MethodCode code) {
  const auto v = static_cast<std::uint8_t>(code);
  // Names are indexed by code, 0 to 10; the bound sends 11 and up to the numeric form.
  if (v < kSpecialMethodNames.size()) return std::string(kSpecialMethodNames[v]);
  return "method(" + support::HexUint(v) + ")";
}

}  // namespace volm::opcode
