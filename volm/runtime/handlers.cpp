#include "volm/runtime/handlers.h"

#include "volm/runtime/interpreter.h"

namespace volm::runtime {

InstructionFunc HandlerOf(opcode::OpCode op) {
  switch (op) {
#define VOLM_HANDLER_CASE(name, ...) \
  case opcode::OpCode::name: return op##name;
#define VOLM_LDPTR_CASE(name, ...) \
  case opcode::OpCode::name: return opLDPTR;
#define VOLM_NAMED_CASE(name, byte) \
  case opcode::OpCode::name: return nullptr;
    VOLM_OPCODES(VOLM_HANDLER_CASE, VOLM_LDPTR_CASE, VOLM_NAMED_CASE)
#undef VOLM_HANDLER_CASE
#undef VOLM_LDPTR_CASE
#undef VOLM_NAMED_CASE
  }
  return nullptr;  // a byte that names no opcode
}

}  // namespace volm::runtime
