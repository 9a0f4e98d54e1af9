#include <gtest/gtest.h>

#include <optional>
#include <string>

#include <fmt/format.h>

#include "codegen/opcode.h"
#include "codegen/tests/fixture.h"
#include "diagnostics/debug_text.h"
#include "volm/opcode/opcode.h"

namespace codegen {
namespace {

using testing::message;

TEST(VmOpcode, FromByte) {
  struct Case {
    std::uint8_t byte;
    VmOpcode op;
    std::string_view name;
  };
  const Case cases[] = {
      {0x00, VmOpcode::Term, "Term"},     {0x2C, VmOpcode::Typeof, "Typeof"},
      {0x75, VmOpcode::Fuel, "Fuel"},     {0x11, VmOpcode::Ldptr1, "Ldptr1"},
      {0x14, VmOpcode::Ldptr4, "Ldptr4"}, {0x18, VmOpcode::Ldptr8, "Ldptr8"},
      {0x80, VmOpcode::Pload, "Pload"},   {0x81, VmOpcode::Psave, "Psave"},
      {0x90, VmOpcode::Eload, "Eload"},   {0x91, VmOpcode::Esave, "Esave"},
      {0x0B, VmOpcode::CallB, "CallB"},   {0x0C, VmOpcode::CallR, "CallR"},
      {0x0D, VmOpcode::CallM, "CallM"},   {0x22, VmOpcode::Clear, "Clear"},
      {0x74, VmOpcode::Receiver, "Receiver"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto op = opcode_from_byte(c.byte);
    ASSERT_TRUE(op.has_value());
    EXPECT_EQ(*op, c.op);
    EXPECT_EQ(opcode_byte(*op), c.byte);
    EXPECT_EQ(opcode_name(*op), c.name);
    EXPECT_EQ(fmt::format("{}", *op), c.name);
    EXPECT_EQ(diagnostics::debug::debug_text(*op), c.name);
  }
}

TEST(VmOpcode, BytesWithoutOpcodeFail) {
  for (std::uint8_t byte : {0x07, 0x92, 0x19, 0x82, 0xFF}) {
    auto op = opcode_from_byte(byte);
    ASSERT_FALSE(op.has_value()) << int(byte);
    EXPECT_EQ(op.error(), diagnostics::CompileError::invalid_opcode(byte));
    EXPECT_EQ(message(op.error()), "invalid opcode byte: " + std::to_string(byte));
  }
}

// Every byte the VM names is known with the VM's mnemonic and, where the VM
// defines it, its operand count; the compiler adds only ELOAD and ESAVE.
TEST(VmOpcode, AgreesWithTheVmTableOnEveryByte) {
  int known = 0;
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    const auto byte = static_cast<std::uint8_t>(b);
    const auto vm_code = static_cast<volm::opcode::OpCode>(byte);
    const volm::opcode::OpcodeMetadata* vm_row = nullptr;
    for (const auto& row : volm::opcode::kOpcodeTable) {
      if (row.code == vm_code) vm_row = &row;
    }
    auto op = opcode_from_byte(byte);
    known += op.has_value() ? 1 : 0;
    if (vm_row) {
      ASSERT_TRUE(op.has_value());
      EXPECT_EQ(opcode_mnemonic(*op), vm_row->str);
      if (vm_row->defined) {
        const auto [count, defined] = volm::opcode::Operands(vm_code);
        ASSERT_TRUE(defined);
        EXPECT_EQ(opcode_operand_count(*op), count);
      }
    } else if (byte == 0x90 || byte == 0x91) {
      ASSERT_TRUE(op.has_value());
      EXPECT_EQ(opcode_mnemonic(*op), byte == 0x90 ? "ELOAD" : "ESAVE");
      EXPECT_EQ(volm::opcode::Metadata(vm_code), nullptr);
    } else {
      EXPECT_FALSE(op.has_value());
    }
  }
  EXPECT_EQ(known, 79);
}

TEST(VmOpcode, OperandCountsTheVmLeavesOpen) {
  EXPECT_EQ(opcode_operand_count(VmOpcode::Bmake), 3);
  EXPECT_EQ(opcode_operand_count(VmOpcode::Build), 2);
  EXPECT_EQ(opcode_operand_count(VmOpcode::Emit), 1);
  EXPECT_EQ(opcode_operand_count(VmOpcode::Receiver), std::nullopt);
  EXPECT_EQ(opcode_operand_count(VmOpcode::Eload), std::nullopt);
  EXPECT_EQ(opcode_operand_count(VmOpcode::Esave), std::nullopt);
  EXPECT_EQ(opcode_operand_count(VmOpcode::Ldptr3), 4);
}

TEST(VmOpcode, LdptrByValueBytes) {
  EXPECT_EQ(ldptr_opcode(1), VmOpcode::Ldptr1);
  EXPECT_EQ(ldptr_opcode(8), VmOpcode::Ldptr8);
  EXPECT_DEATH(ldptr_opcode(0), "1 to 8 value bytes, not 0");
  EXPECT_DEATH(ldptr_opcode(9), "1 to 8 value bytes, not 9");
}

}  // namespace
}  // namespace codegen
