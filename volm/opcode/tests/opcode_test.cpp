#include <gtest/gtest.h>

#include <set>

#include "volm/opcode/opcode.h"

namespace volm::opcode {
namespace {

// Each row has a byte and a mnemonic of its own; the lookups by byte give
// back what the row holds, and a defined row's pattern has an entry for each
// operand.
TEST(OpcodeTable, EveryRowHasItsOwnByteAndNameAndALookupToMatch) {
  std::set<std::uint8_t> bytes;
  std::set<std::string_view> names;
  for (const OpcodeMetadata& m : kOpcodeTable) {
    EXPECT_TRUE(bytes.insert(static_cast<std::uint8_t>(m.code)).second) << "byte twice: " << m.str;
    EXPECT_TRUE(names.insert(m.str).second) << "mnemonic twice: " << m.str;
    EXPECT_EQ(Operands(m.code), std::pair(m.args, m.defined)) << m.str;
    EXPECT_EQ(Metadata(m.code) != nullptr, m.defined) << m.str;
    if (!m.defined) continue;
    EXPECT_EQ(String(m.code), m.str);
    // Every pattern letter but LDPTRn's single hex word stands for one byte.
    const bool ldptr = m.code >= OpCode::LDPTR1 && m.code <= OpCode::LDPTR8;
    EXPECT_EQ(static_cast<int>(m.asmexpr.size()), ldptr ? 2 : m.args) << m.str;
  }
}

// The rows of the list: bytes ascending, a meaning for every opcode that
// runs, and nothing but a name and a byte for the name-only ones.
TEST(OpcodeTable, EveryRowInByteOrderWithItsMeaning) {
  for (std::size_t i = 1; i < kOpcodeTable.size(); ++i) {
    EXPECT_LT(kOpcodeTable[i - 1].code, kOpcodeTable[i].code) << kOpcodeTable[i].str;
  }
  for (const OpcodeMetadata& m : kOpcodeTable) {
    EXPECT_EQ(m.meaning.empty(), !m.defined) << m.str;
    if (!m.defined) {
      EXPECT_EQ(m.fuel, 0u) << m.str;
    }
  }
  // A few charges as the instruction set fixes them.
  EXPECT_EQ(Metadata(OpCode::TERM)->fuel, 0u);
  EXPECT_EQ(Metadata(OpCode::DEST)->fuel, 1u);
  EXPECT_EQ(Metadata(OpCode::LDPTR1)->fuel, 10u);
  EXPECT_EQ(Metadata(OpCode::LDPTR8)->fuel, 24u);
  EXPECT_EQ(Metadata(OpCode::PSAVE)->fuel, 100u);
}

TEST(OpCode, OperandsStringAndPattern) {
  struct Case {
    std::uint8_t byte;
    int args;
    bool defined;
    std::string str;
    std::string asmexpr;
  };
  const Case cases[] = {
      {0x00, 0, true, "TERM", ""},
      {0x0D, 3, true, "CALLM", "$&$"},
      {0x11, 2, true, "LDPTR1", "$H"},
      {0x18, 9, true, "LDPTR8", "$H"},
      {0x23, 3, true, "SAME", "$$$"},
      {0x56, 4, true, "SLICE", "$$$$"},
      {0x81, 2, true, "PSAVE", "$&"},
      // Name-only mnemonics have no metadata.
      {0x2B, 0, false, "undefined opcode [0x2b]", "undefined opcode [0x2b]"},
      {0x42, 0, false, "undefined opcode [0x42]", "undefined opcode [0x42]"},
      // Bytes without any name.
      {0x07, 0, false, "undefined opcode [0x7]", "undefined opcode [0x7]"},
      {0xFF, 0, false, "undefined opcode [0xff]", "undefined opcode [0xff]"},
  };
  for (const Case& c : cases) {
    const OpCode op{c.byte};
    EXPECT_EQ(Operands(op), std::pair(c.args, c.defined)) << int(c.byte);
    EXPECT_EQ(String(op), c.str);
    EXPECT_EQ(AsmExpression(op), c.asmexpr);
    EXPECT_EQ(Metadata(op) != nullptr, c.defined);
  }
  static_assert(Operands(OpCode::LDPTR8) == std::pair(9, true));
}

TEST(OpCode, StringToOpCodeIsExactOverAllNames) {
  EXPECT_EQ(StringToOpCode("ADD").value(), OpCode::ADD);
  EXPECT_EQ(StringToOpCode("TERM").value(), OpCode::TERM);
  EXPECT_EQ(StringToOpCode("BMAKE").value(), OpCode{0x2B});
  EXPECT_EQ(StringToOpCode("RECEIVER").value(), OpCode{0x74});
  EXPECT_EQ(StringToOpCode("add").error().Message(), "undefined opcode: add");
  EXPECT_EQ(StringToOpCode("").error().Message(), "undefined opcode: ");
  // Every name maps back to its own byte.
  for (const OpcodeMetadata& m : kOpcodeTable) EXPECT_EQ(StringToOpCode(m.str).value(), m.code);
}

TEST(MethodCode, SpecialNamesAndFallback) {
  EXPECT_EQ(String(MethodCode::Build), "__build__");
  EXPECT_EQ(String(MethodCode::Bool), "__bool__");
  EXPECT_EQ(String(MethodCode::Len), "__len__");
  EXPECT_EQ(String(MethodCode{11}), "method(0xb)");
  EXPECT_EQ(String(MethodCode{16}), "method(0x10)");
  EXPECT_EQ(String(MethodCode{255}), "method(0xff)");
}

}  // namespace
}  // namespace volm::opcode
