#pragma once
// The levels of one run of the interpreter loop. A CALLR or CALLM of a
// routine or compiled class method does not start another run through the
// engine: the loop pushes a level for the callee on the run it is in, runs
// the callee's code there, and pops the level when the callee halts or
// raises, going on with the caller at the calling op.
//
// A level is the callee's scope. Its registers are a window of a stack of
// registers that every level of every run on the thread shares, taken and
// given back in call order, so a call allocates nothing once the stack has
// grown to the depth of the calls. Its inputs are the slots of the caller's
// call-argument value, read in place; its outputs are the slots of the
// call-argument value that the caller receives, filled in place.
//
// Entering and leaving do what the engine's Run and the callee's Execute do
// around a call, in the same order: the inputs are checked, the frame is
// pushed, the code runs, the frame is popped, the outputs are filled and
// checked. A failure of the checks, a refused frame and the callee's own
// exception are all the caller's call op raising, charged 30.
#include "volm/runtime/callscope.h"
#include "volm/values/class.h"

namespace volm::runtime {

class Levels {
 public:
  explicit Levels(Callscope& base) : base_(&base) {}
  // Pops the levels left, should the run end while calls are open.
  ~Levels();
  Levels(const Levels&) = delete;
  Levels& operator=(const Levels&) = delete;

  // Whether the innermost scope is a level, not the run's own scope.
  bool Nested() const { return top_ != nullptr; }

  // Makes the call that the innermost scope, `caller`, left for the loop
  // (Callscope::Call): answers the callee's scope, or nullptr when the
  // inputs do not fit or the stack refuses the frame, with that exception
  // parked in the caller.
  Callscope* Enter(Callscope& caller);
  // The innermost level halted: pops it, fills and checks its outputs and
  // stores them in the calling op's destination. Answers the caller's scope
  // (whose `at` is the calling op) and sets `next` to the op after the call,
  // or to kRaised with the outputs' failure parked.
  Callscope* Return(const Op*& next);
  // The innermost level raised e: pops it and parks e in the caller.
  // Answers the caller's scope.
  Callscope* Unwind(Exception e);

 private:
  struct Level;
  class Stack;

  // Destroys the innermost level and pops its frame; answers the scope
  // under it.
  Callscope& pop();
  static Stack& threadStack();

  Callscope* base_;
  Level* top_ = nullptr;
  // The thread's stack, looked up at the run's first call.
  Stack* stack_ = nullptr;
  // An empty call-argument value for the next call's results: the one that
  // the last return replaced, when nothing else held it.
  values::Ref<values::Callargs> spare_;
};

}  // namespace volm::runtime
