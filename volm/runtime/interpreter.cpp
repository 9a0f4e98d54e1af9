#include "volm/runtime/interpreter.h"

#include "support/format.h"
#include "volm/runtime/handlers.h"

namespace volm::runtime {
namespace {

using exception::BuiltinException;

[[gnu::cold]] Exception fail(Engine& engine, BuiltinException cls, std::string message) {
  return exception::NewException(cls, std::move(message)).Traced(engine.GetCalltrace());
}

// An engine whose handler table is not the standard one: the instruction's
// slot in it, or "invalid opcode" for an empty slot.
[[gnu::noinline]] Continuity runFromTable(Engine& engine, const InstructionSet& handlers, Callscope& scope,
                                          const Instruction& ins) {
  const InstructionFunc handler = handlers[static_cast<std::uint8_t>(ins.Op())];
  if (handler == nullptr) {
    return continueException(0, fail(engine, BuiltinException::RuntimeError,
                                      "invalid opcode: " + support::HexUint(static_cast<std::uint8_t>(ins.Op()))));
  }
  return handler(scope, ins.Args());
}

}  // namespace

Expected<RegisterSet> RunInstructions(Engine& engine, const Instructions& instructions, const RegisterSet& inputs) {
  Callscope scope(engine, inputs, instructions.Registers());
  const InstructionSet& handlers = engine.Instructions();
  const bool standard = engine.StandardInstructions();
  const Instruction* code = instructions.data();
  const std::uint64_t count = instructions.Len();
  std::uint64_t line = 0;
  while (line < count) {
    const Instruction& ins = code[line];
    engine.InjectCallpoint(line, ins);
    Continuity next = standard ? ExecOf(ins.Op())(scope, ins.Args()).WithBase(opcode::Fuel(ins.Op()))
                               : runFromTable(engine, handlers, scope, ins);
    // Charged before the mode is looked at: a raise or a jump pays too, and
    // the handler's register writes stay done when the charge fails.
    if (!engine.FuelBurn(next.cost())) [[unlikely]] {
      return std::unexpected(fail(engine, BuiltinException::FuelError, "fuel exhausted"));
    }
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
        if (dest >= count) [[unlikely]] {
          return std::unexpected(fail(engine, BuiltinException::RuntimeError, "invalid jump: out of bounds"));
        }
        if (code[dest].Op() != opcode::OpCode::DEST) [[unlikely]] {
          return std::unexpected(fail(engine, BuiltinException::RuntimeError, "invalid jump destination"));
        }
        line = dest;
        break;
      }
    }
  }
  return std::move(scope.outputs);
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
