#pragma once
// The state of one run of an instruction list and the operations that the
// handlers share: reading and writing registers, raising with the call trace,
// reading pointer and symmetric operands, and calling the special methods of
// a value's type.
//
// Writing a handler
//   A handler is a function of InstructionFunc's form, named op followed by
//   the mnemonic. It reads its operands by position (the loop guarantees
//   their count), works on scope.memory through read()/write(), and answers
//   a continuity: continueOk(charge) to go on, continueJump, continueTerm, or
//   an exception. An exception it raises itself goes through scope.raise(),
//   which attaches the current trace; one it receives from a call or a value
//   operation is passed on unchanged with continueException(charge, e).
//
//     Continuity opINCR(Callscope& scope, std::span<const std::uint8_t> args) {
//       const Register& v = scope.read(args[0]);
//       ...
//       scope.write(args[0], result);
//       return continueOk(10);
//     }
//
//   It is registered by a case in HandlerOf (handlers.cpp), from which
//   NewInstructionSet fills the table for each opcode of the opcode table.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "support/hostvalue.h"
#include "volm/opcode/opcode.h"
#include "volm/runtime/continuity.h"
#include "volm/runtime/engine.h"
#include "volm/values/registerset.h"

namespace volm::runtime {

// Two registers of one type; the references hold until the next write.
struct Symmetric {
  const Register& a;
  const Register& b;
};

class Callscope {
 public:
  // `registers` is the size of the register file: one past the highest
  // register that the code names.
  Callscope(Engine& engine, const RegisterSet& inputs, std::size_t registers = values::RegisterFile::kMax)
      : engine(engine), inputs(inputs), memory(registers) {}
  Callscope(const Callscope&) = delete;
  Callscope& operator=(const Callscope&) = delete;

  Engine& engine;
  // The caller's set, not copied: only OBTAIN reads it.
  const RegisterSet& inputs;
  // Filled by YIELD only.
  RegisterSet outputs;
  values::RegisterFile memory;
  // Whether the stack takes one more frame while this run's instructions
  // execute; unknown until a handler first asks. It holds for the whole run:
  // the stack has the same depth at every instruction of one level, since
  // each call pops the frames it pushed.
  std::optional<bool> frameFits;

  // The register's value; Null when it holds nothing. The reference holds
  // until the next write.
  const Register& read(std::uint8_t reg) const { return memory.Get(reg); }
  [[gnu::always_inline]] void write(std::uint8_t reg, Register value) { memory.Set(reg, std::move(value)); }

  // The exception again with the current call trace, charging `consumed`.
  Continuity raise(const Exception& e, std::uint64_t consumed = 0);
  // The exception again with the current call trace.
  Exception traced(const Exception& e);

  // The pointer in a register of type ptr; else the untraced ReferenceError
  // "not a pointer: $<reg>".
  Expected<std::uint64_t> getPtrValue(std::uint8_t reg) const {
    const Register& r = read(reg);
    if (r.GetTag() != Register::Tag::Ptr) [[unlikely]] return std::unexpected(notAPointer(reg));
    return r.AsPointer().Value();
  }
  // The values of two registers of equal types; else the untraced
  // ValueError "not symmetric: [$<a>, $<b>]".
  Expected<Symmetric> getSymmetricValues(std::uint8_t a, std::uint8_t b) const {
    const Register& ra = read(a);
    const Register& rb = read(b);
    // Inline scalars of one tag have one type; only heap values and the two
    // forms of null need a look at their datatypes.
    if (ra.GetTag() != rb.GetTag() || ra.GetTag() == Register::Tag::Heap) [[unlikely]] {
      if (!values::SameType(ra, rb)) return std::unexpected(notSymmetric(a, b));
    }
    return Symmetric{ra, rb};
  }

  // Calls method `code` of the type of inputs' slot 0 through the engine.
  // Raises (traced) "missing method register" (CallError) without a slot 0
  // and "<type> does not implement <method>" (NotImplementedError) when the
  // type has no such method; the method's own exceptions pass unchanged.
  Expected<RegisterSet> callMethod(opcode::MethodCode code, const RegisterSet& inputs);
  // The special methods, each a full method call on a new inputs set, with
  // output slot 0 taken as the result.
  // The text that __throw__ gives for the value.
  Expected<std::string> callMethodThrow(const Register& value);
  Expected<Register> callMethodJoin(const Register& a, const Register& b);
  // code must be Lt, Gt or Eq; anything else aborts.
  Expected<bool> callMethodCompare(opcode::MethodCode code, const Register& a, const Register& b);
  Expected<bool> callMethodBool(const Register& value);
  Expected<std::string> callMethodStr(const Register& value);
  Expected<support::Bytes32> callMethodAddr(const Register& value);
  Expected<std::uint64_t> callMethodLen(const Register& value);

 private:
  [[gnu::cold]] static Exception notAPointer(std::uint8_t reg);
  [[gnu::cold]] static Exception notSymmetric(std::uint8_t a, std::uint8_t b);
};

}  // namespace volm::runtime
