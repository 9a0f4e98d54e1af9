/*
 * Checks the instruction table and the CodegenInstruction operations built on it. The table tests
 * compare each row with the VM's opcode metadata and with the order of the enum. The operand tests
 * build instructions through I, R and sample, then ask which registers they use, read and write,
 * and which kinds of bytes they encode to. R gives register n the id 1000 + n, so results in VM
 * numbers can't be confused with ids. The last tests cover debug text, copying, value ranges and
 * the aborts on operands that don't fit.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "codegen/instruction.h"
#include "codegen/tests/fixture.h"
#include "codegen/tests/instruction_fixture.h"
#include "volm/opcode/opcode.h"

namespace codegen {
namespace {

using namespace codegen::testing;
using K = InstructionKind;
using U = std::vector<std::uint64_t>;

// A pointer yields a single "H" however many bytes it takes, so the pattern alone can't check a
// LoadPtr's length; the byte count is compared separately.
std::string layout_pattern(const InstructionInfo& info) {
  std::string pattern;
  for (const LayoutItem& item : info.operand_layout()) {
    pattern += item.byte == OperandByte::Register ? '$' : item.byte == OperandByte::Pointer ? 'H' : '&';
  }
  return pattern;
}

// Each kind's operand bytes, as "$", "&" and pointer words, match what the
// VM reads after its opcode, for every opcode the VM runs (LDPTR2 to LDPTR8
// included); the opcodes the VM only names take the row's own count. Every
// opcode the VM runs but a few is written by some kind.
TEST(InstructionTable, LayoutsMatchTheVmOperandPatterns) {
  // Gathers each opcode some kind can emit, for the reverse check after the loop.
  std::set<OpCode> produced;
  for (const InstructionInfo& info : kInstructionTable) {
    SCOPED_TRACE(info.name);
    std::vector<OpCode> opcodes{info.opcode};
    // The LoadPtr row names one opcode, but the one emitted depends on the pointer's width, so the
    // eight widths are checked in its place.
    if (info.kind == K::LoadPtr) {
      opcodes.clear();
      for (std::size_t n = 1; n <= 8; ++n) opcodes.push_back(ldptr_opcode(n));
    }
    for (OpCode op : opcodes) {
      produced.insert(op);
      const std::size_t pointer_bytes = info.kind == K::LoadPtr ? opcode_byte(op) - 0x10 : 0;
      // layout_size counts the pointer as one byte, so only the bytes beyond the first are added:
      // a layout of 2 with a 3-byte pointer takes 2 + 2 = 4 bytes.
      const std::size_t bytes = info.layout_size + (pointer_bytes ? pointer_bytes - 1 : 0);
      // Metadata gives null for an opcode the VM doesn't run, and then there is nothing to
      // compare.
      if (const auto* vm = volm::opcode::Metadata(op)) {
        EXPECT_EQ(layout_pattern(info), vm->asmexpr);
        EXPECT_EQ(static_cast<std::size_t>(vm->args), bytes);
      }
    }
    // A negated kind emits NOT besides the opcode in its row, so NOT is counted here too.
    if (info.encoding == InstructionEncoding::Negated) {
      produced.insert(OpCode::NOT);
      EXPECT_EQ(volm::opcode::AsmExpression(OpCode::NOT), "$$");
    }
  }
  std::set<OpCode> unproduced;
  // The counter is an int because a std::uint8_t could never reach 256 and the loop would not end.
  for (int b = 0; b < 256; ++b) {
    auto op = opcode_from_byte(static_cast<std::uint8_t>(b));
    if (op && !produced.contains(*op)) unproduced.insert(*op);
  }
  // The set must match exactly: a kind added for one of these opcodes, or the last kind removed
  // for another, fails here until the list is updated.
  EXPECT_EQ(unproduced, (std::set<OpCode>{OpCode::CLEAR, OpCode::SAME, OpCode::SWAP, OpCode::POPEND,
                                          OpCode::RECEIVER, static_cast<OpCode>(0x90),
                                          static_cast<OpCode>(0x91)}));
}

TEST(InstructionTable, KindsInDeclaredOrder) {
  std::string names;
  for (const InstructionInfo& info : kInstructionTable) names += std::string(info.name) + " ";
  EXPECT_EQ(names,
            "Term Dest Jump Jumpi Obtain Yield Cargs CallB CallR CallM Const LoadPtr Isnull Zero Copy Serial "
            "Deserial Make Pmake Vmake Bmake Build Throw Revert Emit Join Lt Lte Gt Gte Eq Neq Bool Str Addr Len "
            "Sizeof Getfld Setfld Getidx Setidx Grow Slice Append Haskey Merge And Or Not Incr Decr Add Sub Mul "
            "Div Mod Bxor Band Bor Bnot Logic Sender Env Ixn Load Store Fuel Typeof ");
  // Row i must hold the kind whose enum value is i, so a new kind has to go in the same place in
  // the enum, the table and the string above.
  for (std::size_t i = 0; i < kInstructionTable.size(); ++i) {
    EXPECT_EQ(static_cast<std::size_t>(kInstructionTable[i].kind), i);
  }
}

// Reads are always the register operands without the written one; 20 kinds
// write nothing (Deserial decodes into the value its target holds).
TEST(InstructionOperands, EveryKindReadsWhatItUsesButItsTarget) {
  const std::set<K> no_target = {K::Term,  K::Dest,   K::Jump,   K::Jumpi,  K::Yield, K::CallB,    K::CallR,
                                 K::CallM, K::Zero,   K::Throw,  K::Revert, K::Emit,  K::Deserial, K::Setfld,
                                 K::Setidx, K::Grow,  K::Append, K::Incr,   K::Decr,  K::Store};
  for (const InstructionInfo& info : kInstructionTable) {
    SCOPED_TRACE(info.name);
    // sample numbers the register operands 1, 2, 3 in operand order, so the registers used must
    // come out as exactly that sequence.
    CodegenInstruction instruction = sample(info.kind, 1);
    U used = used_registers(instruction, r_numbers());
    for (std::size_t i = 0; i < used.size(); ++i) EXPECT_EQ(used[i], i + 1);
    const bool writes = !no_target.contains(info.kind);
    EXPECT_EQ(info.writes(), writes);
    EXPECT_EQ(target_register(instruction, r_numbers()), writes ? std::optional<std::uint64_t>(1) : std::nullopt);
    // A written register is the first register operand, so dropping the first entry leaves what
    // the instruction reads.
    if (writes) used.erase(used.begin());
    EXPECT_EQ(read_registers(instruction, r_numbers()), used);
  }
}

TEST(InstructionOperands, RegisterSets) {
  const RegisterNumbers& numbers = r_numbers();
  {
    auto add = I(K::Add, {R(5), R(5), R(5)});
    // One entry per operand, not a set: register 5 appears three times here and twice among the
    // reads.
    EXPECT_EQ(used_registers(add, numbers), (U{5, 5, 5}));
    EXPECT_EQ(read_registers(add, numbers), (U{5, 5}));
    // Writing another register keeps the type kind and the read operands.
    set_target_register(add, RegisterId(kFirstR + 7));
    // Only the target, operand 0, becomes 7; the two reads stay 5 although they named the same
    // register before.
    EXPECT_EQ(used_registers(add, numbers), (U{7, 5, 5}));
    EXPECT_EQ(add, I(K::Add, {R(7), R(5), R(5)}));
  }
  // The slot byte is never a register, whatever its value.
  for (K kind : {K::Setfld, K::CallM}) {
    auto instruction = I(kind, {R(1), Slot{3}, R(2)});
    // The slot value 3 is also a valid register number, so treating the slot as a register would
    // give {1, 3, 2}.
    EXPECT_EQ(used_registers(instruction, numbers), (U{1, 2}));
    EXPECT_EQ(read_registers(instruction, numbers), (U{1, 2}));
    EXPECT_EQ(instruction.slot(), Slot{3});
  }
  {
    auto slice = I(K::Slice, {R(1), R(2), R(3), R(4)});
    EXPECT_EQ(used_registers(slice, numbers), (U{1, 2, 3, 4}));
    EXPECT_EQ(read_registers(slice, numbers), (U{2, 3, 4}));
  }
  // These kinds name their only register as a read and have no target, so set_target_register must
  // leave them as they are.
  for (K kind : {K::Zero, K::Incr, K::Decr}) {
    auto instruction = I(kind, {R(4)});
    EXPECT_EQ(target_register(instruction, numbers), std::nullopt);
    set_target_register(instruction, RegisterId(kFirstR + 9));
    EXPECT_EQ(instruction, I(kind, {R(4)}));
    EXPECT_EQ(read_registers(instruction, numbers), (U{4}));
  }
  {
    auto callr = I(K::CallR, {R(1), R(2), R(3)});
    EXPECT_EQ(target_register(callr, numbers), std::nullopt);
    EXPECT_EQ(read_registers(callr, numbers), (U{1, 2, 3}));
  }
  {
    auto bmake = I(K::Bmake, {R(1), R(2), R(3)});
    EXPECT_EQ(used_registers(bmake, numbers), (U{1, 2, 3}));
    EXPECT_EQ(read_registers(bmake, numbers), (U{2, 3}));
    // In operand_kinds, 0 stands for a register byte and 1 for any other byte.
    EXPECT_EQ(operand_kinds(bmake), (std::vector<std::uint8_t>{0, 0, 0}));
  }
}

TEST(InstructionOperands, UnnumberedRegistersAreSkipped) {
  const RegisterNumbers& numbers = r_numbers();
  auto add = I(K::Add, {Unnumbered(1), R(5), Unnumbered(3)});
  EXPECT_EQ(used_registers(add, numbers), (U{5}));
  // The target is operand 0 or nothing: when that register has no number, the numbered read 5 must
  // not take its place.
  EXPECT_EQ(target_register(add, numbers), std::nullopt);
  auto none = I(K::Add, {Unnumbered(1), Unnumbered(2), Unnumbered(3)});
  EXPECT_EQ(used_registers(none, numbers), U{});
  EXPECT_EQ(read_registers(none, numbers), U{});
  // A target without a number can be given a register that has one.
  set_target_register(none, RegisterId(kFirstR + 4));
  // Id 1004 has number 4 in r_numbers(), so the target can now be found.
  EXPECT_EQ(target_register(none, numbers), 4u);
  EXPECT_EQ(none.reg(0).type_kind(), TypeKind::U64);
}

TEST(InstructionOperands, OperandKinds) {
  using B = std::vector<std::uint8_t>;
  struct Case {
    CodegenInstruction instruction;
    B kinds;
  };
  // An address takes as many bytes as its value needs, at least one: 255 takes one, 256 two and
  // the largest eight. A label or routine symbol counts as one byte whatever its number, even
  // 70000. The position of an Obtain stays one byte at 300. Pmake has a byte beyond its one
  // operand, and Dest encodes to nothing.
  const Case cases[] = {
      {I(K::LoadPtr, {R(1), Symbol::address(255)}), {0, 1}},
      {I(K::LoadPtr, {R(1), Symbol::address(256)}), {0, 1, 1}},
      {I(K::LoadPtr, {R(1), Symbol::address(0)}), {0, 1}},
      {I(K::LoadPtr, {R(1), Symbol::address(~0ull)}), {0, 1, 1, 1, 1, 1, 1, 1, 1}},
      {I(K::LoadPtr, {R(1), Symbol::label(LabelId(3))}), {0, 1}},
      {I(K::LoadPtr, {R(1), Symbol::routine(FunctionId(70000))}), {0, 1}},
      {I(K::Obtain, {R(1), Symbol::address(300)}), {0, 1}},
      {I(K::Getfld, {R(1), R(2), Slot{3}}), {0, 0, 1}},
      {I(K::Setfld, {R(1), Slot{3}, R(2)}), {0, 1, 0}},
      {I(K::Pmake, {R(1)}), {0, 1}},
      {I(K::Load, {R(1), StorageSlot{2}}), {0, 1}},
      {I(K::Term), {}},
      {I(K::Dest, {LabelOperand(LabelId(3))}), {}},
      {I(K::Lte, {R(1), R(2), R(3)}), {0, 0, 0}},
      {I(K::Slice, {R(1), R(2), R(3), R(4)}), {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(operand_kinds(c.instruction), c.kinds) << debug_instruction(c.instruction);
  }
}

TEST(InstructionOperands, LoadPtrReadBackExpectsItsValueBytes) {
  auto load = I(K::LoadPtr, {R(0), Symbol::address(0)});
  // Address 0 alone would count as one byte; the expected width makes it three until a symbol is
  // set.
  load.expect_pointer_bytes(3);
  EXPECT_EQ(operand_kinds(load), (std::vector<std::uint8_t>{0, 1, 1, 1}));
  load.set_symbol(Symbol::address(0x1f));
  // set_symbol drops the expected width, so 0x1f counts by its own size again, one byte.
  EXPECT_EQ(operand_kinds(load), (std::vector<std::uint8_t>{0, 1}));
  EXPECT_EQ(load.symbol(), Symbol::address(0x1f));
}

TEST(InstructionOperands, VmWidth) {
  for (const InstructionInfo& info : kInstructionTable) {
    // These three comparisons take two VM instructions each, which matters wherever positions are
    // counted in VM instructions.
    const bool composite = info.kind == K::Lte || info.kind == K::Gte || info.kind == K::Neq;
    EXPECT_EQ(vm_width(info.kind), composite ? 2u : 1u) << info.name;
  }
  EXPECT_EQ(vm_width(I(K::Gte, {R(1), R(2), R(3)})), 2u);
}

TEST(Instruction, DebugText) {
  const RegisterOperand incr(RegisterId(2), TypeKind::U64);
  // R(1) prints as 1001 because debug text shows the register's id, not its VM number.
  const std::string reg = "RegisterOperand { id: RegisterId(1001), ty: U64 }";
  struct Case {
    CodegenInstruction instruction;
    std::string text;
  };
  const Case cases[] = {
      {I(K::Term), "Term"},
      {I(K::Incr, {incr}),
       "Incr(RegisterOperand { id: RegisterId(2), ty: U64 })"},
      {I(K::Pmake, {RegisterOperand(RegisterId(4), TypeKind::Map)}), "Pmake(RegisterOperand { id: RegisterId(4), ty: Map })"},
      {I(K::Dest, {LabelOperand(LabelId(3))}), "Dest(Some(LabelId(3)))"},
      {I(K::Dest, {LabelOperand()}), "Dest(None)"},
      {I(K::LoadPtr, {R(1), Symbol::label(LabelId(3))}), "LoadPtr(" + reg + ", Label(3))"},
      {I(K::CallM, {R(1), Slot{17}, R(1)}), "CallM(" + reg + ", Slot(17), " + reg + ")"},
      {I(K::Store, {R(1), StorageSlot{2}}),
       "Store(" + reg + ", StorageSlot { id: 2 })"},
  };
  for (const Case& c : cases) EXPECT_EQ(debug_instruction(c.instruction), c.text);

  // A symbol prints its kind and the bare number, "Label(3)", whereas a label operand prints the
  // id type too, "Some(LabelId(3))".
  const std::pair<Symbol, std::string> symbols[] = {
      {Symbol::variable(VariableId(1)), "Variable(1)"}, {Symbol::label(LabelId(3)), "Label(3)"},
      {Symbol::constant(4), "Constant(4)"},             {Symbol::type_def(TypedefId(5)), "TypeDef(5)"},
      {Symbol::address(255), "Address(255)"},           {Symbol::routine(FunctionId(6)), "Routine(6)"},
      {Symbol::class_of(ClassId(7)), "Class(7)"},
  };
  for (const auto& [symbol, text] : symbols) EXPECT_EQ(symbol_debug_text(symbol), text);
}

TEST(Instruction, CopiesShareNothing) {
  const CodegenType map = CodegenType::map(T(TypeKind::U64), T(TypeKind::String));
  // R passes on only the kind of the type, so the operand holds TypeKind::Map without the key and
  // value types.
  const auto original = I(K::Load, {R(1, map), StorageSlot{2}});
  auto copy = original;
  EXPECT_EQ(copy, original);
  // The copy is changed in its register id, type kind and storage slot, so sharing any of these
  // would show in the original. Setting a target needs no number for the register; id 9 has none.
  set_target_register(copy, RegisterId(9));
  copy.reg(0).set_type_kind(TypeKind::Bool);
  copy.storage_slot().id = 3;
  EXPECT_NE(copy, original);
  EXPECT_EQ(original.reg(0).id(), RegisterId(kFirstR + 1));
  EXPECT_EQ(original.reg(0).type_kind(), TypeKind::Map);
  EXPECT_EQ(original.storage_slot(), (StorageSlot{2}));
}

TEST(Instruction, RegisterAddress) {
  EXPECT_EQ(register_address(Symbol::address(7)), 7u);
  // Only an Address symbol holds a register address; asking for that of a label aborts.
  EXPECT_DEATH(register_address(Symbol::label(LabelId(3))), "can't get address for pointer Label\\(3\\)");
}

TEST(Instruction, OperandsHoldWhatTheirBytesAllow) {
  // A decoded LDPTR8 pointer keeps all 64 bits.
  const Symbol wide = Symbol::address(0x0123456789abcdefull);
  EXPECT_EQ(wide.value(), 0x0123456789abcdefull);
  // The two values agree in their low 32 bits, so a pointer cut to 32 bits would make them equal.
  EXPECT_NE(wide, Symbol::address(0x89abcdefull));
  EXPECT_EQ(LabelOperand(LabelId(0xfffffffe)).label(), LabelId(0xfffffffe));
  EXPECT_EQ(RegisterOperand(RegisterId(0xfffffffe)).id(), RegisterId(0xfffffffe));
  // Ids are four bytes wide: one past them is a compiler bug.
  EXPECT_DEATH(RegisterOperand(RegisterId(0x100000000)), "register id 4294967296 out of range for an operand");
  // Labels stop one short of the four-byte maximum: 0xfffffffe is accepted above, 0xffffffff is
  // refused.
  EXPECT_DEATH(LabelOperand(LabelId(0xffffffff)), "label id 4294967295 out of range for an operand");
}

TEST(Instruction, OperandsThatDoNotFitTheKindAbort) {
  // The constructor itself checks the operand count and each operand's type, so an instruction
  // that exists fits its table row. Operands count from 0 in the messages.
  EXPECT_DEATH(I(K::Add, {R(1), R(2)}), "Add instruction takes 3 operands, given 2");
  EXPECT_DEATH(I(K::Obtain, {R(1), Slot{0}}), "Obtain instruction: operand 1 has the wrong type");
  EXPECT_DEATH(I(K::Add, {R(1), R(2), R(3)}).symbol(), "Add instruction has no pointer");
  EXPECT_DEATH(I(K::Term).reg(0), "Term instruction: operand 0 is no register");
  EXPECT_DEATH(I(K::Getfld, {R(1), R(2), Slot{0}}).reg(2), "Getfld instruction: operand 2 is no register");
  // Obtain does hold a symbol, but as a position, so it has no pointer width to expect.
  EXPECT_DEATH(I(K::Obtain, {R(1), Symbol::address(0)}).expect_pointer_bytes(1),
               "Obtain instruction has no pointer value");
}

}  // namespace
}  // namespace codegen
