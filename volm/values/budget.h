#pragma once
// The memory one call may hold in VM values, apart from its fuel: fuel pays
// for instructions, not for the bytes they make, so a JOIN that doubles a
// text or a COPY of a shared array of arrays could otherwise take the host's
// memory within a small fuel limit.
//
// A MemoryBudget is installed for a call (volm_engine.cpp) and counts the live
// memory of the byte strings, texts, collections and class values made
// while it is installed: their content, 16 bytes per element slot or field,
// and the value itself. Each such value holds a MemoryCharge that gives its
// bytes back when the value goes. Operations whose size is not bounded by
// their operands (a join, a deep copy, a merge, growing, an array's first
// write, splitting into pieces) ask ReserveMemory before they allocate and
// raise RuntimeError "memory limit exceeded", allocating nothing; the others
// are counted as they are made, and the interpreter raises the same
// exception after an instruction that took the budget past its limit.
// Without an installed budget (host code, tests) nothing is limited.
//
// Counted: memory that values hold. Not counted: 256-bit integers and
// addresses (fixed in size), datatypes, call frames.
#include <cstdint>
#include <utility>

#include "volm/exception/exception.h"

namespace volm::values {

class Register;

// The limit of one call.
inline constexpr std::uint64_t kCallMemoryLimit = std::uint64_t{256} << 20;

// Bytes counted per element slot, class field or call argument, and per
// mapping entry (two slots and the entry's own node).
inline constexpr std::uint64_t kSlotBytes = 16;
inline constexpr std::uint64_t kEntryBytes = 64;
// Bytes counted for a value itself, besides what it holds.
inline constexpr std::uint64_t kValueBytes = 64;

class MemoryBudget {
 public:
  // Installs the budget for this thread until it is destroyed; the budget
  // it replaces comes back then.
  explicit MemoryBudget(std::uint64_t limit = kCallMemoryLimit);
  ~MemoryBudget();
  MemoryBudget(const MemoryBudget&) = delete;
  MemoryBudget& operator=(const MemoryBudget&) = delete;

  std::uint64_t Used() const { return used_; }
  std::uint64_t Limit() const { return limit_; }

 private:
  friend class MemoryCharge;
  friend bool Fits(std::uint64_t bytes);
  friend bool MemoryOver();

  std::uint64_t limit_;
  std::uint64_t used_ = 0;
  std::uint32_t serial_;
  MemoryBudget* previous_;
};

namespace detail {
inline thread_local MemoryBudget* currentBudget = nullptr;
// True while the current budget holds more than its limit.
inline thread_local bool budgetOver = false;
}  // namespace detail

// True when the installed budget holds more than its limit: the interpreter
// asks after each instruction.
inline bool MemoryOver() { return detail::budgetOver; }

// True when bytes more fit the installed budget (always without one).
bool Fits(std::uint64_t bytes);

// RuntimeError "memory limit exceeded".
const exception::Exception& MemoryLimitExceeded();

// Nothing when bytes more fit the installed budget, else the memory
// exception. Nothing is taken: the value made afterwards takes its charge.
exception::Outcome ReserveMemory(std::uint64_t bytes);

// Bytes held by one value, taken from the budget installed when it was made
// and given back when the value goes, if that budget is still installed. A
// charge always succeeds: ReserveMemory is the check before allocating.
class MemoryCharge {
 public:
  MemoryCharge() = default;
  explicit MemoryCharge(std::uint64_t bytes) { Add(bytes); }
  ~MemoryCharge() { Sub(bytes_); }
  MemoryCharge(MemoryCharge&& o) noexcept : bytes_(std::exchange(o.bytes_, 0)), serial_(o.serial_) {}
  MemoryCharge& operator=(MemoryCharge&& o) noexcept {
    if (this != &o) {
      Sub(bytes_);
      bytes_ = std::exchange(o.bytes_, 0);
      serial_ = o.serial_;
    }
    return *this;
  }

  void Add(std::uint64_t bytes);
  void Sub(std::uint64_t bytes);
  std::uint64_t Bytes() const { return bytes_; }

 private:
  std::uint64_t bytes_ = 0;
  std::uint32_t serial_ = 0;  // of the budget charged; 0: none
};

// The bytes a Copy() of the value would take: the copied collections and
// classes with all that they hold, and byte strings (texts are shared). Stops
// counting once the sum passes cap.
std::uint64_t CopySize(const Register& value, std::uint64_t cap);

// Nothing when a Copy() of the value and extra bytes more fit the installed
// budget, else the memory exception.
exception::Outcome ReserveCopy(const Register& value, std::uint64_t extra = 0);

// Copy(), or the memory exception when the copy would not fit.
exception::Expected<Register> CopyWithin(const Register& value);

// An upper estimate of the bytes of the value's Data(): an element shared
// by many holders and an array never written (each absent element a null)
// are written in full. Stops once it passes cap.
std::uint64_t DataSize(const Register& value, std::uint64_t cap);

// Nothing when the value's Data() fits the installed budget, else the
// memory exception.
exception::Outcome ReserveData(const Register& value);

// An estimate of the memory Norm() of the value takes, counting each absent
// element as its type's zero value would take it. Stops once it passes cap.
std::uint64_t NormSize(const Register& value, std::uint64_t cap);

}  // namespace volm::values
