/*
 * Checks the mapping between bytes and compiler opcodes in both directions, along with names,
 * mnemonics and the choice of LDPTR by length. Spot checks cover chosen bytes and gaps, then a
 * sweep over the byte range compares the mapping with the VM's table. A bad byte comes back as an
 * error, while a bad enum value or length aborts.
 */
#include <gtest/gtest.h>

#include <string>

#include "codegen/opcode.h"
#include "codegen/tests/fixture.h"
#include "volm/opcode/opcode.h"

namespace codegen {
namespace {

using testing::message;

TEST(Opcode, FromByte) {
  struct Case {
    std::uint8_t byte;
    std::string_view name;
  };
  const Case cases[] = {
      {0x00, "Term"},   {0x2C, "Typeof"}, {0x75, "Fuel"},  {0x11, "Ldptr1"},   {0x14, "Ldptr4"},
      {0x18, "Ldptr8"}, {0x80, "Pload"},  {0x81, "Psave"}, {0x90, "Eload"},    {0x91, "Esave"},
      {0x0B, "CallB"},  {0x0C, "CallR"},  {0x0D, "CallM"}, {0x22, "Clear"},    {0x74, "Receiver"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto op = opcode_from_byte(c.byte);
    ASSERT_TRUE(op.has_value());
    EXPECT_EQ(opcode_byte(*op), c.byte);
    EXPECT_EQ(opcode_name(*op), c.name);
  }
}

TEST(Opcode, BytesWithoutOpcodeFail) {
  // Some sit just past a run: 0x19 follows Ldptr8 at 0x18, and 0x92 follows Esave at 0x91.
  for (std::uint8_t byte : {0x07, 0x92, 0x19, 0x82, 0xFF}) {
    auto op = opcode_from_byte(byte);
    ASSERT_FALSE(op.has_value()) << int(byte);
    EXPECT_EQ(op.error(), diagnostics::CompileError::invalid_opcode(byte));
    EXPECT_EQ(message(op.error()), "invalid opcode byte: " + std::to_string(byte));
  }
  EXPECT_DEATH(opcode_name(static_cast<OpCode>(0x07)), "opcode without a name: 7");
}

// Every byte the VM names is known by the VM's mnemonic; the compiler adds
// only ELOAD and ESAVE, which the VM must keep refusing.
TEST(Opcode, AgreesWithTheVmTableOnEveryByte) {
  // The counter is an int because a uint8_t would wrap from 255 to 0 and never end the loop.
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    const auto byte = static_cast<std::uint8_t>(b);
    const volm::opcode::OpcodeMetadata* vm_row = nullptr;
    for (const auto& row : volm::opcode::kOpcodeTable) {
      if (opcode_byte(row.code) == byte) vm_row = &row;
    }
    auto op = opcode_from_byte(byte);
    if (vm_row) {
      ASSERT_TRUE(op.has_value());
      EXPECT_EQ(opcode_mnemonic(*op), vm_row->str);
    } else if (byte == 0x90 || byte == 0x91) {
      ASSERT_TRUE(op.has_value());
      EXPECT_EQ(opcode_mnemonic(*op), byte == 0x90 ? "ELOAD" : "ESAVE");
      EXPECT_FALSE(volm::opcode::StringToOpCode(opcode_mnemonic(*op)).has_value());
    } else {
      EXPECT_FALSE(op.has_value());
    }
  }
}

// Tries both ends of the range, 1 and 8, and the first length beyond each.
TEST(Opcode, LdptrByValueBytes) {
  EXPECT_EQ(ldptr_opcode(1), OpCode::LDPTR1);
  EXPECT_EQ(ldptr_opcode(8), OpCode::LDPTR8);
  EXPECT_DEATH(ldptr_opcode(0), "1 to 8 value bytes, not 0");
  EXPECT_DEATH(ldptr_opcode(9), "1 to 8 value bytes, not 9");
}

}  // namespace
}  // namespace codegen
