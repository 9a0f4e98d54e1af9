/*
 * Builds the call errors and runs the full input and output checks. The inline checks of the same
 * names come here only when Fits answers false; Validate then decides, so such a set can still
 * pass.
 */
#include "volm/runtime/execute.h"

#include "volm/values/decode.h"

namespace volm::runtime {
namespace {

using exception::BuiltinException;

// The trace is taken here, so it shows the frames on the stack at the moment of failure.
[[gnu::cold]] Exception callError(InterpreterEngine& engine, std::string_view what, const support::Error& cause) {
  return exception::NewExceptionf(BuiltinException::CallError, "{}: {}", what, cause.Message())
      .Traced(engine.GetCalltrace());
}

}  // namespace

Exception MaxCallDepth(InterpreterEngine& engine) {
  return exception::NewException(BuiltinException::RuntimeError, "max call depth reached")
      .Traced(engine.GetCalltrace());
}

namespace detail {

exception::Outcome CheckInputs(InterpreterEngine& engine, const Executable& callee, const RegisterSet& inputs) {
  // Without filling, Validate only reads the set.
  auto st = values::Validate(const_cast<RegisterSet&>(inputs), callee.Callfields().Inputs, false);
  if (!st) [[unlikely]] return std::unexpected(callError(engine, "invalid inputs", st.error()));
  return {};
}

exception::Outcome CheckOutputs(InterpreterEngine& engine, const Executable& callee, RegisterSet& outputs) {
  // Filling writes the zero values into the caller's own set.
  auto st = values::Validate(outputs, callee.Callfields().Outputs, true);
  if (!st) [[unlikely]] return std::unexpected(callError(engine, "invalid outputs", st.error()));
  return {};
}

}  // namespace detail

}  // namespace volm::runtime
