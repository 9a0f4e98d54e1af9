#pragma once
// Instructions: an opcode byte and exactly the operand bytes that the opcode
// table gives it. An Instruction can only be made valid (a defined opcode and
// its full operand count), so the interpreter loop reads operands by position
// without checks; instructions decoded from stored logic files are checked
// here, once, when their routine is decoded.
#include <array>
#include <cstdint>
#include <memory>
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

class Program;

// A routine's or method's code; an instruction's index is its line. The list
// is decoded for running when it is made (Program); copies share that form.
class Instructions {
 public:
  Instructions();
  explicit Instructions(std::vector<Instruction> list);

  std::size_t Len() const;
  const Instruction& operator[](std::size_t line) const;
  const Instruction* data() const;
  std::vector<Instruction>::const_iterator begin() const;
  std::vector<Instruction>::const_iterator end() const;
  // The list decoded for running.
  const Program& Decoded() const { return *program_; }
  // One past the highest register number that an operand names: the size
  // of the register file that running the list needs.
  std::size_t Registers() const;

  // A pack of instruction records, each a pack of the opcode (posint) and
  // the operand bytes (a word, or null when there are none).
  support::Status Zunarize(zuna::Zunarizer& z) const;
  // Reads that form back; null reads as no instructions and a null record
  // as TERM. Every record is checked as Instruction::New checks it.
  support::Status Dezunarize(zuna::Dezunarizer& d);

  friend bool operator==(const Instructions& a, const Instructions& b);

 private:
  std::shared_ptr<const Program> program_;
};

}  // namespace volm::runtime
