#pragma once
// Helpers of the handler tests: a scope over a stub engine for running one
// handler at a time, field tables from lists, and the check of a raise.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "volm/runtime/callscope.h"
#include "volm/runtime/tests/stub_engine.h"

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

// A raise by the handler itself: charge 0 and the trace of the root frame.
inline void ExpectRaised(const Continuity& k, std::string_view cls, std::string_view message) {
  ASSERT_EQ(k.mode(), ContinueMode::Exception) << message;
  EXPECT_EQ(k.cost(), 0u);
  EXPECT_EQ(k.exception().Class(), cls);
  EXPECT_EQ(k.exception().Error(), message);
  EXPECT_EQ(k.exception().Trace(), std::vector<std::string>{"runtime.root()"});
}

}  // namespace volm::runtime::testing
