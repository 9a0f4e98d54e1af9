#include "volm/runtime/handlers.h"

#include "volm/runtime/interpreter.h"

namespace volm::runtime {

// Every enumerator has a case (the compiler checks), so an opcode added to
// the table cannot be left without its handler unnoticed.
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
    case OpCode::CARGS: return opCARGS;
    case OpCode::CALLB: return opCALLB;
    case OpCode::CALLR: return opCALLR;
    case OpCode::CALLM: return opCALLM;
    case OpCode::THROW: return opTHROW;

    case OpCode::CONST: return opCONST;

    case OpCode::LDPTR1:
    case OpCode::LDPTR2:
    case OpCode::LDPTR3:
    case OpCode::LDPTR4:
    case OpCode::LDPTR5:
    case OpCode::LDPTR6:
    case OpCode::LDPTR7:
    case OpCode::LDPTR8: return opLDPTR;
    case OpCode::ISNULL: return opISNULL;
    case OpCode::ZERO: return opZERO;
    case OpCode::CLEAR: return opCLEAR;
    case OpCode::SAME: return opSAME;
    case OpCode::COPY: return opCOPY;
    case OpCode::SWAP: return opSWAP;
    case OpCode::SERIAL: return opSERIAL;
    case OpCode::DESERIAL: return opDESERIAL;
    case OpCode::MAKE: return opMAKE;
    case OpCode::PMAKE: return opPMAKE;
    case OpCode::VMAKE: return opVMAKE;
    case OpCode::TYPEOF: return opTYPEOF;

    case OpCode::JOIN: return opJOIN;
    case OpCode::LT: return opLT;
    case OpCode::GT: return opGT;
    case OpCode::EQ: return opEQ;
    case OpCode::BOOL: return opBOOL;
    case OpCode::STR: return opSTR;
    case OpCode::ADDR: return opADDR;
    case OpCode::LEN: return opLEN;
    case OpCode::AND: return opAND;
    case OpCode::OR: return opOR;
    case OpCode::NOT: return opNOT;

    case OpCode::SIZEOF: return opSIZEOF;
    case OpCode::GETFLD: return opGETFLD;
    case OpCode::SETFLD: return opSETFLD;
    case OpCode::GETIDX: return opGETIDX;
    case OpCode::SETIDX: return opSETIDX;
    case OpCode::GROW: return opGROW;
    case OpCode::SLICE: return opSLICE;
    case OpCode::APPEND: return opAPPEND;
    case OpCode::POPEND: return opPOPEND;
    case OpCode::HASKEY: return opHASKEY;
    case OpCode::MERGE: return opMERGE;

    case OpCode::INCR: return opINCR;
    case OpCode::DECR: return opDECR;
    case OpCode::ADD: return opADD;
    case OpCode::SUB: return opSUB;
    case OpCode::MUL: return opMUL;
    case OpCode::DIV: return opDIV;
    case OpCode::MOD: return opMOD;
    case OpCode::BXOR: return opBXOR;
    case OpCode::BAND: return opBAND;
    case OpCode::BOR: return opBOR;
    case OpCode::BNOT: return opBNOT;

    case OpCode::IXN: return opIXN;
    case OpCode::ENV: return opENV;
    case OpCode::LOGIC: return opLOGIC;
    case OpCode::SENDER: return opSENDER;
    case OpCode::FUEL: return opFUEL;
    case OpCode::PLOAD: return opPLOAD;
    case OpCode::PSAVE: return opPSAVE;

    // Named in the opcode table, but without operands or meaning.
    case OpCode::BMAKE:
    case OpCode::BUILD:
    case OpCode::EMIT:
    case OpCode::RECEIVER: return nullptr;
  }
  return nullptr;  // a byte that names no opcode
}

}  // namespace volm::runtime
