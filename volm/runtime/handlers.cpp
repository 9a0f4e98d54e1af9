/*
 * Ties opcodes to their handlers and runs single instructions outside the interpreter loop. One
 * opcode list, expanded several times, yields the op functions, the cases of HandlerOf and the
 * kExec table. RunOne calls through kExec and turns the op pointer it gets back into a Continuity.
 */
#include "volm/runtime/handlers.h"

#include "support/invariant.h"
#include "volm/runtime/interpreter.h"

namespace volm::runtime {
namespace {

using opcode::OpCode;

// LDPTRn has n + 1 operand bytes.
OpCode ldptrOf(Args args) { return static_cast<OpCode>(static_cast<std::uint8_t>(OpCode::LDPTR1) + args.size() - 2); }

}  // namespace

// The limit is divided by 5 so that the test itself cannot overflow. With a base of 10, n = 3
// gives 15, while n = 2^63 gives 2^64 - 11, to which the base can still be added without wrapping.
std::uint64_t perElement(std::uint64_t n, OpCode op) {
  const std::uint64_t base = opcode::Fuel(op);
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  return n > (kMax - base) / 5 ? kMax - base : 5 * n;
}

// The sum is unchecked, so extra must leave room for the base, as perElement's result does.
bool affordable(const Callscope& scope, OpCode op, std::uint64_t extra) {
  return opcode::Fuel(op) + extra <= scope.engine.FuelLevel();
}

Continuity RunOne(Callscope& scope, OpCode code, Args args) {
  const Op op = Op::Of(code, args);
  scope.at = nullptr;
  scope.extra = 0;
  const Op* next = kExec[static_cast<std::size_t>(op.kind)](scope, &op);
  if (next == &kCall) support::Abort("a call left to the loop outside a run of the loop");
  const std::uint64_t extra = std::exchange(scope.extra, 0);
  const std::uint64_t cost = AddFuel(op.fuel, extra);
  // A handler that goes on answers the Op after this one, which is not there
  // to be read.
  if (next == &op + 1) return continueOk(cost);
  switch (next->kind) {
    // A raise costs raiseCharge alone; the cost worked out above is not used.
    case Kind::Raised: {
      Continuity k = continueException(scope.raiseCharge, std::move(*scope.raised));
      scope.raised.reset();
      return k;
    }
    // Ending the run charges nothing, whatever the cost above.
    case Kind::Halt: return continueTerm();
    case Kind::Jumped: return continueJump(cost, scope.jumpLine);
    default: return continueOk(cost);
  }
}

#define VOLM_STEP(name, ...) \
  Continuity op##name(Callscope& scope, Args args) { return RunOne(scope, OpCode::name, args); }
#define VOLM_NO_STEP(...)
VOLM_OPCODES(VOLM_STEP, VOLM_NO_STEP, VOLM_NO_STEP)
#undef VOLM_STEP
#undef VOLM_NO_STEP

// A word longer than LDPTR8's can only come from a hand-made operand list.
Continuity opLDPTR(Callscope& scope, Args args) {
  // Nine operand bytes select LDPTR8; a tenth would make ldptrOf step past it.
  if (args.size() > 9) {
    return continueException(0, scope.Traced(exception::NewException(exception::BuiltinException::OverflowError,
                                                                     "pointer value exceeds 8 bytes")));
  }
  return RunOne(scope, ldptrOf(args), args);
}

InstructionFunc HandlerOf(OpCode op) {
  switch (op) {
#define VOLM_HANDLER_CASE(name, ...) \
  case OpCode::name: return op##name;
#define VOLM_LDPTR_CASE(name, ...) \
  case OpCode::name: return opLDPTR;
#define VOLM_NAMED_CASE(name, byte) \
  case OpCode::name: return nullptr;
    VOLM_OPCODES(VOLM_HANDLER_CASE, VOLM_LDPTR_CASE, VOLM_NAMED_CASE)
#undef VOLM_HANDLER_CASE
#undef VOLM_LDPTR_CASE
#undef VOLM_NAMED_CASE
  }
  return nullptr;  // a byte that names no opcode
}

// Filled by position and indexed by op.kind, so Kind must number these rows in list order; rows
// that are only named take no slot.
const std::array<ExecFunc, kKinds> kExec = {
#define VOLM_EXEC(name, ...) &exec##name,
#define VOLM_EXEC_LDPTR(name, ...) &execLDPTR,
#define VOLM_NO_EXEC(...)
    VOLM_OPCODES(VOLM_EXEC, VOLM_EXEC_LDPTR, VOLM_NO_EXEC)
#undef VOLM_EXEC
#undef VOLM_EXEC_LDPTR
#undef VOLM_NO_EXEC
};

}  // namespace volm::runtime
