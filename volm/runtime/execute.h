#pragma once
// What every call of a routine, method or builtin goes through, whether the
// engine runs it or the interpreter loop runs it as a level of its own run:
// the inputs checked against the callee's input fields, the callee's frame
// pushed for the work and popped on every way out, and its outputs filled
// and checked against its output fields.
//
// A refused push (the stack is full) is the RuntimeError "max call depth
// reached", whose trace does not hold the refused frame; nothing else
// happens then.
#include <utility>

#include "volm/runtime/callstack.h"
#include "volm/runtime/interpreter_engine.h"
#include "volm/values/decode.h"

namespace volm::runtime {

[[gnu::cold]] Exception MaxCallDepth(InterpreterEngine& engine);

// Pushes the callee's frame {FrameScope, Name, Point}; the refusal's
// exception when the stack is full.
inline exception::Outcome PushFrame(InterpreterEngine& engine, const Executable& callee) {
  if (!engine.PushCallframe(callee.FrameScope(), callee.Name(), callee.Point())) [[unlikely]] {
    return std::unexpected(MaxCallDepth(engine));
  }
  return {};
}

template <class Work>
Expected<RegisterSet> WithFrame(InterpreterEngine& engine, const Executable& callee, Work&& work) {
  if (auto pushed = PushFrame(engine, callee); !pushed) [[unlikely]] return std::unexpected(std::move(pushed.error()));
  // Popped once the result is built in place: a named result would be moved.
  struct Pop {
    InterpreterEngine& engine;
    ~Pop() { engine.PopCallframe(); }
  } pop{engine};
  return std::forward<Work>(work)();
}

namespace detail {
// The full checks, for sets that do not simply fit their fields.
exception::Outcome CheckInputs(InterpreterEngine& engine, const Executable& callee, const RegisterSet& inputs);
exception::Outcome CheckOutputs(InterpreterEngine& engine, const Executable& callee, RegisterSet& outputs);
}  // namespace detail

// The CallError "invalid inputs: <cause>" (traced) when the inputs do not
// hold a value of each input field's type; the set is left as it is.
inline exception::Outcome CheckInputs(InterpreterEngine& engine, const Executable& callee,
                                      const RegisterSet& inputs) {
  if (values::Fits(inputs, callee.Callfields().Inputs)) [[likely]] return {};
  return detail::CheckInputs(engine, callee, inputs);
}
// Fills absent or null outputs with their fields' zero values, then the
// CallError "invalid outputs: <cause>" (traced) when an output is not of its
// field's type.
inline exception::Outcome CheckOutputs(InterpreterEngine& engine, const Executable& callee, RegisterSet& outputs) {
  if (values::Fits(outputs, callee.Callfields().Outputs)) [[likely]] return {};
  return detail::CheckOutputs(engine, callee, outputs);
}

}  // namespace volm::runtime
