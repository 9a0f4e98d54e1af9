#pragma once
// The check of a handler's raise, for the handler tests.
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "volm/runtime/continuity.h"

namespace volm::runtime::testing {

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
