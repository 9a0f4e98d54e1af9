// TERM, DEST, JUMP, JUMPI, OBTAIN, YIELD, REVERT, THROW, CARGS, CALLB, CALLR,
// CALLM.
#include "support/format.h"
#include "volm/runtime/handlers.h"
#include "volm/runtime/builtins.h"
#include "volm/runtime/routine.h"
#include "volm/values/class.h"

namespace volm::runtime {

Continuity execTERM(Callscope&, Args) { return continueTerm(); }

Continuity execDEST(Callscope&, Args) { return continueOk(0); }

Continuity execJUMP(Callscope& scope, Args args) {
  auto ptr = scope.getPtrValue(args[0]);
  if (!ptr) [[unlikely]] return scope.raise(ptr.error());
  return continueJump(0, *ptr);
}

// JUMPI $ptr $cond: __bool__ of the condition is a full method call,
// charged on its own before this instruction's charge of 10 for a jump. For
// bool, u64 and i64 it is made in place when it cannot fail (see
// inlineCharge), charged with the instruction.
Continuity execJUMPI(Callscope& scope, Args args) {
  const Register& cond = scope.read(args[1]);
  const Register::Tag tag = cond.GetTag();
  if (tag == Register::Tag::Bool || tag == Register::Tag::U64 || tag == Register::Tag::I64) [[likely]] {
    if (!truthOf(cond)) {
      if (const std::uint64_t calls = inlineCharge(scope, tag, opcode::MethodCode::Bool, 1, 0); calls != kNoInline) {
        return continueOk(calls);
      }
    } else if (auto ptr = scope.getPtrValue(args[0])) {
      if (const std::uint64_t calls = inlineCharge(scope, tag, opcode::MethodCode::Bool, 1, 10); calls != kNoInline) {
        return continueJump(calls + 10, *ptr);
      }
    }
  }
  auto truth = scope.callMethodBool(cond);
  if (!truth) [[unlikely]] return continueException(0, std::move(truth.error()));
  if (!*truth) return continueOk(0);
  auto ptr = scope.getPtrValue(args[0]);
  if (!ptr) [[unlikely]] return scope.raise(ptr.error());
  return continueJump(10, *ptr);
}

Continuity execOBTAIN(Callscope& scope, Args args) {
  scope.write(args[0], scope.inputs.Get(args[1]));
  return continueOk(0);
}

Continuity execYIELD(Callscope& scope, Args args) {
  scope.outputs.Set(args[1], scope.read(args[0]));
  return continueOk(0);
}

namespace {

using exception::BuiltinException;

// The call-argument value in a register, held by the returned handle for the
// length of the call; nullptr when the register holds another value.
values::Callargs* callargsIn(const Register& reg) { return reg.As<values::Callargs>(); }

// The end of CALLB, CALLR and CALLM: the callee's outputs as a new
// call-argument value, or its exception, both charged 30.
Continuity finishCall(Callscope& scope, std::uint8_t dst, Expected<RegisterSet> out) {
  if (!out) return continueException(30, std::move(out.error()));
  scope.write(dst, values::NewCallargs(std::move(*out)));
  return continueOk(0);
}

// The exception that a value describes: its type's text as the class, its
// __throw__ text as the message.
Continuity raiseValue(Callscope& scope, Args args, bool revert) {
  const Register value = scope.read(args[0]);
  auto message = scope.callMethodThrow(value);
  if (!message) [[unlikely]] return continueException(0, std::move(message.error()));
  return continueException(10, Exception(value.Type()->String(), std::move(*message), scope.engine.GetCalltrace(),
                                         revert));
}

}  // namespace

Continuity execCARGS(Callscope& scope, Args args) {
  scope.write(args[0], values::NewCallargs());
  return continueOk(0);
}

Continuity execCALLB(Callscope& scope, Args args) {
  auto ptr = scope.getPtrValue(args[1]);
  if (!ptr) [[unlikely]] return scope.raise(ptr.error());
  const Builtin* builtin = scope.engine.LookupBuiltin(*ptr);
  if (builtin == nullptr) {
    return scope.raise(exception::NewExceptionf(BuiltinException::ReferenceError, "builtin {} not found",
                                                support::HexUint(*ptr)));
  }
  const Register held = scope.read(args[2]);
  values::Callargs* cargs = callargsIn(held);
  if (cargs == nullptr) return scope.raise(exception::InvalidDatatype("cargs", args[2]));
  return finishCall(scope, args[0], scope.engine.Run(*builtin, cargs->Registers()));
}

Continuity execCALLR(Callscope& scope, Args args) {
  auto ptr = scope.getPtrValue(args[1]);
  if (!ptr) [[unlikely]] return scope.raise(ptr.error());
  auto routine = scope.engine.GetRoutine(*ptr);
  if (!routine) {
    return scope.raise(exception::NewExceptionf(BuiltinException::ReferenceError, "routine {} not found: {}",
                                                support::HexUint(*ptr), routine.error().Message()));
  }
  if ((*routine)->Endpoint) {
    return scope.raise(exception::NewException(BuiltinException::CallError, "cannot call an endpoint routine"));
  }
  const Register held = scope.read(args[2]);
  values::Callargs* cargs = callargsIn(held);
  if (cargs == nullptr) return scope.raise(exception::InvalidDatatype("cargs", args[2]));
  return finishCall(scope, args[0], scope.engine.Run(**routine, cargs->Registers()));
}

// The receiver is the call-argument value's slot 0.
Continuity execCALLM(Callscope& scope, Args args) {
  const Register held = scope.read(args[2]);
  values::Callargs* cargs = callargsIn(held);
  if (cargs == nullptr) return scope.raise(exception::InvalidDatatype("cargs", args[2]));
  return finishCall(scope, args[0], scope.callMethod(static_cast<opcode::MethodCode>(args[1]), cargs->Registers()));
}

Continuity execREVERT(Callscope& scope, Args args) { return raiseValue(scope, args, true); }

Continuity execTHROW(Callscope& scope, Args args) { return raiseValue(scope, args, false); }

}  // namespace volm::runtime
