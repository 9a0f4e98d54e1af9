#pragma once
// Instruction lists decoded for running. When a routine's code is decoded,
// each instruction becomes an Op: the kind the interpreter dispatches on,
// its operand bytes by position, its base fuel and LDPTR's pointer already
// read. The list ends with an Op of kind Halt, so running off the end of the
// code stops the way TERM does.
//
// A handler takes the scope and its Op and answers the Op to run next: the
// following one, a jump's DEST, or one of the loop's own (Halt when the run
// is over, Raised when the handler raised and parked the exception in the
// scope). It never answers an exception or a charge itself.
//
// Fuel by block. The instructions whose charging is Ahead or Last (the
// opcode list) form blocks: straight runs that start at line 0, at a DEST
// and after an instruction charged After, and end before a DEST or an
// After instruction and after a Last one. Jumps land only on a DEST, so a
// block runs from its head to its end unless something raises in it. The
// head holds the block's whole base fuel, which the loop charges once on
// entry when the tank holds it; when it does not, the block runs charging
// each instruction after it ran, exactly as an instruction on its own is
// charged. A raise inside a prepaid block gives back the base fuel of the
// instructions from the raising one to the block's end before the raise is
// charged. After instructions are charged on their own once they ran, with
// what their handler adds; they call other code or read the fuel left, which
// then sees the fuel that the instructions before them left.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "volm/opcode/opcode.h"
#include "volm/runtime/instruction.h"

namespace volm::runtime {

// What the interpreter dispatches on: one kind per opcode of the opcode list
// that runs, then the loop's own.
enum class Kind : std::uint8_t {
#define VOLM_KIND(name, ...) name,
#define VOLM_NO_KIND(...)
  VOLM_OPCODES(VOLM_KIND, VOLM_KIND, VOLM_NO_KIND)
#undef VOLM_KIND
#undef VOLM_NO_KIND
  // The run is over: after TERM and past the last line.
  Halt,
  // The handler raised; the exception and its charge wait in the scope.
  Raised,
  // A jump of an instruction run on its own, outside a decoded list; the
  // target line waits in the scope.
  Jumped,
  // A call for the loop to make as a level of its run; the callee and its
  // inputs wait in the scope (Callscope::Call).
  Called,
  // LT, GT or EQ fused with the JUMPI on its result that follows: in place
  // of the comparison, which it keeps in d (its kind), a, b and c; the
  // JUMPI stays on the next line. When both run in place and the fuel pays
  // for both, they are done at once; otherwise the two run as they are.
  Branch,
};
inline constexpr std::size_t kKinds = static_cast<std::size_t>(Kind::Branch) + 1;

// The kind of a defined opcode; Halt for a byte without a handler.
constexpr Kind KindOf(opcode::OpCode op) {
  switch (op) {
#define VOLM_KIND_CASE(name, ...) \
  case opcode::OpCode::name: return Kind::name;
#define VOLM_NO_KIND(...)
    VOLM_OPCODES(VOLM_KIND_CASE, VOLM_KIND_CASE, VOLM_NO_KIND)
#undef VOLM_KIND_CASE
#undef VOLM_NO_KIND
    default: return Kind::Halt;
  }
}

struct Op {
  // Flags: where the op stands in its block.
  static constexpr std::uint8_t kHead = 1;   // starts a block
  static constexpr std::uint8_t kEnter = 2;  // starts one, though its opcode does not: entered by falling in
  static constexpr std::uint8_t kAfter = 4;  // charged on its own once it ran
  static constexpr std::uint8_t kLast = 8;   // ends its block

  Kind kind = Kind::Halt;
  // The operand bytes by position ($ registers, & immediates); LDPTR keeps
  // its destination in a and its pointer in imm.
  std::uint8_t a = 0, b = 0, c = 0, d = 0;
  std::uint8_t flags = 0;
  // The base fuel of the opcode's row.
  std::uint64_t fuel = 0;
  // At a block's head: the base fuel of the whole block.
  std::uint64_t block = 0;
  // LDPTR's pointer; for the ops that may call a special method of bool,
  // u64 or i64 in place, the methods' costs (InlineCosts), and for Branch
  // the JUMPI's __bool__ cost of bool in the top 16 bits (a pair is fused
  // only when bool has one).
  std::uint64_t imm = 0;

  bool Is(std::uint8_t flag) const { return (flags & flag) != 0; }

  // The Op of an opcode with these operand bytes: those past the fourth are
  // not kept (no opcode but LDPTR has more), missing ones read 0.
  static Op Of(opcode::OpCode code, std::span<const std::uint8_t> args);
};

// Two charges together, saturated at 64 bits (which no tank can pay).
constexpr std::uint64_t AddFuel(std::uint64_t a, std::uint64_t b) { return b > UINT64_MAX - a ? UINT64_MAX : a + b; }

// The loop's own answers, shared by every run.
extern const Op kRaised;
extern const Op kJumped;
extern const Op kHalted;
extern const Op kCall;

class Program {
 public:
  explicit Program(std::vector<Instruction> list);
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  const std::vector<Instruction>& List() const { return list_; }
  std::size_t Len() const { return len_; }
  // Len() + 1 ops: one per line, then Halt.
  const Op* Ops() const { return ops_.data(); }
  // One past the highest register number that an operand names: the size
  // of the register file that running the code needs.
  std::size_t Registers() const { return registers_; }

  // The line of an op of this program.
  std::uint64_t LineOf(const Op* op) const { return static_cast<std::uint64_t>(op - ops_.data()); }
  // The base fuel of the block op from op to the block's end: what a raise
  // at op gives back when the block was prepaid.
  static std::uint64_t Unrun(const Op* op);

 private:
  std::vector<Instruction> list_;
  std::vector<Op> ops_;
  std::size_t len_ = 0;
  std::size_t registers_ = 0;
};

}  // namespace volm::runtime
