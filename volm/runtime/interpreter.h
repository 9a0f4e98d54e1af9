#pragma once
// The interpreter loop: runs the instruction list of one routine or class
// method for one call level, in the form decoded for running (program.h).
// For each instruction it jumps straight to the code of its kind, runs the
// handler, charges the row's base fuel and the handler's extra charge (or,
// when the handler raised, the raise's charge), and goes on with the Op that
// the handler answered. The innermost frame is marked with the running line
// only when something can read it: a call, a raise, a trace. Call
// instructions re-enter the loop through the engine, one level per call.
#include <span>

#include "volm/runtime/callscope.h"
#include "volm/runtime/instruction.h"
#include "volm/runtime/interpreter_engine.h"

namespace volm::runtime {

// The outputs set that YIELD filled, or the exception that ended the run:
// a handler's, FuelError "fuel exhausted" when a charge does not fit
// ("call interrupted" once the tank was stopped),
// RuntimeError "invalid jump: out of bounds" / "invalid jump destination"
// for a bad jump target, RuntimeError "invalid opcode: <byte>" for an opcode
// the engine has no handler for.
Expected<RegisterSet> RunInstructions(InterpreterEngine& engine, const Instructions& instructions,
                                      const RegisterSet& inputs);

// The handler table: a slot for every opcode of the opcode table that has a
// handler; nullptr elsewhere. Built once per engine runtime.
InstructionSet NewInstructionSet();

// The handler of one opcode, or nullptr.
InstructionFunc HandlerOf(opcode::OpCode op);

}  // namespace volm::runtime
