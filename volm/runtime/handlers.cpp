#include "volm/runtime/handlers.h"

#include "volm/runtime/interpreter.h"

namespace volm::runtime {
namespace {

using opcode::OpCode;

// LDPTRn has n + 1 operand bytes.
OpCode ldptrOf(Args args) { return static_cast<OpCode>(static_cast<std::uint8_t>(OpCode::LDPTR1) + args.size() - 2); }

}  // namespace

std::uint64_t perElement(std::uint64_t n, OpCode op) {
  const std::uint64_t base = opcode::Fuel(op);
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  return n > (kMax - base) / 5 ? kMax - base : 5 * n;
}

bool affordable(const Callscope& scope, OpCode op, std::uint64_t extra) {
  return opcode::Fuel(op) + extra <= scope.engine.FuelLevel();
}

#define VOLM_STEP(name, ...)                                             \
  Continuity op##name(Callscope& scope, Args args) {                     \
    return exec##name(scope, args).WithBase(opcode::Fuel(OpCode::name)); \
  }
#define VOLM_NO_STEP(...)
VOLM_OPCODES(VOLM_STEP, VOLM_NO_STEP, VOLM_NO_STEP)
#undef VOLM_STEP
#undef VOLM_NO_STEP

Continuity opLDPTR(Callscope& scope, Args args) {
  return execLDPTR(scope, args).WithBase(opcode::Fuel(ldptrOf(args)));
}

InstructionFunc HandlerOf(OpCode op) {
  switch (op) {
#define VOLM_HANDLER_CASE(name, ...) \
  case OpCode::name: return op##name;
#define VOLM_LDPTR_CASE(name, ...) \
  case OpCode::name: return opLDPTR;
#define VOLM_NAMED_CASE(name, byte) \
  case OpCode::name: return nullptr;
    VOLM_OPCODES(VOLM_HANDLER_CASE, VOLM_LDPTR_CASE, VOLM_NAMED_CASE)
#undef VOLM_HANDLER_CASE
#undef VOLM_LDPTR_CASE
#undef VOLM_NAMED_CASE
  }
  return nullptr;  // a byte that names no opcode
}

ExecFunc ExecOf(OpCode op) {
  switch (op) {
#define VOLM_EXEC_CASE(name, ...) \
  case OpCode::name: return exec##name;
#define VOLM_LDPTR_CASE(name, ...) \
  case OpCode::name: return execLDPTR;
#define VOLM_NAMED_CASE(name, byte) \
  case OpCode::name: return nullptr;
    VOLM_OPCODES(VOLM_EXEC_CASE, VOLM_LDPTR_CASE, VOLM_NAMED_CASE)
#undef VOLM_EXEC_CASE
#undef VOLM_LDPTR_CASE
#undef VOLM_NAMED_CASE
  }
  return nullptr;
}

}  // namespace volm::runtime
