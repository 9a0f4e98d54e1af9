#pragma once
// The builtin set: what the VM offers without code of the logic. The builtin
// methods of the primitive types and of the builtin context classes (taken
// from the value types' method tables), and the library builtins that CALLB
// calls by pointer. Built once per engine runtime and read-only afterwards,
// so engines on any thread share it.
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

class BuiltinMethod final : public Method {
 public:
  explicit BuiltinMethod(const values::ValueMethod& method);

  datatypes::CallFields fields;
  std::string name;
  std::uint64_t cost = 0;
  opcode::MethodCode code{};
  datatypes::DatatypePtr datatype;

  const datatypes::CallFields& Callfields() const override { return fields; }
  // Frame {type text, Name, Code}; FuelError "fuel exhausted" (traced, the
  // frame included) when Cost cannot be paid, and the runner does not run.
  Expected<RegisterSet> Execute(InterpreterEngine& engine, const RegisterSet& inputs) const override;
  std::string_view Name() const override { return name; }
  std::uint64_t Point() const override { return static_cast<std::uint8_t>(code); }
  std::string_view FrameScope() const override { return scope_; }
  opcode::MethodCode Code() const override { return code; }
  const datatypes::DatatypePtr& Datatype() const override { return datatype; }

 private:
  values::MethodRunner runner_;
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

// 256 method entries by method code; nullptr where the type has none.
using MethodEntries = std::array<std::unique_ptr<const BuiltinMethod>, 256>;

struct BuiltinClass {
  datatypes::DatatypePtr datatype;
  MethodEntries methods;
};

class BuiltinSet {
 public:
  BuiltinSet() = default;
  BuiltinSet(BuiltinSet&&) = default;
  BuiltinSet& operator=(BuiltinSet&&) = default;

  // By primitive type code: bool, bytes, string, address, u64, i64, u256, i256.
  std::map<datatypes::PrimitiveCode, MethodEntries> methods;
  // By class name: "Interaction", "Environment", "LogicContext", "ParticipantContext".
  std::map<std::string, BuiltinClass, std::less<>> classes;
  // By library pointer.
  std::map<std::uint64_t, std::unique_ptr<const Builtin>> library;

  // The method with that code of a primitive type or builtin class; nullptr
  // for other kinds of type and where there is none.
  const BuiltinMethod* LookupMethod(const datatypes::Datatype& type, opcode::MethodCode code) const;
  // The library builtin at the pointer, or nullptr.
  const Builtin* LookupBuiltin(std::uint64_t ptr) const;

 private:
  // Methods again, indexed by primitive code + 2, for the lookups of every
  // special-method call.
  std::array<const MethodEntries*, 11> byPrimitive_{};
  friend BuiltinSet NewBuiltinSet(std::vector<Builtin> library);
};

// The set with the given library builtins, the builtin classes and the
// methods of the primitive types.
BuiltinSet NewBuiltinSet(std::vector<Builtin> library = {});

}  // namespace volm::runtime
