/*
 * Decodes bytecode into instructions and printed lines, and holds the result against hand-written
 * expectations. One table of hex strings is used twice: its bytes are decoded and printed, then
 * its lines are assembled back, so the two forms pin each other in both directions. Other tests
 * cover the operands given to single instructions, the error messages and what an instruction
 * keeps when filling its operands fails. The random test at the end encodes generated functions
 * and compares what is decoded with a prediction, because encoding drops type kinds, label ids and
 * composite kinds.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "codegen/assembly_text.h"
#include "codegen/decode.h"
#include "codegen/encode.h"
#include "codegen/tests/fixture.h"
#include "codegen/tests/instruction_fixture.h"
#include "support/log.h"
#include "volm/opcode/convert.h"

namespace codegen {
namespace {

using namespace codegen::testing;
using K = InstructionKind;
using TK = TypeKind;
using Bytes = std::vector<std::uint8_t>;
using Lines = std::vector<std::string>;

// Malformed hex is recorded as a failure but does not stop the test: the caller goes on with empty
// bytes, and the message names the string.
Bytes bytes_of(const std::string& hex) {
  auto bytes = volm::opcode::Hex2Bin(hex);
  EXPECT_TRUE(bytes.has_value()) << hex;
  return bytes.value_or(Bytes{});
}

// "0: TERM" lines of the decoded bytes, or the error's message.
Lines listing(const Bytes& code) {
  auto decoded = decode_function(code);
  if (!decoded) return {"error: " + message(decoded.error())};
  Lines out;
  for (const AssemblyLine& line : assembly_lines(*decoded)) out.push_back(fmt::format("{}: {}", line.ordinal, line.text));
  return out;
}

// Prints through display_instruction, so no ordinal stands before the text. A decoding error takes
// the place of the whole result as a single line, which lets a table compare success and failure
// alike.
Lines texts(const Bytes& code) {
  auto decoded = decode_function(code);
  if (!decoded) return {"error: " + message(decoded.error())};
  Lines out;
  for (const CodegenInstruction& instruction : *decoded) out.push_back(display_instruction(instruction));
  return out;
}

// A register as decoding makes it: named by its VM number and, for PMAKE,
// with a type kind.
RegisterOperand decoded_reg(std::uint64_t number, TypeKind kind = TypeKind::Null) {
  return RegisterOperand(RegisterId(number), kind);
}

struct Listed {
  std::string hex;
  Lines lines;
};

// In "12031234" the opcode 0x12 announces two value bytes, 03 is the register and 1234 the value.
// The printed value keeps its width: 0x0100 under LDPTR2 and 0x010000 under LDPTR3, or assembling
// it would pick a shorter opcode. Register numbers print in hex, so ff and 0a become $ff and $a. A
// comparison followed by NOT stays two lines; decoding does not join them into a composite.
const Listed kListed[] = {
    {"12031234", {"LDPTR2 $3 0x1234"}},
    {"110305", {"LDPTR1 $3 0x5"}},
    {"12050100", {"LDPTR2 $5 0x0100"}},
    {"1305010000", {"LDPTR3 $5 0x010000"}},
    {"45010203620101", {"GT $1 $2 $3", "NOT $1 $1"}},
    {"0d041109", {"CALLM $4 &11 $9"}},
    {"51010203", {"GETFLD $1 $2 &3"}},
    {"52010302", {"SETFLD $1 &3 $2"}},
    {"800002", {"PLOAD $0 &2"}},
    {"810002", {"PSAVE $0 &2"}},
    {"290705", {"PMAKE $7 &5"}},
    {"2900ff", {"PMAKE $0 &ff"}},
    {"2900fe", {"PMAKE $0 &fe"}},
    {"2c0401", {"TYPEOF $4 $1"}},
    {"24ff0a", {"COPY $ff $a"}},
    {"0402ff", {"OBTAIN $2 &ff"}},
    {"56010203ff", {"SLICE $1 $2 $3 $ff"}},
    {"2b010203", {"BMAKE $1 $2 $3"}},
    {"000100", {"TERM", "DEST", "TERM"}},
};

TEST(AssemblyText, DecodedBytesPrintAsLines) {
  for (const Listed& c : kListed) EXPECT_EQ(texts(bytes_of(c.hex)), c.lines) << c.hex;
}

// The lab's assembler reads every line back to its bytes (it has no BMAKE).
TEST(AssemblyText, LinesAssembleBackToTheirBytes) {
  for (const Listed& c : kListed) {
    if (c.lines[0].starts_with("BMAKE")) continue;
    auto assembled = volm::opcode::Asm2Bin(c.lines);
    // Stops at the first row that does not assemble, since the next line reads the assembled
    // value.
    ASSERT_TRUE(assembled.has_value()) << c.hex << ": " << assembled.error().Message();
    EXPECT_EQ(*assembled, bytes_of(c.hex)) << c.hex;
  }
}

TEST(Decode, OperandsTakeTheirBytes) {
  // DEST is a lone byte with no operand, so decoding cannot know which label it stood for and
  // leaves the operand empty.
  const LabelOperand no_label;
  struct Case {
    std::string hex;
    CodegenInstruction instruction;
  };
  // For PMAKE the second operand byte ends up as the register's type kind and not as an operand of
  // its own: ff gives Ptr, fe gives CallArgs and 03 gives String. The other rows keep the default
  // kind Null.
  const Case cases[] = {
      {"12031234", I(K::LoadPtr, {decoded_reg(3), Symbol::address(0x1234)})},
      {"2900ff", I(K::Pmake, {decoded_reg(0, TK::Ptr)})},
      {"2900fe", I(K::Pmake, {decoded_reg(0, TK::CallArgs)})},
      {"290103", I(K::Pmake, {decoded_reg(1, TK::String)})},
      {"800002", I(K::Load, {decoded_reg(0), StorageSlot{2}})},
      {"050307", I(K::Yield, {decoded_reg(3), Symbol::address(7)})},
      {"52010302", I(K::Setfld, {decoded_reg(1), Slot{3}, decoded_reg(2)})},
      {"2b010203", I(K::Bmake, {decoded_reg(1), decoded_reg(2), decoded_reg(3)})},
      {"01", I(K::Dest, {no_label})},
  };
  for (const Case& c : cases) {
    auto decoded = decode_function(bytes_of(c.hex));
    ASSERT_TRUE(decoded.has_value()) << c.hex;
    // Comparing with a list of one also catches extra instructions read from the same bytes.
    EXPECT_EQ(*decoded, std::vector<CodegenInstruction>{c.instruction}) << c.hex;
  }
}

TEST(Decode, PlaceholdersBeforeTheOperandBytes) {
  // With the opcode alone to go by, every operand is a zero of the right sort: register 0 of kind
  // Null, slot 0, address 0, or no label. The sort must already be right, as it settles how the
  // operand bytes are read later.
  const std::pair<std::uint8_t, CodegenInstruction> cases[] = {
      {0x52, I(K::Setfld, {decoded_reg(0), Slot{0}, decoded_reg(0)})},
      {0x81, I(K::Store, {decoded_reg(0), StorageSlot{0}})},
      {0x04, I(K::Obtain, {decoded_reg(0), Symbol::address(0)})},
      {0x01, I(K::Dest, {LabelOperand()})},
  };
  for (const auto& [byte, instruction] : cases) {
    auto decoded = instruction_from_opcode(byte);
    ASSERT_TRUE(decoded.has_value()) << int(byte);
    EXPECT_EQ(*decoded, instruction) << int(byte);
  }
}

TEST(Decode, FunctionListing) {
  // In the LDPTR8 row, 18 is followed by register 00 and eight value bytes, so the closing 00 is
  // byte 10 of the function but instruction 1 of the listing. "6501" holds one of the three
  // operand bytes that ADD needs.
  const std::pair<std::string, Lines> cases[] = {
      {"", {}},
      // Cut short inside its operands: dropped.
      {"6501", {}},
      {"00650102", {"0: TERM"}},
      // Instructions are counted, not bytes.
      {"1800102030405060708000", {"0: LDPTR8 $0 0x1020304050607080", "1: TERM"}},
      // Operand bytes are never read as opcodes.
      {"1100226500010200", {"0: LDPTR1 $0 0x22", "1: ADD $0 $1 $2", "2: TERM"}},
  };
  for (const auto& [hex, lines] : cases) EXPECT_EQ(listing(bytes_of(hex)), lines) << hex;
}

TEST(Decode, Errors) {
  // An error discards what was decoded before it: "000007" starts with two valid TERMs and still
  // yields the message alone. Bytes 22 and 90 name opcodes that have no instruction kind, which is
  // reported differently from 07, a byte that names no opcode.
  const std::pair<std::string, std::string> cases[] = {
      {"07", "invalid opcode byte: 7"},
      {"000007", "invalid opcode byte: 7"},
      {"22", "not implemented: no instruction for opcode Clear"},
      {"90", "not implemented: no instruction for opcode Eload"},
      {"290009", "invalid type: 9 is not a primitive type number"},
  };
  for (const auto& [hex, error] : cases) EXPECT_EQ(listing(bytes_of(hex)), Lines{"error: " + error}) << hex;
}

TEST(Decode, OpcodeWithoutKindIsLogged) {
  // The filter has to admit errors, or the record looked for below would not be written.
  support::logging::SetFilter(support::logging::ParseFilter("error"));
  ::testing::internal::CaptureStderr();
  auto instruction = instruction_from_opcode(0x22);
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(instruction.has_value());
  // Looks for a part of the output because a record opens with its time, which differs from run to
  // run.
  EXPECT_NE(log.find("ERROR volm_codegen::instruction] no instruction implemented for opcode Clear\n"),
            std::string::npos)
      << log;
}

// Filling operands is all or nothing. Both halves copy the instruction before the call and compare
// it afterwards, once for a wrong byte count and once for a bad value.
TEST(Decode, WrongOperandCountLeavesTheInstruction) {
  auto add = instruction_from_opcode(0x65);
  ASSERT_TRUE(add.has_value());
  const CodegenInstruction before = *add;
  const Bytes two{1, 2};
  auto filled = set_operand_registers(*add, two);
  ASSERT_FALSE(filled.has_value());
  EXPECT_EQ(message(filled.error()), "array length mismatch: expected 3, actual 2");
  EXPECT_EQ(*add, before);

  auto pmake = instruction_from_opcode(0x29);
  ASSERT_TRUE(pmake.has_value());
  const CodegenInstruction placeholder = *pmake;
  // The register byte 4 is valid and the type byte 9 is not, so a fill that wrote operands as it
  // went would leave register 4 behind and fail the comparison.
  const Bytes bad_type{4, 9};
  EXPECT_FALSE(set_operand_registers(*pmake, bad_type).has_value());
  EXPECT_EQ(*pmake, placeholder);
}

TEST(Decode, LdptrExpectsItsValueBytes) {
  // The eight opcodes 0x11 to 0x18 share the kind LoadPtr, so the width has to survive in the
  // instruction itself. For 0x12 that makes three operand kinds: one register and two value bytes.
  for (std::uint8_t n = 1; n <= 8; ++n) {
    auto load = instruction_from_opcode(static_cast<std::uint8_t>(0x10 + n));
    ASSERT_TRUE(load.has_value());
    EXPECT_EQ(load->kind(), K::LoadPtr);
    EXPECT_EQ(operand_kinds(*load).size(), 1u + n);
  }
}

// Neq is written as a comparison and a NOT, so it has no single assembly line. Display answers
// with a message holding the debug form instead of failing.
TEST(AssemblyText, CompositeHasNoLine) {
  const auto b = [](std::uint64_t number) { return decoded_reg(number, TK::Bool); };
  EXPECT_EQ(display_instruction(I(K::Neq, {b(1), b(2), b(3)})),
            "display not implemented for composite instruction Neq("
            "RegisterOperand { id: RegisterId(1), ty: Bool }, "
            "RegisterOperand { id: RegisterId(2), ty: Bool }, "
            "RegisterOperand { id: RegisterId(3), ty: Bool })");
}

// Random assembled functions survive encoding, decoding and the lab's
// assembler.
class RoundTrip : public ::testing::Test {
 protected:
  // The distribution includes both bounds, hence n - 1. n must be at least 1: zero would wrap
  // around and allow the full 64-bit range.
  std::uint64_t below(std::uint64_t n) { return std::uniform_int_distribution<std::uint64_t>(0, n - 1)(random_); }

  // Draws among kinds that PMAKE can encode. One without a type number, such as Participant, would
  // make encoding fail and end the round trip.
  TypeKind primitive() {
    static const TypeKind kKinds[] = {
        TK::Ptr,     TK::Null, TK::Bool, TK::Bytes, TK::String, TK::Fstring,
        TK::Address, TK::U64,  TK::I64,  TK::U256,  TK::I256,   TK::CallArgs,
    };
    return kKinds[below(std::size(kKinds))];
  }

  CodegenInstruction random_instruction() {
    // Relies on the kinds being numbered from 0 to kInstructionKindCount - 1 without gaps.
    const K kind = static_cast<K>(below(kInstructionKindCount));
    std::vector<Operand> operands;
    for (OperandRole role : instruction_info(kind).operands()) {
      switch (role) {
        case OperandRole::Target:
        case OperandRole::Read:
          // The type matters for PMAKE alone, which writes it as a byte; other kinds write just
          // the register's number.
          operands.emplace_back(RegisterOperand(RegisterId(kFirstR + below(256)), kind == K::Pmake ? primitive() : TK::U64));
          break;
        case OperandRole::Pointer:
          // Shifting by 0 to 7 whole bytes spreads the values over the LDPTR widths. A shift of
          // 48, for example, leaves 16 bits, which take at most two bytes.
          operands.emplace_back(Symbol::address(random_() >> (8 * below(8))));
          break;
        case OperandRole::Position:
          // Positions are written as one byte, and the encoder refuses 256 and above.
          operands.emplace_back(Symbol::address(below(256)));
          break;
        case OperandRole::Method:
        case OperandRole::Field:
          operands.emplace_back(Slot{static_cast<std::uint8_t>(below(256))});
          break;
        case OperandRole::Storage:
          operands.emplace_back(StorageSlot{static_cast<std::uint8_t>(below(256))});
          break;
        case OperandRole::Label:
          operands.emplace_back(below(2) ? LabelOperand(LabelId(below(9))) : LabelOperand());
          break;
      }
    }
    return CodegenInstruction(kind, std::move(operands));
  }

  // What decoding gives back for an instruction.
  static std::vector<CodegenInstruction> as_decoded(const CodegenInstruction& instruction) {
    const InstructionInfo& info = instruction.info();
    std::vector<Operand> operands;
    for (const Operand& operand : instruction.operands()) {
      if (const auto* reg = std::get_if<RegisterOperand>(&operand)) {
        TypeKind kind = TK::Null;
        // Sends the kind through its type byte and back, because two kinds can share one: Fstring
        // is written as 3 and read as String. Both lookups are dereferenced unchecked, which holds
        // for the kinds primitive() draws.
        if (info.kind == K::Pmake) kind = datatype_from_vm_code(static_cast<std::uint8_t>(*vm_type_code(*reg)))->kind();
        operands.emplace_back(decoded_reg(*r_numbers().find(reg->id()), kind));
      } else if (std::holds_alternative<LabelOperand>(operand)) {
        operands.emplace_back(LabelOperand());
      } else {
        operands.push_back(operand);
      }
    }
    if (info.encoding != InstructionEncoding::Negated) return {CodegenInstruction(info.kind, operands)};
    K comparison = info.kind;
    // The comparison behind a negated kind is the plain row with the same opcode. Lte, for
    // instance, is written with 0x45, which prints as GT.
    for (const InstructionInfo& row : kInstructionTable) {
      if (row.opcode == info.opcode && row.encoding == InstructionEncoding::Plain) comparison = row.kind;
    }
    // NOT reads and overwrites the comparison's target, so Lte on $1 $2 $3 is expected as GT $1 $2
    // $3 and NOT $1 $1.
    const Operand result = operands[0];
    return {CodegenInstruction(comparison, operands), CodegenInstruction(K::Not, {result, result})};
  }

  // The fixed seed makes a failing round come up again on the next run with the same standard
  // library.
  std::mt19937_64 random_{20240531};
};

TEST_F(RoundTrip, EncodedFunctionsDecodeToTheSameInstructions) {
  for (int round = 0; round < 300; ++round) {
    std::vector<CodegenInstruction> function;
    // The length is drawn once, from 0 to 11, so empty functions take part too.
    for (std::uint64_t n = below(12); n > 0; --n) function.push_back(random_instruction());

    Bytes code;
    std::vector<CodegenInstruction> expected;
    Bytes vm_code;  // without the opcodes the lab's VM does not know
    for (const CodegenInstruction& instruction : function) {
      // All instructions go into one buffer, so the decoder has to find the boundaries between
      // them by itself.
      ASSERT_TRUE(append_instruction_code(instruction, r_numbers(), code).has_value()) << debug_instruction(instruction);
      for (auto& decoded : as_decoded(instruction)) expected.push_back(std::move(decoded));
      const K kind = instruction.kind();
      if (kind != K::Bmake && kind != K::Build && kind != K::Emit) {
        ASSERT_TRUE(append_instruction_code(instruction, r_numbers(), vm_code).has_value());
      }
    }
    auto decoded = decode_function(code);
    ASSERT_TRUE(decoded.has_value()) << message(decoded.error());
    ASSERT_EQ(*decoded, expected) << volm::opcode::Bin2Hex(code);

    // The second pass goes from bytes to lines and back to the same bytes, on the reduced
    // function.
    auto vm_decoded = decode_function(vm_code);
    ASSERT_TRUE(vm_decoded.has_value());
    Lines lines;
    for (const AssemblyLine& line : assembly_lines(*vm_decoded)) lines.push_back(line.text);
    auto assembled = volm::opcode::Asm2Bin(lines);
    ASSERT_TRUE(assembled.has_value()) << assembled.error().Message();
    ASSERT_EQ(*assembled, vm_code) << fmt::format("{}", fmt::join(lines, "\n"));
  }
}

}  // namespace
}  // namespace codegen
