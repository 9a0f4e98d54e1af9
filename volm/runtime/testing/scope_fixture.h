#pragma once
// A scope over a stub engine for running one handler at a time, for the
// interpreter's tests and benchmarks; field tables from lists and a register
// as text.
#include <cstdint>
#include <string>
#include <vector>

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

// "type:value", the value in the plain text of support::FormatV: "u64:5",
// "i64:-3".
inline std::string Show(const Register& r) { return r.Type()->String() + ":" + support::FormatV(r.Norm()); }

}  // namespace volm::runtime::testing
