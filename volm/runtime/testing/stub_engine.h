#pragma once
// A small InterpreterEngine for the interpreter's tests and benchmarks: a
// fuel tank, a call stack with the root frame pushed, element tables filled
// by the test, the runtime's handler table and builtin set. Run executes the
// callee between the checks that the real engine makes.
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "volm/runtime/builtins.h"
#include "volm/runtime/callstack.h"
#include "volm/runtime/constant.h"
#include "volm/runtime/execute.h"
#include "volm/runtime/fueltank.h"
#include "volm/datatypes/named.h"
#include "volm/runtime/interpreter.h"
#include "volm/runtime/routine.h"
#include "support/invariant.h"

namespace volm::runtime::testing {

class StubEngine final : public InterpreterEngine {
 public:
  explicit StubEngine(std::uint64_t fuel = 1'000'000, const BuiltinSet* builtins = nullptr,
                      const InstructionSet& handlers = Handlers())
      : InterpreterEngine(handlers, tank, stack), tank(fuel), builtins_(builtins ? builtins : &DefaultBuiltins()) {
    stack.Push(Callframe("runtime", "root", 0));
  }

  static const BuiltinSet& DefaultBuiltins() {
    static const BuiltinSet set = NewBuiltinSet();
    return set;
  }
  static const InstructionSet& Handlers() {
    static const InstructionSet set = NewInstructionSet();
    return set;
  }

  Fueltank tank;
  Callstack stack;
  std::map<std::uint64_t, Routine> routines;
  std::map<std::uint64_t, Constant> constants;
  std::map<std::uint64_t, datatypes::DatatypePtr> typedefs;
  // Compiled methods by the text of their type and their code; they take
  // precedence over the builtin set, so a test may give any type a method.
  std::map<std::pair<std::string, std::uint8_t>, RoutineMethod> methods;
  // Compiled methods by element pointer, found as the real engine finds
  // them: through the method table of the receiver's class.
  std::map<std::uint64_t, RoutineMethod> methodElements;
  datatypes::FieldsPtr persistentFields;
  std::shared_ptr<drivers::Context> persistent;
  std::shared_ptr<drivers::Context> sender;
  std::shared_ptr<drivers::Interaction> interaction;
  std::shared_ptr<drivers::Environment> environment;
  std::shared_ptr<drivers::Cryptography> crypto;
  // Calls of Run, for tests that count method calls.
  int runs = 0;

  std::uint64_t Consumed() const { return tank.Consumed(); }

  support::Result<const Constant*> GetConstant(std::uint64_t ptr) override {
    const auto it = constants.find(ptr);
    if (it == constants.end()) return support::Failf("could not find element at {:#x}", ptr);
    return &it->second;
  }
  std::shared_ptr<drivers::Cryptography> GetCryptoDriver() override { return crypto; }
  std::shared_ptr<drivers::Environment> GetEnvDriver() override { return environment; }
  std::shared_ptr<drivers::Interaction> GetIxnDriver() override { return interaction; }
  std::shared_ptr<drivers::Context> GetPersistentDriver() override { return persistent; }
  datatypes::FieldsPtr GetPersistentStateFields() override { return persistentFields; }
  support::Result<const Routine*> GetRoutine(std::uint64_t ptr) override {
    const auto it = routines.find(ptr);
    if (it == routines.end()) return support::Failf("could not find element at {:#x}", ptr);
    return &it->second;
  }
  std::shared_ptr<drivers::Context> GetSenderEphemeralDriver() override { return sender; }
  support::Result<datatypes::DatatypePtr> GetTypedef(std::uint64_t ptr) override {
    const auto it = typedefs.find(ptr);
    if (it == typedefs.end()) return support::Failf("could not find element at {:#x}", ptr);
    return it->second;
  }
  const Builtin* LookupBuiltin(std::uint64_t ptr) override { return builtins_->LookupBuiltin(ptr); }
  const Method* LookupMethod(const datatypes::DatatypePtr& type, opcode::MethodCode code) override {
    if (type->Kind() == datatypes::Kind::Class && !methodElements.empty()) {
      const auto& table = static_cast<const datatypes::Class&>(*type).Methods();
      if (const auto entry = table.find(code); entry != table.end()) {
        if (const auto it = methodElements.find(entry->second); it != methodElements.end()) return &it->second;
      }
    }
    if (!methods.empty()) {
      const auto it = methods.find({type->String(), static_cast<std::uint8_t>(code)});
      if (it != methods.end()) return &it->second;
    }
    return builtins_->LookupMethod(*type, code);
  }
  // The engine's checks around Execute: inputs against the input fields,
  // outputs (filled) against the output fields.
  Expected<RegisterSet> Run(const Executable& callee, const RegisterSet& inputs) override {
    ++runs;
    if (auto in = CheckInputs(*this, callee, inputs); !in) return std::unexpected(in.error());
    auto out = callee.Execute(*this, inputs);
    if (!out) return out;
    if (auto checked = CheckOutputs(*this, callee, *out); !checked) return std::unexpected(checked.error());
    return out;
  }

 private:
  const BuiltinSet* builtins_;
};

// Instructions from (opcode, operands) pairs; aborts the test binary on a
// malformed one.
inline Instructions Code(std::initializer_list<std::pair<opcode::OpCode, std::vector<std::uint8_t>>> list) {
  std::vector<Instruction> out;
  for (const auto& [op, args] : list) {
    auto ins = Instruction::New(op, args);
    if (!ins) support::Abort("bad test instruction: " + ins.error().Message());
    out.push_back(*ins);
  }
  return Instructions(std::move(out));
}

}  // namespace volm::runtime::testing
