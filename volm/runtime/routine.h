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
  datatypes::CallFields fields;
  std::string name;
  std::uint64_t point = 0;
  // Callable from outside and not from code (its callsite kind is not local).
  bool endpoint = false;
  Instructions instructs;

  const datatypes::CallFields& Callfields() const override { return fields; }
  // Pushes the frame {"routine", Name, Point} and runs the instructions;
  // RuntimeError "max call depth reached" when the stack is full.
  Expected<RegisterSet> Execute(InterpreterEngine& engine, const RegisterSet& inputs) const override;
  std::string_view Name() const override { return name; }
  std::uint64_t Point() const override { return point; }
  std::string_view FrameScope() const override { return "routine"; }
  const Instructions* Body() const override { return &instructs; }

  support::Status Zunarize(zuna::Zunarizer& z) const;
  support::Status Dezunarize(zuna::Dezunarizer& d);
};

class RoutineMethod final : public Method {
 public:
  datatypes::CallFields fields;
  std::string name;
  std::uint64_t point = 0;
  opcode::MethodCode code{};
  // The class the method belongs to.
  datatypes::DatatypePtr datatype;
  Instructions instructs;

  const datatypes::CallFields& Callfields() const override { return fields; }
  // Like Routine's, with the frame {class text, Name, Point}.
  Expected<RegisterSet> Execute(InterpreterEngine& engine, const RegisterSet& inputs) const override;
  std::string_view Name() const override { return name; }
  std::uint64_t Point() const override { return point; }
  // The text of the class type ("null" without one), made once per type.
  std::string_view FrameScope() const override;
  const Instructions* Body() const override { return &instructs; }
  opcode::MethodCode Code() const override { return code; }
  const datatypes::DatatypePtr& Datatype() const override { return datatype; }

  // Fails when the datatype has no binary form.
  support::Status Zunarize(zuna::Zunarizer& z) const;
  support::Status Dezunarize(zuna::Dezunarizer& d);

 private:
  // FrameScope's text and the type it was made of: the public datatype may
  // be replaced, and the text is made again then.
  mutable std::string scope_;
  mutable datatypes::DatatypePtr scopeOf_;
  mutable bool scoped_ = false;
};

// The standalone ZUNA bytes of a routine or method, and back.
support::Result<support::Bytes> EncodeRoutine(const Routine& routine);
support::Result<Routine> DecodeRoutine(std::span<const std::uint8_t> data);
support::Result<support::Bytes> EncodeRoutineMethod(const RoutineMethod& method);
support::Result<RoutineMethod> DecodeRoutineMethod(std::span<const std::uint8_t> data);

}  // namespace volm::runtime
