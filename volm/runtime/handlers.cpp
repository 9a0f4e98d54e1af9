#include "volm/runtime/handlers.h"

#include "volm/runtime/interpreter.h"

namespace volm::runtime {

InstructionFunc HandlerOf(opcode::OpCode op) {
  using opcode::OpCode;
  switch (op) {
    case OpCode::TERM: return opTERM;
    case OpCode::DEST: return opDEST;
    case OpCode::JUMP: return opJUMP;
    case OpCode::JUMPI: return opJUMPI;
    case OpCode::OBTAIN: return opOBTAIN;
    case OpCode::YIELD: return opYIELD;
    case OpCode::REVERT: return opREVERT;
    case OpCode::THROW: return opTHROW;

    case OpCode::LDPTR1:
    case OpCode::LDPTR2:
    case OpCode::LDPTR3:
    case OpCode::LDPTR4:
    case OpCode::LDPTR5:
    case OpCode::LDPTR6:
    case OpCode::LDPTR7:
    case OpCode::LDPTR8: return opLDPTR;
    case OpCode::ISNULL: return opISNULL;
    case OpCode::CLEAR: return opCLEAR;
    case OpCode::SAME: return opSAME;
    case OpCode::COPY: return opCOPY;
    case OpCode::SWAP: return opSWAP;
    case OpCode::SERIAL: return opSERIAL;
    case OpCode::TYPEOF: return opTYPEOF;

    case OpCode::IXN: return opIXN;
    case OpCode::ENV: return opENV;
    case OpCode::LOGIC: return opLOGIC;
    case OpCode::SENDER: return opSENDER;
    case OpCode::FUEL: return opFUEL;
    case OpCode::PSAVE: return opPSAVE;

    default: return nullptr;
  }
}

}  // namespace volm::runtime
