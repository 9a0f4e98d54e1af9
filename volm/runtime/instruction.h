#pragma once
// Instructions: an opcode byte and exactly the operand bytes that the opcode
// table gives it. An Instruction can only be made valid (a defined opcode and
// its full operand count), so the interpreter loop reads operands by position
// without checks; instructions decoded from stored logic files are checked
// here, once, when their routine is decoded.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "support/error.h"
#include "volm/opcode/opcode.h"

namespace zuna {
class Dezunarizer;
class Zunarizer;
}  // namespace zuna

namespace volm::runtime {

// The most operand bytes any opcode has (LDPTR8).
inline constexpr std::size_t kMaxOperands = 9;

class Instruction {
 public:
  // TERM.
  Instruction() = default;

  // Fails with "invalid opcode '0x2b' [line 0]" for a byte without a defined
  // opcode, "insufficient operands for '0x2' [line 0]" or "excess operands
  // for '0x2' [line 0]" when the count differs from the table's. `line`
  // only names the instruction in the message.
  static support::Result<Instruction> New(opcode::OpCode op, std::span<const std::uint8_t> args,
                                          std::uint64_t line = 0);

  opcode::OpCode Op() const { return op_; }
  std::span<const std::uint8_t> Args() const { return {args_.data(), argc_}; }

  // "ADD 0x3 0x1 0x2": the mnemonic, then each operand byte in %#x form.
  std::string String() const;

  friend bool operator==(const Instruction& a, const Instruction& b) {
    return a.op_ == b.op_ && a.argc_ == b.argc_ && a.args_ == b.args_;
  }

 private:
  opcode::OpCode op_ = opcode::OpCode::TERM;
  std::uint8_t argc_ = 0;
  std::array<std::uint8_t, kMaxOperands> args_{};
};

static_assert(sizeof(Instruction) <= 12);

// A routine's or method's code; an instruction's index is its line.
class Instructions {
 public:
  Instructions() = default;
  explicit Instructions(std::vector<Instruction> list);

  std::size_t Len() const { return list_.size(); }
  // One past the highest register number that an operand names: the size
  // of the register file that running the list needs.
  std::size_t Registers() const { return registers_; }
  const Instruction& operator[](std::size_t line) const { return list_[line]; }
  const Instruction* data() const { return list_.data(); }
  auto begin() const { return list_.begin(); }
  auto end() const { return list_.end(); }

  // A pack of instruction records, each a pack of the opcode (posint) and
  // the operand bytes (a word, or null when there are none).
  support::Status Zunarize(zuna::Zunarizer& z) const;
  // Reads that form back; null reads as no instructions and a null record
  // as TERM. Every record is checked as Instruction::New checks it.
  support::Status Dezunarize(zuna::Dezunarizer& d);

  friend bool operator==(const Instructions& a, const Instructions& b) { return a.list_ == b.list_; }

 private:
  std::vector<Instruction> list_;
  std::size_t registers_ = 0;
};

}  // namespace volm::runtime
