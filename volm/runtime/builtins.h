#pragma once
// The builtin set: what the VM offers without code of the logic. The builtin
// methods of the primitive types and of the builtin context classes (the
// value types' constant method tables, each method wrapped for the engine
// when it is first looked up, once for the whole program), and the library
// builtins that CALLB calls by pointer. Built once per engine runtime and
// read-only afterwards, so engines on any thread share it.
//
// Both kinds of entry run as a call level of their own: Execute pushes the
// frame, charges the cost (before the runner runs, unlike an instruction),
// runs the runner and pops the frame.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "volm/datatypes/datatype.h"
#include "volm/datatypes/fields.h"
#include "volm/runtime/interpreter_engine.h"
#include "volm/values/method.h"

namespace volm::runtime {

// A library builtin's function: the engine (for drivers) and the validated
// inputs set; answers the outputs set or an exception.
using BuiltinRunner = Expected<RegisterSet> (*)(InterpreterEngine& engine, const RegisterSet& inputs);

// A method of a builtin table as the engine calls it. Made the first time
// the method is looked up, with its signature's field tables.
class BuiltinMethod final : public Method {
 public:
  BuiltinMethod(const values::MethodTable& table, const values::ValueMethod& method);

  const datatypes::CallFields& Callfields() const override { return fields_; }
  // Frame {type text, Name, Code}; FuelError "fuel exhausted" (traced, the
  // frame included; "call interrupted" once the tank was stopped) when Cost
  // cannot be paid, and the runner does not run.
  Expected<RegisterSet> Execute(InterpreterEngine& engine, const RegisterSet& inputs) const override;
  std::string_view Name() const override { return method_->name; }
  std::uint64_t Point() const override { return static_cast<std::uint8_t>(method_->code); }
  std::string_view FrameScope() const override { return scope_; }
  opcode::MethodCode Code() const override { return method_->code; }
  const datatypes::DatatypePtr& Datatype() const override { return table_->Owner(); }
  std::uint64_t Cost() const { return method_->cost; }

 private:
  const values::MethodTable* table_;
  const values::ValueMethod* method_;
  datatypes::CallFields fields_;
  std::string scope_;  // the frame's scope: the type's text
};

class Builtin final : public Executable {
 public:
  Builtin(std::string name, std::uint64_t point, std::uint64_t cost, datatypes::CallFields fields,
          BuiltinRunner runner)
      : fields(std::move(fields)), name(std::move(name)), cost(cost), point(point), runner_(runner) {}

  datatypes::CallFields fields;
  std::string name;
  std::uint64_t cost = 0;
  std::uint64_t point = 0;

  const datatypes::CallFields& Callfields() const override { return fields; }
  // Frame {"builtin", Name, Point}, then as BuiltinMethod::Execute.
  Expected<RegisterSet> Execute(InterpreterEngine& engine, const RegisterSet& inputs) const override;
  std::string_view Name() const override { return name; }
  std::uint64_t Point() const override { return point; }
  std::string_view FrameScope() const override { return "builtin"; }

 private:
  BuiltinRunner runner_;
};

class BuiltinSet {
 public:
  BuiltinSet() = default;
  BuiltinSet(BuiltinSet&&) = default;
  BuiltinSet& operator=(BuiltinSet&&) = default;

  // By library pointer.
  std::map<std::uint64_t, std::unique_ptr<const Builtin>> library;

  // The method with that code of a primitive type (bool, bytes, string,
  // address, u64, i64, u256, i256) or builtin class ("Interaction",
  // "Environment", "LogicContext", "ParticipantContext"); nullptr for other
  // kinds of type and where there is none. Every set answers the same
  // method, which lives as long as the program.
  const BuiltinMethod* LookupMethod(const datatypes::Datatype& type, opcode::MethodCode code) const;
  // The library builtin at the pointer, or nullptr.
  const Builtin* LookupBuiltin(std::uint64_t ptr) const;
};

// The set with the given library builtins.
BuiltinSet NewBuiltinSet(std::vector<Builtin> library = {});

}  // namespace volm::runtime
