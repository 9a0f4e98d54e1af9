#pragma once
// What an instruction function (one instruction run on its own, the slots
// of the engine's handler table) answers: the fuel to charge and how a loop
// goes on. Four kinds: go on with the next line, stop, jump to a line, or end
// the run with an exception.
#include <cstdint>
#include <optional>
#include <utility>

#include "volm/exception/exception.h"

namespace volm::runtime {

enum class ContinueMode : std::uint8_t { Ok = 0, Term = 1, Jump = 2, Exception = 3 };

class Continuity {
 public:
  std::uint64_t cost() const { return cost_; }
  ContinueMode mode() const { return mode_; }
  // The target line of a jump.
  std::uint64_t jumpdest() const { return jumpdest_; }
  // The exception of the Exception kind.
  const exception::Exception& exception() const { return *exception_; }

 private:
  friend Continuity continueOk(std::uint64_t consumed);
  friend Continuity continueTerm();
  friend Continuity continueJump(std::uint64_t consumed, std::uint64_t jumpdest);
  friend Continuity continueException(std::uint64_t consumed, exception::Exception e);

  Continuity(ContinueMode mode, std::uint64_t cost) : cost_(cost), mode_(mode) {}

  std::uint64_t cost_;
  std::uint64_t jumpdest_ = 0;
  std::optional<exception::Exception> exception_;
  ContinueMode mode_;
};

inline Continuity continueOk(std::uint64_t consumed) { return Continuity(ContinueMode::Ok, consumed); }
inline Continuity continueTerm() { return Continuity(ContinueMode::Term, 0); }
inline Continuity continueJump(std::uint64_t consumed, std::uint64_t jumpdest) {
  Continuity c(ContinueMode::Jump, consumed);
  c.jumpdest_ = jumpdest;
  return c;
}
inline Continuity continueException(std::uint64_t consumed, exception::Exception e) {
  Continuity c(ContinueMode::Exception, consumed);
  c.exception_.emplace(std::move(e));
  return c;
}

}  // namespace volm::runtime
