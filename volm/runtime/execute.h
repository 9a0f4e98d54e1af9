#pragma once
// The frame discipline that every Execute follows: push the callee's frame,
// do the work, pop the frame on every way out. A refused push (the stack is
// full) is the RuntimeError "max call depth reached", whose trace does not
// hold the refused frame; nothing else happens then.
#include <utility>

#include "volm/runtime/callstack.h"
#include "volm/runtime/interpreter_engine.h"

namespace volm::runtime {

[[gnu::cold]] Exception MaxCallDepth(InterpreterEngine& engine);

// The frame is {scope, label, point}; its texts must outlive the work.
template <class Work>
Expected<RegisterSet> WithFrame(InterpreterEngine& engine, std::string_view scope, std::string_view label,
                                std::uint64_t point, Work&& work) {
  if (!engine.PushCallframe(scope, label, point)) [[unlikely]] return std::unexpected(MaxCallDepth(engine));
  // Popped once the result is built in place: a named result would be moved.
  struct Pop {
    InterpreterEngine& engine;
    ~Pop() { engine.PopCallframe(); }
  } pop{engine};
  return std::forward<Work>(work)();
}

}  // namespace volm::runtime
