#pragma once
// The fuel budget of one engine or one manifest compile: a capacity fixed at
// creation and the amount consumed so far, which never exceeds it. Copies of
// an engine share one tank.
//
// A charge is a plain test-and-add, made on the one thread that runs the
// engine or the compile. It is not an atomic read-modify-write: a tank is
// charged on every instruction and every builtin call, and a locked
// instruction there costs more than the instruction itself (it would double
// the loop's time). Nothing charges one tank from several threads at once.
#include <atomic>
#include <cstdint>

namespace volm::runtime {

class Fueltank {
 public:
  explicit Fueltank(std::uint64_t capacity) : capacity_(capacity) {}
  Fueltank(const Fueltank&) = delete;
  Fueltank& operator=(const Fueltank&) = delete;

  // Charges amount when at least that much is left and reports true;
  // otherwise charges nothing at all and reports false.
  [[gnu::always_inline]] bool Exhaust(std::uint64_t amount) {
    const std::uint64_t used = consumed_.load(std::memory_order_relaxed);
    if (capacity_ - used < amount) return false;
    consumed_.store(used + amount, std::memory_order_relaxed);
    return true;
  }

  // Takes back part of what was charged: the amount must not pass what was
  // consumed. The interpreter gives back the fuel that it charged ahead for
  // instructions that did not run.
  void Refund(std::uint64_t amount) { consumed_.store(Consumed() - amount, std::memory_order_relaxed); }

  // capacity - consumed.
  std::uint64_t Level() const { return capacity_ - consumed_.load(std::memory_order_relaxed); }
  std::uint64_t Consumed() const { return consumed_.load(std::memory_order_relaxed); }
  std::uint64_t Capacity() const { return capacity_; }

 private:
  std::atomic<std::uint64_t> consumed_{0};
  const std::uint64_t capacity_;
};

}  // namespace volm::runtime
