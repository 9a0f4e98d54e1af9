#pragma once
// The frame discipline that every Execute follows: push the callee's frame,
// do the work, pop the frame on every way out. A refused push (the stack is
// full) is the RuntimeError "max call depth reached", whose trace does not
// hold the refused frame; nothing else happens then.
#include <utility>

#include "volm/runtime/callstack.h"
#include "volm/runtime/engine.h"

namespace volm::runtime {

[[gnu::cold]] Exception MaxCallDepth(Engine& engine);

template <class Work>
Expected<RegisterSet> WithFrame(Engine& engine, const Callframe& frame, Work&& work) {
  if (!engine.PushCallframe(frame)) [[unlikely]] return std::unexpected(MaxCallDepth(engine));
  Expected<RegisterSet> out = std::forward<Work>(work)();
  engine.PopCallframe();
  return out;
}

}  // namespace volm::runtime
