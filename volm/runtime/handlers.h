#pragma once
// The instruction handlers, one per opcode (the LDPTR opcodes share one).
// Only the handler table (handlers.cpp) and tests use these names; code runs
// them through the table.
#include <cstdint>
#include <span>

#include "volm/runtime/callscope.h"

namespace volm::runtime {

using Args = std::span<const std::uint8_t>;

// Control flow and calls.
Continuity opTERM(Callscope& scope, Args args);
Continuity opDEST(Callscope& scope, Args args);
Continuity opJUMP(Callscope& scope, Args args);
Continuity opJUMPI(Callscope& scope, Args args);
Continuity opOBTAIN(Callscope& scope, Args args);
Continuity opYIELD(Callscope& scope, Args args);
Continuity opREVERT(Callscope& scope, Args args);
Continuity opTHROW(Callscope& scope, Args args);

// Registers, constants and value making.
Continuity opLDPTR(Callscope& scope, Args args);
Continuity opISNULL(Callscope& scope, Args args);
Continuity opCLEAR(Callscope& scope, Args args);
Continuity opSAME(Callscope& scope, Args args);
Continuity opCOPY(Callscope& scope, Args args);
Continuity opSWAP(Callscope& scope, Args args);
Continuity opSERIAL(Callscope& scope, Args args);
Continuity opTYPEOF(Callscope& scope, Args args);

// Context objects, storage and fuel.
Continuity opIXN(Callscope& scope, Args args);
Continuity opENV(Callscope& scope, Args args);
Continuity opLOGIC(Callscope& scope, Args args);
Continuity opSENDER(Callscope& scope, Args args);
Continuity opFUEL(Callscope& scope, Args args);
Continuity opPSAVE(Callscope& scope, Args args);

}  // namespace volm::runtime
