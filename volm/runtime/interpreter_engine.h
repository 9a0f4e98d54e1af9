#pragma once
// The engine as the interpreter sees it. The loop, the handlers and the
// builtins reach the engine of the running call only through
// InterpreterEngine; the VM's engine implements it. Executable and Method are
// what InterpreterEngine::Run runs: routines and library builtins, class
// methods and builtin methods.
//
// Lookups answer pointers that stay valid for the engine's lifetime (the
// engine caches decoded elements and never drops them; builtin entries live
// in the runtime's builtin set).
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "support/error.h"
#include "volm/datatypes/datatype.h"
#include "volm/datatypes/fields.h"
#include "volm/drivers/drivers.h"
#include "volm/opcode/opcode.h"
#include "volm/runtime/callstack.h"
#include "volm/runtime/continuity.h"
#include "volm/runtime/fueltank.h"
#include "volm/runtime/instruction.h"
#include "volm/values/registerset.h"

namespace volm::runtime {

using exception::Exception;
using exception::Expected;
using values::Register;
using values::RegisterSet;

class Callscope;
class InterpreterEngine;
struct Constant;
class Routine;
class Builtin;

// A handler: runs one instruction on the scope with its operand bytes (as
// many as the opcode table gives the opcode) and says what to charge and how
// to go on.
using InstructionFunc = Continuity (*)(Callscope& scope, std::span<const std::uint8_t> args);

// One handler slot per opcode byte; bytes without a handler hold nullptr.
using InstructionSet = std::array<InstructionFunc, 256>;

// Whether the table holds the handler of every opcode of the opcode list
// and nothing else (interpreter.cpp). The loop then runs an instruction's
// handler without looking its slot up.
bool IsStandard(const InstructionSet& set);

class Executable {
 public:
  virtual ~Executable() = default;
  virtual const datatypes::CallFields& Callfields() const = 0;
  // Runs the callee as one call level: pushes its frame, does the work and
  // pops the frame. Inputs have been validated by InterpreterEngine::Run.
  virtual Expected<RegisterSet> Execute(InterpreterEngine& engine, const RegisterSet& inputs) const = 0;
  virtual std::string_view Name() const = 0;
  virtual std::uint64_t Point() const = 0;
  // The scope of the callee's frame: "routine", "builtin", or the text of
  // the type a method belongs to. It lives as long as the callee.
  virtual std::string_view FrameScope() const = 0;
  // The code of a routine or compiled class method, which the loop runs as
  // a level of its own run; nullptr for the builtins.
  virtual const Instructions* Body() const { return nullptr; }
};

class Method : public Executable {
 public:
  virtual opcode::MethodCode Code() const = 0;
  // The type the method belongs to.
  virtual const datatypes::DatatypePtr& Datatype() const = 0;
};

// The operations the loop makes on every instruction (fuel, the running
// frame, the handler slot) and those of every call level (frames) work on
// the engine's own fuel tank, call stack and handler table, which the
// implementation hands the constructor: they are plain calls, not virtual
// ones. The rest are the implementation's.
class InterpreterEngine {
 public:
  virtual ~InterpreterEngine() = default;

  // Charges amount; false, with nothing charged, when less is left.
  bool FuelBurn(std::uint64_t amount) { return fueltank_->Exhaust(amount); }
  std::uint64_t FuelLevel() const { return fueltank_->Level(); }
  // One line per frame of the call stack, outermost first.
  std::vector<std::string> GetCalltrace() const { return callstack_->Trace(); }
  virtual support::Result<const Constant*> GetConstant(std::uint64_t ptr) = 0;
  // nullptr when there is none.
  virtual std::shared_ptr<drivers::Cryptography> GetCryptoDriver() = 0;
  virtual std::shared_ptr<drivers::Environment> GetEnvDriver() = 0;
  virtual std::shared_ptr<drivers::Interaction> GetIxnDriver() = 0;
  // The logic's own storage; nullptr when there is none.
  virtual std::shared_ptr<drivers::Context> GetPersistentDriver() = 0;
  // The fields of the logic's persistent state; nullptr when it has none.
  virtual datatypes::FieldsPtr GetPersistentStateFields() = 0;
  virtual support::Result<const Routine*> GetRoutine(std::uint64_t ptr) = 0;
  // The sender's storage; nullptr when there is none.
  virtual std::shared_ptr<drivers::Context> GetSenderEphemeralDriver() = 0;
  virtual support::Result<datatypes::DatatypePtr> GetTypedef(std::uint64_t ptr) = 0;
  // Marks the innermost frame with the running instruction, an op of the
  // program, which stays alive while that frame is on the stack.
  void InjectCallpoint(const Program& program, const Op* op) { callstack_->Inject(program, op); }
  // The library builtin at the pointer, or nullptr.
  virtual const Builtin* LookupBuiltin(std::uint64_t ptr) = 0;
  InstructionFunc LookupInstruction(opcode::OpCode op) const { return (*instructions_)[static_cast<std::uint8_t>(op)]; }
  // The method with that code of that type, or nullptr.
  virtual const Method* LookupMethod(const datatypes::DatatypePtr& type, opcode::MethodCode code) = 0;
  void PopCallframe() { callstack_->Pop(); }
  // false at the depth limit.
  bool PushCallframe(const Callframe& frame) { return callstack_->Push(frame); }
  bool PushCallframe(std::string_view scope, std::string_view label, std::uint64_t point) {
    return callstack_->Push(scope, label, point);
  }
  // Validates the inputs against the callee's input fields, executes it,
  // validates (and fills) its outputs against its output fields.
  virtual Expected<RegisterSet> Run(const Executable& callee, const RegisterSet& inputs) = 0;

  // The handler table, for the loop to read once per run.
  const InstructionSet& Instructions() const { return *instructions_; }
  // Whether that table is the standard one (IsStandard), decided when the
  // engine is made: the table must not change while an engine uses it.
  bool StandardInstructions() const { return standard_; }
  Fueltank& Tank() const { return *fueltank_; }
  Callstack& Stack() const { return *callstack_; }

 protected:
  // All three must outlive the engine (or be replaced before they go).
  InterpreterEngine(const InstructionSet& instructions, Fueltank& fueltank, Callstack& callstack)
      : instructions_(&instructions),
        fueltank_(&fueltank),
        callstack_(&callstack),
        standard_(IsStandard(instructions)) {}
  InterpreterEngine(const InterpreterEngine&) = default;
  InterpreterEngine& operator=(const InterpreterEngine&) = default;

  // A copy of an engine that runs its own call gets its own stack; copies
  // share the tank.
  void SetCallstack(Callstack& callstack) { callstack_ = &callstack; }
  void SetFueltank(Fueltank& fueltank) { fueltank_ = &fueltank; }

 private:
  const InstructionSet* instructions_;
  Fueltank* fueltank_;
  Callstack* callstack_;
  bool standard_;
};

}  // namespace volm::runtime
