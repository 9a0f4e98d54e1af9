#pragma once
// A scope over a stub engine for running one handler at a time, for the
// interpreter's tests and benchmarks; field tables from lists and a register
// as text.
#include <cstdint>
#include <string>
#include <vector>

#include "volm/datatypes/named.h"
#include "volm/runtime/callscope.h"
#include "volm/runtime/testing/stub_engine.h"
#include "support/format.h"

namespace volm::runtime::testing {

struct ScopeFixture {
  explicit ScopeFixture(std::uint64_t fuel = 1'000'000) : engine(fuel) {}

  StubEngine engine;
  RegisterSet inputs;
  Callscope scope{engine, inputs};

  Continuity run(InstructionFunc f, std::vector<std::uint8_t> args) { return f(scope, args); }
};

inline datatypes::TypeFields Fields(std::vector<datatypes::TypeField> list) {
  return datatypes::TypeFields::New(std::move(list)).value();
}

// A class Counter without fields whose method 16, Inc, is compiled code at
// element pointer `point` that answers its u64 argument x plus one as y.
struct CounterClass {
  datatypes::DatatypePtr type;
  RoutineMethod inc;
};
inline CounterClass Counter(std::uint64_t point) {
  const auto u64 = datatypes::PrimitiveType(datatypes::PrimitiveCode::U64);
  CounterClass c{datatypes::NewClass("Counter", datatypes::EmptyFields(), {{opcode::MethodCode{16}, point}}), {}};
  c.inc.name = "Inc";
  c.inc.point = point;
  c.inc.code = opcode::MethodCode{16};
  c.inc.datatype = c.type;
  c.inc.fields.Inputs = Fields({{"self", c.type}, {"x", u64}});
  c.inc.fields.Outputs = Fields({{"y", u64}});
  using opcode::OpCode;
  c.inc.instructs = Code({{OpCode::OBTAIN, {1, 1}}, {OpCode::INCR, {1}}, {OpCode::YIELD, {1, 0}}});
  return c;
}

// "type:value", the value in the plain text of support::FormatV: "u64:5",
// "i64:-3".
inline std::string Show(const Register& r) { return r.Type()->String() + ":" + support::FormatV(r.Norm()); }

}  // namespace volm::runtime::testing
