#pragma once
// The interpreter loop: runs the instruction list of one routine or class
// method for one call level. For each line it marks the innermost frame with
// the instruction, calls the opcode's handler, charges the handler's cost
// (also when the handler raised), then follows the continuation. Call
// instructions re-enter it through the engine, one level per active call.
#include <span>

#include "volm/runtime/callscope.h"
#include "volm/runtime/engine.h"
#include "volm/runtime/instruction.h"

namespace volm::runtime {

// The outputs set that YIELD filled, or the exception that ended the run:
// a handler's, FuelError "fuel exhausted" when a charge does not fit,
// RuntimeError "invalid jump: out of bounds" / "invalid jump destination"
// for a bad jump target, RuntimeError "invalid opcode: <byte>" for an opcode
// the engine has no handler for.
Expected<RegisterSet> RunInstructions(Engine& engine, const Instructions& instructions, const RegisterSet& inputs);

// The handler table: a slot for every opcode of the opcode table that has a
// handler; nullptr elsewhere. Built once per engine runtime.
InstructionSet NewInstructionSet();

// The handler of one opcode, or nullptr.
InstructionFunc HandlerOf(opcode::OpCode op);

}  // namespace volm::runtime
