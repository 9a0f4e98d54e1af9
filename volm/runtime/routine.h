#pragma once
// Compiled routines and class methods: what the manifest compiler makes of
// "routine" and "method" elements and what the engine decodes and runs.
//
// ZUNA forms (the compiled element data):
//   Routine:       pack [pack [inputs, outputs], name, point, endpoint, instructions]
//   RoutineMethod: pack [pack [inputs, outputs], name, point, code, instructions,
//                        the class datatype's binary form as one element]
// A null in place of the whole pack decodes as an empty routine or method.
#include <cstdint>
#include <string>

#include "support/error.h"
#include "volm/datatypes/fields.h"
#include "volm/runtime/instruction.h"
#include "volm/runtime/interpreter_engine.h"

namespace zuna {
class Dezunarizer;
class Zunarizer;
}  // namespace zuna

namespace volm::runtime {

class Routine final : public Executable {
 public:
  datatypes::CallFields Fields;
  std::string Name;
  std::uint64_t Point = 0;
  // Callable from outside and not from code (its callsite kind is not local).
  bool Endpoint = false;
  Instructions Instructs;

  const datatypes::CallFields& Callfields() const override { return Fields; }
  // Pushes the frame {"routine", Name, Point} and runs the instructions;
  // RuntimeError "max call depth reached" when the stack is full.
  Expected<RegisterSet> Execute(InterpreterEngine& engine, const RegisterSet& inputs) const override;
  std::string_view name() const override { return Name; }
  std::uint64_t point() const override { return Point; }

  support::Status Zunarize(zuna::Zunarizer& z) const;
  support::Status Dezunarize(zuna::Dezunarizer& d);
};

class RoutineMethod final : public Method {
 public:
  datatypes::CallFields Fields;
  std::string Name;
  std::uint64_t Point = 0;
  opcode::MethodCode Code{};
  // The class the method belongs to.
  datatypes::DatatypePtr Datatype;
  Instructions Instructs;

  const datatypes::CallFields& Callfields() const override { return Fields; }
  // Like Routine's, with the frame {class text, Name, Point}.
  Expected<RegisterSet> Execute(InterpreterEngine& engine, const RegisterSet& inputs) const override;
  std::string_view name() const override { return Name; }
  std::uint64_t point() const override { return Point; }
  opcode::MethodCode code() const override { return Code; }
  const datatypes::DatatypePtr& datatype() const override { return Datatype; }

  // Fails when the datatype has no binary form.
  support::Status Zunarize(zuna::Zunarizer& z) const;
  support::Status Dezunarize(zuna::Dezunarizer& d);
};

// The standalone ZUNA bytes of a routine or method, and back.
support::Result<support::Bytes> EncodeRoutine(const Routine& routine);
support::Result<Routine> DecodeRoutine(std::span<const std::uint8_t> data);
support::Result<support::Bytes> EncodeRoutineMethod(const RoutineMethod& method);
support::Result<RoutineMethod> DecodeRoutineMethod(std::span<const std::uint8_t> data);

}  // namespace volm::runtime
