#include "volm/runtime/interpreter.h"

#include "support/format.h"
#include "volm/runtime/handlers.h"
#include "volm/runtime/hotpath.h"
#include "volm/runtime/levels.h"
#include "volm/runtime/program.h"
#include "volm/values/budget.h"

namespace volm::runtime {
namespace {

using exception::BuiltinException;

[[gnu::cold]] Exception fail(InterpreterEngine& engine, BuiltinException cls, std::string message) {
  return exception::NewException(cls, std::move(message)).Traced(engine.GetCalltrace());
}

[[gnu::cold]] Exception exhausted(Callscope& scope) {
  return exception::NewException(BuiltinException::FuelError, std::string(scope.engine.Tank().Refusal()))
      .Traced(scope.Trace());
}

// Values made by the instruction at op took the call's memory past its
// limit: it raises, as if its handler had. Only handlers make values; the
// inline paths work on scalars in place or move values that exist.
[[gnu::cold]] const Op* overMemory(Callscope& scope) { return scope.Raise(values::MemoryLimitExceeded()); }

[[gnu::cold]] Exception raised(Callscope& scope) {
  Exception e = std::move(*scope.raised);
  scope.raised.reset();
  return e;
}

// The loop over a decoded program: one indirect jump per instruction, to the
// code of its kind. Block instructions run on fuel that the block's head
// charged; After instructions are charged once they ran. A call of a
// routine or compiled method runs as a level of this run (levels.h): the
// loop goes on in the callee's code and, when it halts or raises, with the
// calling op, which is then charged like any After op.
Expected<RegisterSet> execute(Callscope& base, const Program& program) {
  static const void* const kLabels[kKinds] = {
#define VOLM_LABEL(name, ...) &&run_##name,
#define VOLM_NO_LABEL(...)
      VOLM_OPCODES(VOLM_LABEL, VOLM_LABEL, VOLM_NO_LABEL)
#undef VOLM_LABEL
#undef VOLM_NO_LABEL
      &&halt,
      &&raise,
      &&halt,  // Jumped: never answered inside a program
      &&halt,  // Called: taken at the call ops
      &&branch,
  };
  Callscope* scope = &base;
  Levels levels(base);
  Fueltank& tank = base.engine.Tank();
  Code code = CodeOf(base);
  const Op* op = program.Ops();
  const Op* next = nullptr;
#define VOLM_DISPATCH() goto* kLabels[static_cast<std::size_t>(op->kind)]
// Ends the innermost level with an exception: the run's result at the run's
// own level, else the calling op's raise.
#define VOLM_FAIL(e)                                      \
  do {                                                    \
    if (!levels.Nested()) return std::unexpected(e);      \
    scope = levels.Unwind(e);                             \
    goto resume;                                          \
  } while (0)
  if (op->Is(Op::kEnter) && !tank.Exhaust(op->block)) goto exact;
  VOLM_DISPATCH();

  // The code of each kind, by how its row is charged: its common case
  // inline (Hot), else its handler. (The labels are run_ and the mnemonic:
  // a system header defines L_INCR.)
#define VOLM_RUN_Ahead(name, kind, handler)          \
  run_##name:                                        \
  if (const Op* hot = Hot<kind>(code, op, *scope)) [[likely]] { \
    op = hot;                                        \
    VOLM_DISPATCH();                                 \
  }                                                  \
  scope->at = op;                                    \
  op = handler(*scope, op);                          \
  if (values::MemoryOver()) [[unlikely]]             \
    op = overMemory(*scope);                         \
  VOLM_DISPATCH();
#define VOLM_RUN_Last VOLM_RUN_Ahead
  // A Head does no work of its own: it pays for its block.
#define VOLM_RUN_Head(name, kind, handler)               \
  run_##name:                                            \
  if (!tank.Exhaust(op->block)) [[unlikely]] goto exact; \
  ++op;                                                  \
  VOLM_DISPATCH();
  // The call ops may leave their call to the loop. A CALLR through the
  // pointer of a routine that this run called before calls it again
  // without looking it up, when its arguments are a call-argument value.
#define VOLM_RUN_After(name, kind, handler)                                      \
  run_##name:                                                                    \
  scope->at = op;                                                                \
  if constexpr (kind == Kind::CALLR) {                                           \
    if (const Executable* known = levels.Known(code.regs[op->b])) [[likely]] {   \
      if (auto* args = code.regs[op->c].As<values::Callargs>()) [[likely]] {     \
        scope->Call(*known, args->Registers());                                  \
        goto call;                                                               \
      }                                                                          \
    }                                                                            \
  }                                                                              \
  next = handler(*scope, op);                                                    \
  if constexpr (kind == Kind::CALLR) {                                           \
    if (next == &kCall) {                                                        \
      levels.Remember(code.regs[op->b], *scope->callee);                         \
      goto call;                                                                 \
    }                                                                            \
  }                                                                              \
  if constexpr (kind == Kind::CALLM) {                                           \
    if (next == &kCall) goto call;                                               \
  }                                                                              \
  goto after;
#define VOLM_RUN_OP(name, byte, args, pattern, fuel, failing, charging, meaning) \
  VOLM_RUN_##charging(name, Kind::name, exec##name)
#define VOLM_RUN_LDPTR(name, byte, args, pattern, fuel, failing, charging, meaning) \
  VOLM_RUN_##charging(name, Kind::LDPTR1, execLDPTR)
#define VOLM_NO_RUN(...)
  VOLM_OPCODES(VOLM_RUN_OP, VOLM_RUN_LDPTR, VOLM_NO_RUN)
#undef VOLM_RUN_Ahead
#undef VOLM_RUN_Last
#undef VOLM_RUN_Head
#undef VOLM_RUN_After
#undef VOLM_RUN_OP
#undef VOLM_RUN_LDPTR
#undef VOLM_NO_RUN

branch: {
  // The comparison and the JUMPI at once, when both would run in place
  // and the fuel pays for both: the same register write, charge and jump.
  const Register& x = code.regs[op->b];
  const Register& y = code.regs[op->c];
  const std::uint64_t compare = InlineCost(op->imm, x.GetTag());
  const std::uint64_t truth = op->imm >> 48;
  if (x.GetTag() == y.GetTag() && compare != kNoInline && scope->frameFits == Callscope::kFits) [[likely]] {
    const bool taken = hot::Compare(static_cast<Kind>(op->d), x, y);
    constexpr std::uint64_t kBase = opcode::Fuel(opcode::OpCode::LT);
    constexpr std::uint64_t kJump = 10;
    const Op* to = taken ? hot::Target(code, op[1].a) : op + 2;
    if (to != nullptr && tank.Exhaust(kBase + compare + truth + (taken ? kJump : 0))) [[likely]] {
      code.regs[op->a] = values::Bool(taken);
      op = to;
      if (op->Is(Op::kEnter) && !tank.Exhaust(op->block)) [[unlikely]] goto exact;
      VOLM_DISPATCH();
    }
  }
  // Otherwise the comparison runs on its own, then the JUMPI.
  scope->at = op;
  next = kExec[op->d](*scope, op);
  goto after;
}

call:
  // The callee's code runs next, as a level of this run; a refusal is the
  // call op's raise.
  if (Callscope* callee = levels.Enter(*scope)) [[likely]] {
    scope = callee;
    code = CodeOf(*scope);
    op = scope->program->Ops();
    if (op->Is(Op::kEnter) && !tank.Exhaust(op->block)) goto exact;
    VOLM_DISPATCH();
  }
  next = &kRaised;
  goto after;

resume:
  // Back at the calling op of the level just left, with what it answered.
  code = CodeOf(*scope);
  op = scope->at;
  next = &kRaised;
  goto after;

after:
  // Charged once the handler ran, so its work stays done when the charge
  // fails; a raise charges what its handler said instead.
  if (values::MemoryOver()) [[unlikely]] next = overMemory(*scope);
  if (next->kind == Kind::Raised) [[unlikely]] goto raise;
  if (!tank.Exhaust(AddFuel(op->fuel, std::exchange(scope->extra, 0)))) [[unlikely]] VOLM_FAIL(exhausted(*scope));
  op = next;
  if (op->Is(Op::kEnter) && !tank.Exhaust(op->block)) [[unlikely]] goto exact;
  VOLM_DISPATCH();

raise:
  // A block instruction ran on prepaid fuel: what did not run is given back
  // before the raise is charged.
  if (!scope->at->Is(Op::kAfter)) tank.Refund(Program::Unrun(scope->at));
  if (!tank.Exhaust(scope->raiseCharge)) [[unlikely]] {
    scope->raised.reset();
    VOLM_FAIL(exhausted(*scope));
  }
  VOLM_FAIL(raised(*scope));

exact:
  // The tank does not hold the base fuel of the block at op: its
  // instructions run one by one, each charged once it ran, so the one whose
  // charge fails is the one that fails.
  for (;;) {
    scope->at = op;
    next = kExec[static_cast<std::size_t>(op->kind)](*scope, op);
    if (values::MemoryOver()) [[unlikely]] next = overMemory(*scope);
    if (next->kind == Kind::Raised) {
      if (!tank.Exhaust(scope->raiseCharge)) {
        scope->raised.reset();
        VOLM_FAIL(exhausted(*scope));
      }
      VOLM_FAIL(raised(*scope));
    }
    if (!tank.Exhaust(op->fuel)) VOLM_FAIL(exhausted(*scope));
    op = next;
    if (op->Is(Op::kHead) || op->Is(Op::kAfter) || op->kind == Kind::Halt) break;
  }
  if (op->Is(Op::kEnter) && !tank.Exhaust(op->block)) goto exact;
  VOLM_DISPATCH();

halt:
  if (!levels.Nested()) return std::move(scope->outputs);
  // The callee's outputs go to the calling op, which is charged next.
  scope = levels.Return(next);
  code = CodeOf(*scope);
  op = scope->at;
  goto after;
#undef VOLM_DISPATCH
#undef VOLM_FAIL
}

// An engine whose handler table is not the standard one runs each
// instruction through its slot there, looked up as it comes.
[[gnu::noinline]] Expected<RegisterSet> runFromTable(InterpreterEngine& engine, const Instructions& instructions,
                                                     const RegisterSet& inputs) {
  Callscope scope(engine, inputs);
  const InstructionSet& handlers = engine.Instructions();
  // The frame is marked with the decoded ops: the code itself runs here.
  const Program& program = instructions.Decoded();
  const std::uint64_t count = instructions.Len();
  std::uint64_t line = 0;
  while (line < count) {
    const Instruction& ins = instructions[line];
    engine.InjectCallpoint(program, program.Ops() + line);
    const InstructionFunc handler = handlers[static_cast<std::uint8_t>(ins.Op())];
    if (handler == nullptr) {
      return std::unexpected(fail(engine, BuiltinException::RuntimeError,
                                  "invalid opcode: " + support::HexUint(static_cast<std::uint8_t>(ins.Op()))));
    }
    const Continuity next = handler(scope, ins.Args());
    if (!engine.FuelBurn(next.cost())) {
      return std::unexpected(fail(engine, BuiltinException::FuelError, std::string(engine.Tank().Refusal())));
    }
    if (values::MemoryOver()) [[unlikely]] {
      return std::unexpected(fail(engine, BuiltinException::RuntimeError, "memory limit exceeded"));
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

Expected<RegisterSet> RunInstructions(InterpreterEngine& engine, const Instructions& instructions,
                                      const RegisterSet& inputs) {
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
