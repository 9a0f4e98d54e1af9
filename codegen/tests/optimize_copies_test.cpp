// Copy coalescing and dead code removal.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include <fmt/format.h>

#include "codegen/optimize.h"
#include "codegen/tests/instruction_list_fixture.h"

namespace codegen {
namespace {

using namespace codegen::testing;

struct Case {
  std::string_view code;
  std::string_view expected;  // empty: unchanged
};

std::string coalesced(std::string_view source) {
  const Code c = code(source);
  return text(coalesce_copies(c.list, c.numbers), c.numbers);
}
std::string without_dead_code(std::string_view source) {
  const Code c = code(source);
  return text(remove_dead_code(c.list, c.numbers), c.numbers);
}

TEST(CoalesceCopies, TheProducerWritesTheCopysDestination) {
  const Case cases[] = {
      {"Obtain $0 &0; Obtain $1 &1; Add $2 $0 $1; Copy $3 $2; Yield $3 &0",
       "Obtain $0 &0; Obtain $1 &1; Add $3 $0 $1; Copy $3 $3; Yield $3 &0"},
      // A producer that reads the destination itself is fine.
      {"Obtain $0 &0; Obtain $1 &1; Add $2 $1 $0; Copy $1 $2; Yield $1 &0",
       "Obtain $0 &0; Obtain $1 &1; Add $1 $1 $0; Copy $1 $1; Yield $1 &0"},
      // Instructions between that name neither register are passed.
      {"Obtain $0 &0; Not $2 $0; Obtain $4 &1; Yield $4 &1; Copy $3 $2; Yield $3 &0",
       "Obtain $0 &0; Not $3 $0; Obtain $4 &1; Yield $4 &1; Copy $3 $3; Yield $3 &0"},
  };
  for (const Case& c : cases) EXPECT_EQ(coalesced(c.code), c.expected) << c.code;
}

TEST(CoalesceCopies, LeavesValuesWithOtherReadersOrInTheWayAlone) {
  const std::string_view unchanged[] = {
      "Obtain $0 &0; Obtain $1 &1; Add $2 $0 $1; Dest; Copy $3 $2; Yield $3 &0",
      "Obtain $0 &0; Obtain $1 &1; Add $2 $0 $1; Yield $2 &1; Copy $3 $2",
      "Obtain $0 &0; Obtain $1 &1; Add $2 $0 $1; Copy $3 $2; Copy $4 $2; Yield $4 &0; Yield $3 &1",
      // A Yield between reads the destination's old value.
      "Obtain $0 &0; Obtain $1 &1; Mul $2 $0 $1; Yield $0 &0; Copy $0 $2; Yield $0 &1",
      // An Obtain between writes the destination.
      "Obtain $0 &0; Add $1 $0 $0; Obtain $2 &1; Copy $2 $1; Yield $2 &0",
      "Copy $1 $0; Yield $1 &0",
      "Obtain $0 &0; Copy $0 $0; Yield $0 &0",
      // A Copy nobody reads meets the earlier write of its destination.
      "Obtain $0 &0; Obtain $1 &1; Copy $1 $0",
      // A value carried on by an Incr has no write of its own.
      "Obtain $0 &0; Incr $0; Copy $1 $0; Yield $1 &0",
      // A kept Copy is its source's only reader and still stays.
      "Obtain $0 &0; Obtain $1 &1; Getidx $2 $0 $1; Copy! $3 $2; Yield $3 &0",
  };
  for (std::string_view code : unchanged) EXPECT_EQ(coalesced(code), code);
}

TEST(CoalesceCopies, AKeptCopyRetargetedStaysKept) {
  // The value a kept Copy made, passed on by a plain one, is made where it
  // goes: still a copy of its own.
  EXPECT_EQ(coalesced("Obtain $0 &0; Copy! $1 $0; Copy $2 $1; Yield $2 &0"),
            "Obtain $0 &0; Copy! $2 $0; Copy $2 $2; Yield $2 &0");
}

TEST(RemoveDeadCode, DropsSelfCopiesAndUnreadWrites) {
  const Case cases[] = {
      {"Obtain $0 &0; Obtain $1 &1; Add $2 $0 $1; Typeof $3 $0; Copy $2 $2; Yield $2 &0",
       "Obtain $0 &0; Obtain $1 &1; Add $2 $0 $1; Yield $2 &0"},
      // Each drop can leave another value unread.
      {"Obtain $0 &0; Copy $1 $0; Isnull $2 $1; Yield $0 &0", "Obtain $0 &0; Yield $0 &0"},
      {"Obtain $0 &0; Obtain $1 &1; LoadPtr $2 Constant(0); Const $3 $2; Copy $4 $3; Yield $0 &0",
       "Obtain $0 &0; Yield $0 &0"},
      // Of two writes with no read between, the first goes.
      {"Obtain $0 &0; Obtain $0 &1; Yield $0 &0", "Obtain $0 &1; Yield $0 &0"},
      {"Copy $0 $0; Copy v2 v2; Copy $1 $1", ""},
      {"", ""},
      // Writing kinds stay while read, the others always.
      {"Obtain $0 &0; Obtain $1 &1; Add $0 $0 $1", "Obtain $0 &0; Obtain $1 &1; Add $0 $0 $1"},
      {"Cargs $0; LoadPtr $1 Address(7); CallR $2 $1 $0; Store $2 &0; Emit $2; Incr $2; Setfld $2 &1 $2",
       "Cargs $0; LoadPtr $1 Address(7); CallR $2 $1 $0; Store $2 &0; Emit $2; Incr $2; Setfld $2 &1 $2"},
      // Deserial decodes into the type of the value its target holds.
      {"Pmake $0; Obtain $1 &0; Deserial $0 $1; Yield $0 &0", "Pmake $0; Obtain $1 &0; Deserial $0 $1; Yield $0 &0"},
      // A kept self-copy still makes the register's value its own; a kept
      // Copy nothing reads goes like any unread write.
      {"Obtain $0 &0; Copy! $0 $0; Yield $0 &0", "Obtain $0 &0; Copy! $0 $0; Yield $0 &0"},
      {"Obtain $0 &0; Copy! $1 $0; Yield $0 &0", "Obtain $0 &0; Yield $0 &0"},
  };
  for (const Case& c : cases) EXPECT_EQ(without_dead_code(c.code), c.expected) << c.code;
}

// A write that may raise decides whether the call fails: it stays unread,
// and so does what it reads.
TEST(RemoveDeadCode, KeepsAnUnreadWriteThatCanFail) {
  const Case cases[] = {
      {"Obtain $0 &0; Obtain $1 &1; Div $2 $0 $1; Yield $0 &0", ""},
      {"Obtain $0 &0; Obtain $1 &1; Sub $2 $0 $1; Copy $3 $2; Yield $0 &0; Yield $1 &1",
       "Obtain $0 &0; Obtain $1 &1; Sub $2 $0 $1; Yield $0 &0; Yield $1 &1"},
      // Its operands stay for it, a chain of them too.
      {"Obtain $0 &0; Add $1 $0 $0; Mul $2 $1 $1; Yield $0 &0", ""},
      {"Obtain $0 &0; Copy $1 $0; Getidx $2 $1 $0", ""},
      {"Obtain $0 &0; Obtain $1 &1; Lte $2 $0 $1; Neq $3 $0 $1; Str $4 $0; Join $5 $4 $4", ""},
      // Of two writes with no read between, a first that may raise stays.
      {"Obtain $0 &0; Obtain $1 &1; Mod $2 $0 $1; Copy $2 $0; Yield $2 &0", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(without_dead_code(c.code), c.expected.empty() ? c.code : c.expected) << c.code;
  }
}

// Whether an unread write stays is the opcode table's say, kind by kind.
TEST(RemoveDeadCode, KeepsExactlyTheKindsWhoseOpcodeCanFail) {
  for (const InstructionInfo& info : kInstructionTable) {
    if (!info.writes()) continue;
    // The kind writes $9 from values read again after it; its other
    // operands are any that fit.
    std::string written = fmt::format("{} $9", info.name);
    std::uint64_t read = 0;
    for (const OperandRole role : info.operands().subspan(1)) {
      switch (role) {
        case OperandRole::Read: written += fmt::format(" ${}", read++); break;
        case OperandRole::Pointer: written += " Constant(0)"; break;
        default: written += " &1"; break;
      }
    }
    const std::string source =
        fmt::format("Obtain $0 &0; Obtain $1 &1; Obtain $2 &2; {}; Yield $0 &0; Yield $1 &1; Yield $2 &2", written);
    const std::string kept = without_dead_code(source);
    EXPECT_EQ(kept == source, volm::opcode::CanFail(info.opcode)) << source << " -> " << kept;
  }
}

TEST(RemoveDeadCode, MovesTheAddressesJumpsLoad) {
  const Case cases[] = {
      {"Obtain $0 &0; Copy $1 $1; LoadPtr $2 Address(5); Jumpi $2 $0; Yield $0 &0; Dest; Yield $0 &1",
       "Obtain $0 &0; LoadPtr $2 Address(4); Jumpi $2 $0; Yield $0 &0; Dest; Yield $0 &1"},
      // Lte takes two addresses; an unread write stays where labels are.
      {"Obtain $0 &0; Copy $1 $1; Lte $2 $0 $0; LoadPtr $3 Address(6); Jumpi $3 $2; Dest; Yield $0 &0",
       "Obtain $0 &0; Lte $2 $0 $0; LoadPtr $3 Address(5); Jumpi $3 $2; Dest; Yield $0 &0"},
      // Each label moves by the self-copies before it; a backward jump too.
      {"Copy $0 $0; Dest; Copy $1 $1; Dest; LoadPtr $2 Address(3); Jump $2; LoadPtr $3 Address(1); Jumpi $3 $2",
       "Dest; Dest; LoadPtr $2 Address(1); Jump $2; LoadPtr $3 Address(0); Jumpi $3 $2"},
      // Self-copies after every label move nothing.
      {"LoadPtr $0 Address(2); Jump $0; Dest; Copy $1 $1; Yield $1 &0",
       "LoadPtr $0 Address(2); Jump $0; Dest; Yield $1 &0"},
      // Only the LoadPtr of the jump's register with a label's address moves.
      {"Copy $5 $5; LoadPtr $0 Address(5); LoadPtr $1 Address(5); LoadPtr $0 Address(1); Jump $0; Dest",
       "LoadPtr $0 Address(4); LoadPtr $1 Address(5); LoadPtr $0 Address(1); Jump $0; Dest"},
      // A kept self-copy stays in place and moves no label.
      {"Copy! $1 $1; Copy $2 $2; Dest; LoadPtr $0 Address(2); Jump $0",
       "Copy! $1 $1; Dest; LoadPtr $0 Address(1); Jump $0"},
      // Self-copies side by side and at the end leave the kept ones in order.
      {"Obtain $0 &0; Copy $1 $1; Copy $2 $2; Dest; Yield $0 &0; Yield $0 &1; Copy $3 $3; Copy $4 $4",
       "Obtain $0 &0; Dest; Yield $0 &0; Yield $0 &1"},
  };
  for (const Case& c : cases) EXPECT_EQ(without_dead_code(c.code), c.expected) << c.code;
}

TEST(RemoveDeadCode, DroppingSelfCopiesNotesLabelAddressesAndJumps) {
  // The negated comparisons take two addresses each.
  Code c = code(
      "Lte $0 $0 $0; Copy $1 $1; Gte $0 $0 $0; Neq $0 $0 $0; Gt $0 $0 $0; Dest; Copy $2 $2; Dest; "
      "LoadPtr $3 Address(10); Jump $3");
  const LabelMoves moves = drop_self_copies(c.list, c.numbers);
  EXPECT_EQ(text(c), "Lte $0 $0 $0; Gte $0 $0 $0; Neq $0 $0 $0; Gt $0 $0 $0; Dest; Dest; LoadPtr $3 Address(10); Jump $3");
  EXPECT_EQ(moves.before, (std::vector<std::uint64_t>{8, 10}));
  EXPECT_EQ(moves.after, (std::vector<std::uint64_t>{7, 8}));
  EXPECT_EQ(moves.jumps, (std::vector<std::uint64_t>{7}));
}

}  // namespace
}  // namespace codegen
