#pragma once
// Helpers of the handler tests: a scope over a stub engine for running one
// handler at a time, field tables from lists, a register as text and the
// check of a raise.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "volm/runtime/callscope.h"
#include "volm/runtime/tests/stub_engine.h"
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

// A raise by the handler: charge 0. A raise of the handler itself carries the
// trace of the root frame; one passed on from a value type's own operation
// (untraced) none.
inline void ExpectRaised(const Continuity& k, std::string_view cls, std::string_view message, bool traced = true) {
  ASSERT_EQ(k.mode(), ContinueMode::Exception) << message;
  EXPECT_EQ(k.cost(), 0u) << message;
  EXPECT_EQ(k.exception().Class(), cls) << message;
  EXPECT_EQ(k.exception().Error(), message);
  EXPECT_EQ(k.exception().Trace(), traced ? std::vector<std::string>{"runtime.root()"} : std::vector<std::string>{})
      << message;
}

}  // namespace volm::runtime::testing
