/*
 * Pins the bytes written for instructions and for whole functions. Tables give an instruction and
 * its expected hex or error text, and a walk over every kind checks that the bytes can be split
 * again by operand counts alone. Bad input falls into two groups: values that cannot be
 * represented return an error and leave the output buffer as it was, while instructions that still
 * lack a register number or an address abort. The function tests build a module and check the
 * closing TERM and the error text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "codegen/encode.h"
#include "codegen/module.h"
#include "codegen/tests/fixture.h"
#include "codegen/tests/instruction_fixture.h"
#include "volm/opcode/opcode.h"

namespace codegen {
namespace {

using namespace codegen::testing;
using K = InstructionKind;
using Bytes = std::vector<std::uint8_t>;

// Bytes are written as two capital digits with a space between them, and an empty buffer gives an
// empty string.
std::string hex(const Bytes& bytes) {
  std::string out;
  for (std::uint8_t b : bytes) out += fmt::format("{}{:02X}", out.empty() ? "" : " ", b);
  return out;
}

// An error becomes text as well, so a single string comparison covers both outcomes.
std::string encoded(const CodegenInstruction& instruction) {
  auto bytes = encode_instruction(instruction, r_numbers());
  if (!bytes) return "error: " + message(bytes.error());
  return hex(*bytes);
}

TEST(EncodeMinimalBe, DropsOnlyLeadingZeros) {
  // Zero still takes one byte. Zeros inside or at the end of a value stay: 255 shifted left by 48
  // is FF followed by six zero bytes, seven in all.
  const std::pair<std::uint64_t, std::string> cases[] = {
      {0, "00"},
      {1, "01"},
      {255, "FF"},
      {256, "01 00"},
      {0x1234, "12 34"},
      {65536, "01 00 00"},
      {255ull << 48, "FF 00 00 00 00 00 00"},
      {1ull << 56, "01 00 00 00 00 00 00 00"},
      {0x0100000000000001ull, "01 00 00 00 00 00 00 01"},
      {~0ull, "FF FF FF FF FF FF FF FF"},
  };
  for (const auto& [value, bytes] : cases) EXPECT_EQ(hex(encode_minimal_be(value)), bytes) << value;
}

TEST(EncodeInstruction, Bytes) {
  const auto ptr = [](std::uint64_t v) { return Symbol::address(v); };
  struct Case {
    CodegenInstruction instruction;
    std::string bytes;
  };
  // LoadPtr has no fixed opcode: it is 0x10 plus the number of value bytes, so 0x1234 starts with
  // 12 and 65536 with 13. Neq, Gte and Lte write a comparison and then 62, NOT, on the target. In
  // the Neq row the target is also an input, which works because the comparison has read it before
  // NOT overwrites it. Operands keep their declared order, so Setfld puts the slot before the
  // value.
  const Case cases[] = {
      {I(K::Term), "00"},
      {I(K::Dest, {LabelOperand(LabelId(3))}), "01"},
      {I(K::Dest, {LabelOperand()}), "01"},
      {I(K::LoadPtr, {R(3), ptr(0x1234)}), "12 03 12 34"},
      {I(K::LoadPtr, {R(5), ptr(0)}), "11 05 00"},
      {I(K::LoadPtr, {R(5), ptr(255)}), "11 05 FF"},
      {I(K::LoadPtr, {R(5), ptr(65536)}), "13 05 01 00 00"},
      {I(K::LoadPtr, {R(2), ptr(1ull << 56)}), "18 02 01 00 00 00 00 00 00 00"},
      {I(K::LoadPtr, {R(2), ptr(255ull << 48)}), "17 02 FF 00 00 00 00 00 00"},
      {I(K::Neq, {R(7), R(7), R(8)}), "46 07 07 08 62 07 07"},
      {I(K::Gte, {R(1), R(2), R(3)}), "44 01 02 03 62 01 01"},
      {I(K::Lte, {R(1), R(2), R(3)}), "45 01 02 03 62 01 01"},
      {I(K::CallM, {R(4), Slot{17}, R(9)}), "0D 04 11 09"},
      {I(K::Getfld, {R(1), R(2), Slot{3}}), "51 01 02 03"},
      {I(K::Setfld, {R(1), Slot{3}, R(2)}), "52 01 03 02"},
      {I(K::Pmake, {R(7, T(TypeKind::U64))}), "29 07 05"},
      {I(K::Pmake, {R(1, T(TypeKind::Ptr))}), "29 01 FF"},
      {I(K::Pmake, {R(1, CodegenType::callargs({T(TypeKind::U64)}))}), "29 01 FE"},
      {I(K::Pmake, {R(1, T(TypeKind::Fstring))}), "29 01 03"},
      {I(K::Load, {R(0), StorageSlot{2}}), "80 00 02"},
      {I(K::Store, {R(0), StorageSlot{2}}), "81 00 02"},
      {I(K::Obtain, {R(2), ptr(0)}), "04 02 00"},
      {I(K::Yield, {R(3), ptr(255)}), "05 03 FF"},
      {I(K::Slice, {R(1), R(2), R(3), R(4)}), "56 01 02 03 04"},
      {I(K::Typeof, {R(4), R(1)}), "2C 04 01"},
      {I(K::Fuel, {R(9)}), "75 09"},
      {I(K::Bmake, {R(1), R(2), R(3)}), "2B 01 02 03"},
      {I(K::Build, {R(1), R(2)}), "40 01 02"},
      {I(K::Emit, {R(5)}), "42 05"},
      {I(K::Revert, {R(255)}), "06 FF"},
      {I(K::Jumpi, {R(3), R(1)}), "03 03 01"},
  };
  for (const Case& c : cases) EXPECT_EQ(encoded(c.instruction), c.bytes) << debug_instruction(c.instruction);
}

// Operand bytes after an opcode: the VM's count, or for an opcode that the
// VM only names the layout of the kind that writes it.
std::size_t operand_count(OpCode op) {
  if (const auto [count, defined] = volm::opcode::Operands(op); defined) return count;
  for (const InstructionInfo& info : kInstructionTable) {
    // The layout size leaves out the opcode byte, which the caller adds itself.
    if (info.opcode == op) return info.layout_size;
  }
  ADD_FAILURE() << "no operand count for opcode " << opcode_name(op);
  // Zero still lets the caller's walk move on by the opcode byte, so its loop ends after the
  // failure is recorded.
  return 0;
}

// Every kind's bytes are self-delimiting by the opcode's operand count, the
// property the listing's decoder reads them back by.
TEST(EncodeInstruction, EveryKindFollowsItsOpcodesOperandCount) {
  for (const InstructionInfo& info : kInstructionTable) {
    SCOPED_TRACE(info.name);
    auto bytes = encode_instruction(sample(info.kind, 10), r_numbers());
    ASSERT_TRUE(bytes.has_value());
    std::size_t at = 0;
    std::size_t instructions = 0;
    // Steps from opcode to opcode. For Neq, 46 with three operands moves to 4, and 62 with two
    // moves to 7, the end, after two instructions.
    while (at < bytes->size()) {
      auto op = opcode_from_byte((*bytes)[at]);
      ASSERT_TRUE(op.has_value());
      // The first opcode must be the table's. LoadPtr is exempt because its opcode depends on the
      // pointer's length, and later opcodes are skipped because a negated kind ends in NOT.
      if (instructions == 0 && info.kind != K::LoadPtr) {
        EXPECT_EQ(*op, info.opcode);
      }
      at += 1 + operand_count(*op);
      ++instructions;
    }
    // A missing operand byte would carry the walk past the end, so equality is checked and not
    // just that the loop stopped.
    EXPECT_EQ(at, bytes->size());
    EXPECT_EQ(instructions, vm_width(info.kind));
  }
}

TEST(EncodeInstruction, Failures) {
  struct Case {
    CodegenInstruction instruction;
    std::string message;
  };
  // 256 is the first position that no longer fits; 255 is encoded as FF in the table of bytes
  // above.
  const Case cases[] = {
      {I(K::Pmake, {R(1, T(TypeKind::Participant))}), "invalid type: participant is not a primitive type"},
      {I(K::Pmake, {R(1, CodegenType::class_named("Token"))}), "invalid type: Class is not a primitive type"},
      {I(K::Obtain, {R(1), Symbol::address(256)}), "compiler error: Obtain position 256 does not fit in one byte"},
      {I(K::Yield, {R(1), Symbol::address(1000)}), "compiler error: Yield position 1000 does not fit in one byte"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(encoded(c.instruction), "error: " + c.message);
    // Nothing is left behind in a buffer that already holds code.
    Bytes out{0x63, 0x00};
    EXPECT_FALSE(append_instruction_code(c.instruction, r_numbers(), out).has_value());
    EXPECT_EQ(out, (Bytes{0x63, 0x00}));
  }
}

TEST(EncodeInstruction, AppendsAfterWhatIsThere) {
  Bytes out{0x63, 0x00};
  ASSERT_TRUE(append_instruction_code(I(K::Decr, {R(0)}), r_numbers(), out).has_value());
  EXPECT_EQ(hex(out), "63 00 64 00");
}

// These cases abort where a position of 256 returns an error: numbers and addresses must be
// settled before encoding, so their absence is a bug in an earlier step.
TEST(EncodeInstruction, UnassembledInstructionsAbort) {
  const RegisterNumbers& numbers = r_numbers();
  EXPECT_DEATH(encode_instruction(I(K::Add, {R(1), Unnumbered(2), R(3)}), numbers),
               "Add instruction with an unallocated register: RegisterOperand \\{ id: RegisterId\\(2\\), ty: U64");
  EXPECT_DEATH(encode_instruction(I(K::Copy, {R(256), R(1)}), numbers),
               "Copy instruction with VM register 256 past one byte");
  // One label serves all three kinds that take a pointer, none of which can encode a symbol that
  // is not yet an address.
  const Symbol label = Symbol::label(LabelId(3));
  EXPECT_DEATH(encode_instruction(I(K::Obtain, {R(1), label}), numbers),
               "Obtain instruction without allocated pointer: Label\\(3\\)");
  EXPECT_DEATH(encode_instruction(I(K::Yield, {R(1), label}), numbers),
               "Yield instruction without allocated pointer: Label\\(3\\)");
  EXPECT_DEATH(encode_instruction(I(K::LoadPtr, {R(1), label}), numbers),
               "LoadPtr instruction without allocated pointer: Label\\(3\\)");
}

// A module whose functions hold the given instruction lists.
class EncodeFunction : public ::testing::Test {
 protected:
  FunctionId add(std::string class_name, std::string name, std::vector<CodegenInstruction> instructions) {
    ModuleFunction function;
    // The id is the function's index in the module, so it has to be taken from the size before the
    // function is pushed.
    function.id = FunctionId(module_.functions.size());
    function.name = std::move(name);
    function.class_name = std::move(class_name);
    function.instructions = std::move(instructions);
    // encode_function takes no numbers argument, so the register numbers travel with the function.
    function.numbers = r_numbers();
    module_.functions.push_back(std::move(function));
    // Read back from the module, since the local function has been moved from.
    return module_.functions.back().id;
  }

  // Inside the fixture's tests this hides the free function of the same name, so encoded() there
  // takes a function id.
  std::string encoded(FunctionId id) const {
    auto code = encode_function(module_, id);
    if (!code) return "error: " + message(code.error());
    return hex(*code);
  }

  CodegenModule module_ = create_module("m");
};

// A TERM is dropped only as the last instruction. In "c" the middle one stays as 00 between 63 00
// and 64 00, and in "d" the leading one stays because Fuel ends the list. A function of one TERM
// encodes like an empty one.
TEST_F(EncodeFunction, LeavesOutOnlyTheClosingTerm) {
  EXPECT_EQ(encoded(add("/", "a", {I(K::Term)})), "");
  EXPECT_EQ(encoded(add("/", "b", {})), "");
  EXPECT_EQ(encoded(add("/", "c", {I(K::Incr, {R(0)}), I(K::Term), I(K::Decr, {R(0)}), I(K::Term)})),
            "63 00 00 64 00");
  EXPECT_EQ(encoded(add("/", "d", {I(K::Term), I(K::Fuel, {R(1)})})), "00 75 01");
  const auto dest = I(K::Dest, {LabelOperand(LabelId(0))});
  EXPECT_EQ(encoded(add("/", "e", {I(K::Lte, {R(1), R(2), R(3)}), dest})), "45 01 02 03 62 01 01 01");
}

TEST_F(EncodeFunction, Failures) {
  // The failure sits in the second instruction, and the whole function fails although the first
  // one encodes.
  const FunctionId obtain =
      add("/", "f", {I(K::Incr, {R(0)}), I(K::Obtain, {R(0), Symbol::address(256)}), I(K::Term)});
  const FunctionId yield = add("Ledger", "get", {I(K::Yield, {R(0), Symbol::address(300)})});
  const FunctionId pmake = add("/", "g", {I(K::Pmake, {R(0, T(TypeKind::Participant))})});
  // Position errors gain the function's path, such as //f or Ledger/get, while the type error is
  // passed on without it.
  EXPECT_EQ(encoded(obtain),
            "error: compiler error: Obtain position 256 does not fit in one byte in function //f");
  EXPECT_EQ(encoded(yield),
            "error: compiler error: Yield position 300 does not fit in one byte in function Ledger/get");
  EXPECT_EQ(encoded(pmake), "error: invalid type: participant is not a primitive type");
}

}  // namespace
}  // namespace codegen
