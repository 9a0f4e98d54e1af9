#include "volm/runtime/interpreter.h"

#include "support/format.h"
#include "volm/runtime/handlers.h"
#include "volm/runtime/program.h"

namespace volm::runtime {
namespace {

using exception::BuiltinException;

[[gnu::cold]] Exception fail(Engine& engine, BuiltinException cls, std::string message) {
  return exception::NewException(cls, std::move(message)).Traced(engine.GetCalltrace());
}

[[gnu::cold]] Expected<RegisterSet> exhausted(Callscope& scope) {
  return std::unexpected(exception::NewException(BuiltinException::FuelError, "fuel exhausted").Traced(scope.trace()));
}

[[gnu::cold]] Expected<RegisterSet> raised(Callscope& scope) {
  Exception e = std::move(*scope.raised);
  scope.raised.reset();
  return std::unexpected(std::move(e));
}

std::uint64_t saturated(std::uint64_t a, std::uint64_t b) { return b > UINT64_MAX - a ? UINT64_MAX : a + b; }

// The loop over a decoded program: one indirect jump per instruction, to the
// label of its kind, which calls the kind's handler and charges the base
// fuel and the handler's extra charge once it ran.
Expected<RegisterSet> execute(Callscope& scope, const Program& program) {
  static const void* const kLabels[kKinds] = {
#define VOLM_LABEL(name, ...) &&run_##name,
#define VOLM_NO_LABEL(...)
      VOLM_OPCODES(VOLM_LABEL, VOLM_LABEL, VOLM_NO_LABEL)
#undef VOLM_LABEL
#undef VOLM_NO_LABEL
      &&halt,
      &&raise,
      &&halt,  // Jumped: never answered inside a program
  };
  Fueltank& tank = scope.engine.Tank();
  const Op* op = program.Ops();
  const Op* next = nullptr;
#define VOLM_DISPATCH() goto* kLabels[static_cast<std::size_t>(op->kind)]
  VOLM_DISPATCH();

  // (The labels are run_ and the mnemonic: a system header defines L_INCR.)
#define VOLM_RUN_OP(name, ...)  \
  run_##name:                   \
  scope.at = op;                \
  next = exec##name(scope, op); \
  goto charge;
#define VOLM_RUN_LDPTR(name, ...) \
  run_##name:                     \
  scope.at = op;                  \
  next = execLDPTR(scope, op);    \
  goto charge;
#define VOLM_NO_RUN(...)
  VOLM_OPCODES(VOLM_RUN_OP, VOLM_RUN_LDPTR, VOLM_NO_RUN)
#undef VOLM_RUN_OP
#undef VOLM_RUN_LDPTR
#undef VOLM_NO_RUN

charge:
  // Charged once the handler ran, so its register writes stay done when the
  // charge fails; a raise charges what its handler said instead.
  if (next->kind == Kind::Raised) [[unlikely]] goto raise;
  if (!tank.Exhaust(saturated(op->fuel, std::exchange(scope.extra, 0)))) [[unlikely]] return exhausted(scope);
  op = next;
  VOLM_DISPATCH();

raise:
  if (!tank.Exhaust(scope.raiseCharge)) [[unlikely]] {
    scope.raised.reset();
    return exhausted(scope);
  }
  return raised(scope);

halt:
  return std::move(scope.outputs);
#undef VOLM_DISPATCH
}

// An engine whose handler table is not the standard one runs each
// instruction through its slot there, looked up as it comes.
[[gnu::noinline]] Expected<RegisterSet> runFromTable(Engine& engine, const Instructions& instructions,
                                                     const RegisterSet& inputs) {
  Callscope scope(engine, inputs);
  const InstructionSet& handlers = engine.Instructions();
  const std::uint64_t count = instructions.Len();
  std::uint64_t line = 0;
  while (line < count) {
    const Instruction& ins = instructions[line];
    engine.InjectCallpoint(line, ins);
    const InstructionFunc handler = handlers[static_cast<std::uint8_t>(ins.Op())];
    if (handler == nullptr) {
      return std::unexpected(fail(engine, BuiltinException::RuntimeError,
                                  "invalid opcode: " + support::HexUint(static_cast<std::uint8_t>(ins.Op()))));
    }
    const Continuity next = handler(scope, ins.Args());
    if (!engine.FuelBurn(next.cost())) return std::unexpected(fail(engine, BuiltinException::FuelError, "fuel exhausted"));
    switch (next.mode()) {
      case ContinueMode::Ok:
        ++line;
        break;
      case ContinueMode::Term:
        return std::move(scope.outputs);
      case ContinueMode::Exception:
        return std::unexpected(next.exception());
      case ContinueMode::Jump: {
        const std::uint64_t dest = next.jumpdest();
        if (dest >= count) {
          return std::unexpected(fail(engine, BuiltinException::RuntimeError, "invalid jump: out of bounds"));
        }
        if (instructions[dest].Op() != opcode::OpCode::DEST) {
          return std::unexpected(fail(engine, BuiltinException::RuntimeError, "invalid jump destination"));
        }
        line = dest;
        break;
      }
    }
  }
  return std::move(scope.outputs);
}

}  // namespace

Expected<RegisterSet> RunInstructions(Engine& engine, const Instructions& instructions, const RegisterSet& inputs) {
  if (!engine.StandardInstructions()) [[unlikely]] return runFromTable(engine, instructions, inputs);
  const Program& program = instructions.Decoded();
  Callscope scope(engine, inputs, program);
  return execute(scope, program);
}

bool IsStandard(const InstructionSet& set) {
  static const InstructionSet standard = NewInstructionSet();
  return set == standard;
}

InstructionSet NewInstructionSet() {
  InstructionSet set{};
  for (const opcode::OpcodeMetadata& m : opcode::kOpcodeTable) {
    if (m.defined) set[static_cast<std::uint8_t>(m.code)] = HandlerOf(m.code);
  }
  return set;
}

}  // namespace volm::runtime
