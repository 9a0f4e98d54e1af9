// TERM, DEST, JUMP, JUMPI, OBTAIN, YIELD, REVERT, THROW, CARGS, CALLB, CALLR,
// CALLM.
#include "support/format.h"
#include "volm/runtime/handlers.h"
#include "volm/runtime/hotpath.h"
#include "volm/runtime/builtins.h"
#include "volm/runtime/routine.h"
#include "volm/values/class.h"

namespace volm::runtime {

const Op* execTERM(Callscope& scope, const Op*) { return scope.Halt(); }

const Op* execDEST(Callscope& scope, const Op* op) { return scope.Next(op); }

const Op* execJUMP(Callscope& scope, const Op* op) {
  if (const Op* dest = Hot<Kind::JUMP>(CodeOf(scope), op)) [[likely]] return dest;
  auto ptr = scope.GetPtrValue(op->a);
  if (!ptr) [[unlikely]]
    return scope.Raise(ptr.error());
  return scope.Jump(op, *ptr);
}

// JUMPI $ptr $cond: __bool__ of the condition is a full method call,
// charged on its own before this instruction's charge of 10 for a jump. For
// bool, u64 and i64 it is made in place when it cannot fail (see
// inlineCharge), charged with the instruction.
const Op* execJUMPI(Callscope& scope, const Op* op) {
  const Register& cond = scope.Read(op->b);
  const Register::Tag tag = cond.GetTag();
  if (tag == Register::Tag::Bool || tag == Register::Tag::U64 || tag == Register::Tag::I64) [[likely]] {
    if (!truthOf(cond)) {
      if (const std::uint64_t calls = inlineCharge(scope, op, tag, 1, 0); calls != kNoInline) {
        return scope.Next(op, calls);
      }
    } else if (auto ptr = scope.GetPtrValue(op->a)) {
      if (const std::uint64_t calls = inlineCharge(scope, op, tag, 1, 10); calls != kNoInline) {
        return scope.Jump(op, *ptr, calls + 10);
      }
    }
  }
  auto truth = scope.CallSpecial<bool>(opcode::MethodCode::Bool, cond);
  if (!truth) [[unlikely]]
    return scope.Pass(std::move(truth.error()), 0);
  if (!*truth) return scope.Next(op);
  auto ptr = scope.GetPtrValue(op->a);
  if (!ptr) [[unlikely]]
    return scope.Raise(ptr.error());
  return scope.Jump(op, *ptr, 10);
}

const Op* execOBTAIN(Callscope& scope, const Op* op) { return Hot<Kind::OBTAIN>(CodeOf(scope), op, scope); }

const Op* execYIELD(Callscope& scope, const Op* op) { return Hot<Kind::YIELD>(CodeOf(scope), op, scope); }

namespace {

using exception::BuiltinException;

// The call-argument value in a register; nullptr when the register holds
// another value.
values::Callargs* callargsIn(const Register& reg) { return reg.As<values::Callargs>(); }

// The end of CALLB, CALLR and CALLM: the callee's outputs as a new
// call-argument value, or its exception, both charged 30.
const Op* finishCall(Callscope& scope, const Op* op, Expected<RegisterSet> out) {
  if (!out) return scope.Pass(std::move(out.error()), 30);
  scope.Write(op->a, values::NewCallargs(std::move(*out)));
  return scope.Next(op);
}

// The exception that a value describes: its type's text as the class, its
// __throw__ text as the message.
const Op* raiseValue(Callscope& scope, const Op* op, bool revert) {
  const Register value = scope.Read(op->a);
  auto message = scope.CallSpecial<std::string>(opcode::MethodCode::Throw, value);
  if (!message) [[unlikely]]
    return scope.Pass(std::move(message.error()), 0);
  return scope.Pass(Exception(value.Type()->String(), std::move(*message), scope.Trace(), revert), 10);
}

}  // namespace

const Op* execCARGS(Callscope& scope, const Op* op) {
  if (const Op* next = Hot<Kind::CARGS>(CodeOf(scope), op)) [[likely]] return next;
  scope.Write(op->a, values::NewCallargs());
  return scope.Next(op);
}

const Op* execCALLB(Callscope& scope, const Op* op) {
  auto ptr = scope.GetPtrValue(op->b);
  if (!ptr) [[unlikely]]
    return scope.Raise(ptr.error());
  const Builtin* builtin = scope.engine.LookupBuiltin(*ptr);
  if (builtin == nullptr) {
    return scope.Raise(
        exception::NewExceptionf(BuiltinException::ReferenceError, "builtin {} not found", support::HexUint(*ptr)));
  }
  const Register held = scope.Read(op->c);
  values::Callargs* cargs = callargsIn(held);
  if (cargs == nullptr) return scope.Raise(exception::InvalidDatatype("cargs", op->c));
  return finishCall(scope, op, scope.Run(*builtin, cargs->Registers()));
}

const Op* execCALLR(Callscope& scope, const Op* op) {
  auto ptr = scope.GetPtrValue(op->b);
  if (!ptr) [[unlikely]]
    return scope.Raise(ptr.error());
  auto routine = scope.engine.GetRoutine(*ptr);
  if (!routine) {
    return scope.Raise(exception::NewExceptionf(BuiltinException::ReferenceError, "routine {} not found: {}",
                                                support::HexUint(*ptr), routine.error().Message()));
  }
  if ((*routine)->endpoint) {
    return scope.Raise(exception::NewException(BuiltinException::CallError, "cannot call an endpoint routine"));
  }
  // The loop's call leaves the caller's registers alone until it returns, so
  // the register holds the value for the call; a call made here holds it.
  values::Callargs* cargs = callargsIn(scope.Read(op->c));
  if (cargs == nullptr) return scope.Raise(exception::InvalidDatatype("cargs", op->c));
  if (scope.Looped()) [[likely]] return scope.Call(**routine, cargs->Registers());
  const Register held = scope.Read(op->c);
  return finishCall(scope, op, scope.Run(**routine, cargs->Registers()));
}

// The receiver is the call-argument value's slot 0. A compiled class method
// runs as a level of the loop, a builtin method through the engine.
const Op* execCALLM(Callscope& scope, const Op* op) {
  values::Callargs* cargs = callargsIn(scope.Read(op->c));
  if (cargs == nullptr) return scope.Raise(exception::InvalidDatatype("cargs", op->c));
  const RegisterSet& inputs = cargs->Registers();
  auto method = scope.FindMethod(static_cast<opcode::MethodCode>(op->b), inputs);
  if (!method) [[unlikely]] return scope.Pass(std::move(method.error()), 30);
  if (scope.Looped() && (*method)->Body() != nullptr) return scope.Call(**method, inputs);
  const Register held = scope.Read(op->c);
  return finishCall(scope, op, scope.Run(**method, inputs));
}

const Op* execREVERT(Callscope& scope, const Op* op) { return raiseValue(scope, op, true); }

const Op* execTHROW(Callscope& scope, const Op* op) { return raiseValue(scope, op, false); }

}  // namespace volm::runtime
