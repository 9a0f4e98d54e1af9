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
//
// Stop empties the tank for good, from any thread or a signal handler: it
// only lowers the capacity, which no charge writes, so a charge that it
// interrupts cannot undo it. Every charge after it fails, and a call ends
// as when its fuel runs out.
#include <atomic>
#include <cstdint>
#include <string_view>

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
    // Compared as a sum, which a stopped tank's capacity (below what was
    // consumed) also refuses; a sum past 2^64 never fits.
    std::uint64_t sum;
    if (__builtin_add_overflow(used, amount, &sum) || sum > capacity_.load(std::memory_order_relaxed)) return false;
    consumed_.store(sum, std::memory_order_relaxed);
    return true;
  }

  // Takes back part of what was charged: the amount must not pass what was
  // consumed. The interpreter gives back the fuel that it charged ahead for
  // instructions that did not run.
  void Refund(std::uint64_t amount) { consumed_.store(Consumed() - amount, std::memory_order_relaxed); }

  // Makes every later charge fail. Lock-free atomic stores only: safe in a
  // signal handler.
  void Stop() {
    stopped_.store(true, std::memory_order_relaxed);
    capacity_.store(0, std::memory_order_relaxed);
  }
  bool Stopped() const { return stopped_.load(std::memory_order_relaxed); }
  // Why a charge failed: "fuel exhausted", or "call interrupted" once
  // stopped.
  std::string_view Refusal() const { return Stopped() ? "call interrupted" : "fuel exhausted"; }

  // capacity - consumed; 0 once stopped.
  std::uint64_t Level() const {
    std::uint64_t left;
    return __builtin_sub_overflow(capacity_.load(std::memory_order_relaxed), Consumed(), &left) ? 0 : left;
  }
  std::uint64_t Consumed() const { return consumed_.load(std::memory_order_relaxed); }
  // 0 once stopped.
  std::uint64_t Capacity() const { return capacity_.load(std::memory_order_relaxed); }

 private:
  static_assert(std::atomic<std::uint64_t>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);
  std::atomic<std::uint64_t> consumed_{0};
  std::atomic<std::uint64_t> capacity_;
  std::atomic<bool> stopped_{false};
};

}  // namespace volm::runtime
