// TERM, DEST, JUMP, JUMPI, OBTAIN, YIELD, REVERT, THROW, CARGS, CALLB, CALLR,
// CALLM.
#include "volm/runtime/handlers.h"

namespace volm::runtime {

Continuity opTERM(Callscope&, Args) { return continueTerm(); }

Continuity opDEST(Callscope&, Args) { return continueOk(1); }

Continuity opJUMP(Callscope& scope, Args args) {
  auto ptr = scope.getPtrValue(args[0]);
  if (!ptr) [[unlikely]] return scope.raise(ptr.error());
  return continueJump(10, *ptr);
}

// JUMPI $ptr $cond: __bool__ of the condition runs as a full method call,
// charged on its own before this instruction's charge.
Continuity opJUMPI(Callscope& scope, Args args) {
  auto cond = scope.callMethodBool(scope.read(args[1]));
  if (!cond) [[unlikely]] return continueException(0, std::move(cond.error()));
  if (!*cond) return continueOk(0);
  auto ptr = scope.getPtrValue(args[0]);
  if (!ptr) [[unlikely]] return scope.raise(ptr.error());
  return continueJump(10, *ptr);
}

Continuity opOBTAIN(Callscope& scope, Args args) {
  scope.write(args[0], scope.inputs.Get(args[1]));
  return continueOk(5);
}

Continuity opYIELD(Callscope& scope, Args args) {
  scope.outputs.Set(args[1], scope.read(args[0]));
  return continueOk(5);
}

namespace {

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

Continuity opREVERT(Callscope& scope, Args args) { return raiseValue(scope, args, true); }

Continuity opTHROW(Callscope& scope, Args args) { return raiseValue(scope, args, false); }

}  // namespace volm::runtime
