#pragma once
// The instruction handlers, one per opcode (the LDPTR opcodes share one).
// Only the handler table (handlers.cpp) and tests use these names; code runs
// them through the table.
#include <cstdint>
#include <span>

#include "volm/runtime/callscope.h"

namespace volm::runtime {

using Args = std::span<const std::uint8_t>;

// The in-place calls of the special methods of bool, u64 and i64
// (handlers_special.cpp): the charge of `calls` such calls together with the
// handler's own `charge` when the engine would take them all, else 0 (make
// the full call); and __bool__ of such a value.
std::uint64_t inlineCharge(Callscope& scope, Register::Tag tag, opcode::MethodCode code, std::uint64_t calls,
                           std::uint64_t charge);
bool truthOf(const Register& v);

// Control flow and calls.
Continuity opTERM(Callscope& scope, Args args);
Continuity opDEST(Callscope& scope, Args args);
Continuity opJUMP(Callscope& scope, Args args);
Continuity opJUMPI(Callscope& scope, Args args);
Continuity opOBTAIN(Callscope& scope, Args args);
Continuity opYIELD(Callscope& scope, Args args);
Continuity opREVERT(Callscope& scope, Args args);
Continuity opCARGS(Callscope& scope, Args args);
Continuity opCALLB(Callscope& scope, Args args);
Continuity opCALLR(Callscope& scope, Args args);
Continuity opCALLM(Callscope& scope, Args args);
Continuity opTHROW(Callscope& scope, Args args);

// Registers, constants and value making.
Continuity opCONST(Callscope& scope, Args args);
Continuity opLDPTR(Callscope& scope, Args args);
Continuity opISNULL(Callscope& scope, Args args);
Continuity opZERO(Callscope& scope, Args args);
Continuity opCLEAR(Callscope& scope, Args args);
Continuity opSAME(Callscope& scope, Args args);
Continuity opCOPY(Callscope& scope, Args args);
Continuity opSWAP(Callscope& scope, Args args);
Continuity opSERIAL(Callscope& scope, Args args);
Continuity opDESERIAL(Callscope& scope, Args args);
Continuity opMAKE(Callscope& scope, Args args);
Continuity opPMAKE(Callscope& scope, Args args);
Continuity opVMAKE(Callscope& scope, Args args);
Continuity opTYPEOF(Callscope& scope, Args args);

// Special-method operations.
Continuity opJOIN(Callscope& scope, Args args);
Continuity opLT(Callscope& scope, Args args);
Continuity opGT(Callscope& scope, Args args);
Continuity opEQ(Callscope& scope, Args args);
Continuity opBOOL(Callscope& scope, Args args);
Continuity opSTR(Callscope& scope, Args args);
Continuity opADDR(Callscope& scope, Args args);
Continuity opLEN(Callscope& scope, Args args);
Continuity opAND(Callscope& scope, Args args);
Continuity opOR(Callscope& scope, Args args);
Continuity opNOT(Callscope& scope, Args args);

// Collections and fields.
Continuity opSIZEOF(Callscope& scope, Args args);
Continuity opGETFLD(Callscope& scope, Args args);
Continuity opSETFLD(Callscope& scope, Args args);
Continuity opGETIDX(Callscope& scope, Args args);
Continuity opSETIDX(Callscope& scope, Args args);
Continuity opGROW(Callscope& scope, Args args);
Continuity opSLICE(Callscope& scope, Args args);
Continuity opAPPEND(Callscope& scope, Args args);
Continuity opPOPEND(Callscope& scope, Args args);
Continuity opHASKEY(Callscope& scope, Args args);
Continuity opMERGE(Callscope& scope, Args args);

// Arithmetic and bitwise logic.
Continuity opINCR(Callscope& scope, Args args);
Continuity opDECR(Callscope& scope, Args args);
Continuity opADD(Callscope& scope, Args args);
Continuity opSUB(Callscope& scope, Args args);
Continuity opMUL(Callscope& scope, Args args);
Continuity opDIV(Callscope& scope, Args args);
Continuity opMOD(Callscope& scope, Args args);
Continuity opBXOR(Callscope& scope, Args args);
Continuity opBAND(Callscope& scope, Args args);
Continuity opBOR(Callscope& scope, Args args);
Continuity opBNOT(Callscope& scope, Args args);

// Context objects, storage and fuel.
Continuity opIXN(Callscope& scope, Args args);
Continuity opENV(Callscope& scope, Args args);
Continuity opLOGIC(Callscope& scope, Args args);
Continuity opSENDER(Callscope& scope, Args args);
Continuity opFUEL(Callscope& scope, Args args);
Continuity opPLOAD(Callscope& scope, Args args);
Continuity opPSAVE(Callscope& scope, Args args);

}  // namespace volm::runtime
