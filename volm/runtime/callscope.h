#pragma once
// The state of one run of an instruction list and the operations that the
// handlers share: reading and writing registers, raising with the call trace,
// reading pointer and symmetric operands, and calling the special methods of
// a value's type.
//
// Writing a handler
//   A handler is named exec followed by the mnemonic (handlers.h declares it
//   from the opcode list). It reads its operands from its Op by position
//   (a, b, c, d; the decoder has checked their count), works on
//   scope.memory through Read()/Write(), and answers the Op to run next:
//   scope.Next(op) to go on, scope.Jump() for a jump, scope.Halt() to stop.
//   Its row's base fuel is charged by the loop; a charge that depends on the
//   values goes to Next() or Jump(), and only a row charged After (the
//   opcode list) may have one, as only such a handler may call other code or
//   read the fuel left: the others run on fuel that their block paid ahead.
//   An exception it raises itself goes
//   through scope.Raise(), which attaches the current trace; one it receives
//   from a call or a value operation is passed on unchanged with
//   scope.Pass(). Both park the exception in the scope with the charge of
//   the raise and answer kRaised.
//
//     const Op* execINCR(Callscope& scope, const Op* op) {
//       const Register& v = scope.Read(op->a);
//       ...
//       scope.Write(op->a, result);
//       return scope.Next(op);
//     }
//
//   A handler that calls anything (a method, a routine, a builtin) or reads
//   the call trace gets the running line onto the call frame first: the
//   call and raise helpers here do that.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "support/hostvalue.h"
#include "volm/opcode/opcode.h"
#include "volm/runtime/continuity.h"
#include "volm/runtime/interpreter_engine.h"
#include "volm/runtime/program.h"
#include "volm/values/registerset.h"

namespace volm::runtime {

// Two registers of one type; the references hold until the next write.
struct Symmetric {
  const Register& a;
  const Register& b;
};

class Callscope {
  // The outputs set of a scope that fills its own (declared first: the
  // reference below binds to it).
  std::optional<RegisterSet> ownOutputs_;

 public:
  // A scope for running single instructions outside a decoded list: every
  // register can be named, jumps are answered as kJumped, and the frame is
  // not marked with a line.
  Callscope(InterpreterEngine& engine, const RegisterSet& inputs)
      : ownOutputs_(std::in_place),
        engine(engine),
        inputs(inputs),
        outputs(*ownOutputs_),
        memory(values::RegisterFile::kMax) {}
  // A scope for running the program.
  Callscope(InterpreterEngine& engine, const RegisterSet& inputs, const Program& program)
      : ownOutputs_(std::in_place),
        engine(engine),
        inputs(inputs),
        outputs(*ownOutputs_),
        memory(program.Registers()),
        program(&program) {}
  // A scope for running the program as a level that the loop made for a
  // call: it fills the given outputs set (the caller's result) and keeps
  // its registers in `registers`, room for program.Registers() of them.
  Callscope(InterpreterEngine& engine, const RegisterSet& inputs, RegisterSet& outputs, const Program& program,
            Register* registers)
      : engine(engine), inputs(inputs), outputs(outputs), memory(registers, program.Registers()), program(&program) {}
  Callscope(const Callscope&) = delete;
  Callscope& operator=(const Callscope&) = delete;
  // Inline: the loop ends a scope on every return from a call.
  [[gnu::always_inline]] ~Callscope() = default;

  InterpreterEngine& engine;
  // The caller's set, not copied: only OBTAIN reads it.
  const RegisterSet& inputs;
  // Filled by YIELD only.
  RegisterSet& outputs;
  values::RegisterFile memory;
  // Whether the stack takes one more frame while this run's instructions
  // execute; unknown until a handler first asks. It holds for the whole run:
  // the stack has the same depth at every instruction of one level, since
  // each call pops the frames it pushed.
  enum FrameFit : std::int8_t { kUnknown, kFits, kFull };
  FrameFit frameFits = kUnknown;

  // The program running, or nullptr for single instructions.
  const Program* program = nullptr;
  // The instruction running, as far as the trace needs it: set by the loop
  // before a handler that may call or raise.
  const Op* at = nullptr;
  // The charge beyond the base fuel that the running handler reported.
  std::uint64_t extra = 0;
  // What a raise parked: the exception and the charge of the raise.
  std::optional<Exception> raised;
  std::uint64_t raiseCharge = 0;
  // The target of a jump when running single instructions.
  std::uint64_t jumpLine = 0;
  // A call that a handler left for the loop to make (Call): the callee and
  // its inputs, the caller's call-argument value, which the caller's
  // register holds while the call runs.
  const Executable* callee = nullptr;
  const RegisterSet* calleeInputs = nullptr;

  // The register's value; Null when it holds nothing. The reference holds
  // until the next write.
  const Register& Read(std::uint8_t reg) const { return memory.Get(reg); }
  [[gnu::always_inline]] void Write(std::uint8_t reg, Register value) { memory.Set(reg, std::move(value)); }

  // The Op after `op`, charging `extra` beyond the base fuel.
  const Op* Next(const Op* op, std::uint64_t extra = 0) {
    this->extra += extra;
    return op + 1;
  }
  // The Op on `line`, which must be a DEST inside the program, charging
  // `extra` beyond the base: else the RuntimeError "invalid jump: out of
  // bounds" or "invalid jump destination", which charges what the jump did.
  const Op* Jump(const Op* op, std::uint64_t line, std::uint64_t extra = 0);
  // The end of the run.
  const Op* Halt() { return &kHalted; }
  // Parks the exception again with the current call trace, charging
  // `consumed` for the raise; answers kRaised.
  [[gnu::cold]] const Op* Raise(const Exception& e, std::uint64_t consumed = 0);
  // Parks the exception as it is, charging `consumed`; answers kRaised.
  [[gnu::cold]] const Op* Pass(Exception e, std::uint64_t consumed = 0);
  // The exception again with the current call trace.
  Exception Traced(const Exception& e);
  // The call trace, with the running line on this level's frame.
  std::vector<std::string> Trace();
  // Marks this level's frame with the running instruction, before a call
  // or a trace can read it.
  void Publish() {
    if (program != nullptr && at != nullptr) engine.InjectCallpoint(*program, at);
  }

  // The pointer in a register of type ptr; else the untraced ReferenceError
  // "not a pointer: $<reg>".
  Expected<std::uint64_t> GetPtrValue(std::uint8_t reg) const {
    const Register& r = Read(reg);
    if (r.GetTag() != Register::Tag::Ptr) [[unlikely]] return std::unexpected(notAPointer(reg));
    return r.AsPointer().Value();
  }
  // The values of two registers of equal types; else the untraced
  // ValueError "not symmetric: [$<a>, $<b>]".
  Expected<Symmetric> GetSymmetricValues(std::uint8_t a, std::uint8_t b) const {
    const Register& ra = Read(a);
    const Register& rb = Read(b);
    // Inline scalars of one tag have one type; only heap values and the two
    // forms of null need a look at their datatypes.
    if (ra.GetTag() != rb.GetTag() || ra.GetTag() == Register::Tag::Heap) [[unlikely]] {
      if (!values::SameType(ra, rb)) return std::unexpected(notSymmetric(a, b));
    }
    return Symmetric{ra, rb};
  }

  // InterpreterEngine::Run of the callee, with this level's line on its frame.
  Expected<RegisterSet> Run(const Executable& callee, const RegisterSet& inputs) {
    Publish();
    return engine.Run(callee, inputs);
  }
  // Leaves the call of a routine or compiled method to the loop, which runs
  // it as a level of this run (with the checks and frame that Run would
  // make) and then stores its outputs where the calling op says: answers
  // kCall. Only for a scope running a program. The loop puts this level's
  // line on its frame as it enters the callee.
  const Op* Call(const Executable& callee, const RegisterSet& inputs) {
    this->callee = &callee;
    calleeInputs = &inputs;
    return &kCall;
  }
  // Whether a call made here may be left to the loop.
  bool Looped() const { return program != nullptr; }
  // Calls method `code` of the type of inputs' slot 0 through the engine.
  // Raises (traced) "missing method register" (CallError) without a slot 0
  // and "<type> does not implement <method>" (NotImplementedError) when the
  // type has no such method; the method's own exceptions pass unchanged.
  Expected<RegisterSet> CallMethod(opcode::MethodCode code, const RegisterSet& inputs);
  // The method that CallMethod calls, or the exception that it raises
  // without calling.
  Expected<const Method*> FindMethod(opcode::MethodCode code, const RegisterSet& inputs);
  // A special method: `code` called as CallMethod does, on a new inputs set
  // of the arguments (one value, or a pair), with output slot 0 taken as the
  // result. T is what the method's rule gives that slot: bool for __bool__,
  // __lt__, __gt__ and __eq__; std::string (the text) for __str__ and
  // __throw__; support::Bytes32 for __addr__; std::uint64_t for __len__;
  // Register, unchecked, for __join__. A call against the rule (another T
  // or number of arguments) aborts; an output of another type raises
  // (traced) the TypeError "invalid output of <method>: not a <type>".
  template <class T, class... Args>
  requires(sizeof...(Args) == 1 || sizeof...(Args) == 2) Expected<T> CallSpecial(opcode::MethodCode code,
                                                                                 const Args&... args) {
    RegisterSet in;
    std::uint8_t slot = 0;
    (in.Set(slot++, args), ...);
    return callSpecial<T>(code, in, sizeof...(Args));
  }

 private:
  // CallSpecial's work once the inputs are built (callscope.cpp holds the
  // instances for the result types above).
  template <class T>
  Expected<T> callSpecial(opcode::MethodCode code, const RegisterSet& in, std::size_t args);
  [[gnu::cold]] static Exception notAPointer(std::uint8_t reg);
  [[gnu::cold]] static Exception notSymmetric(std::uint8_t a, std::uint8_t b);
};

}  // namespace volm::runtime
