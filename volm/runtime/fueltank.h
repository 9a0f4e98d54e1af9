#pragma once
// The fuel budget of one engine or one manifest compile: a capacity fixed at
// creation and the amount consumed so far, which never exceeds it. Copies of
// an engine share one tank (hold it by shared_ptr).
//
// A charge is atomic: the test and the addition happen under the tank's
// lock, so two charges never together pass the capacity. The lock is a spin
// flag rather than a mutex: a tank is charged once per instruction by the one
// thread that runs its engine, so it is never contended and a mutex would
// cost more than the instruction.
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
  bool Exhaust(std::uint64_t amount) {
    Lock();
    const std::uint64_t used = consumed_.load(std::memory_order_relaxed);
    const bool fits = capacity_ - used >= amount;
    if (fits) consumed_.store(used + amount, std::memory_order_relaxed);
    Unlock();
    return fits;
  }

  // capacity - consumed, read without the lock.
  std::uint64_t Level() const { return capacity_ - consumed_.load(std::memory_order_relaxed); }
  std::uint64_t Consumed() const { return consumed_.load(std::memory_order_relaxed); }
  std::uint64_t Capacity() const { return capacity_; }

  void Lock() {
    while (locked_.exchange(true, std::memory_order_acquire)) {
      while (locked_.load(std::memory_order_relaxed)) {
      }
    }
  }
  void Unlock() { locked_.store(false, std::memory_order_release); }

 private:
  std::atomic<bool> locked_{false};
  std::atomic<std::uint64_t> consumed_{0};
  const std::uint64_t capacity_;
};

}  // namespace volm::runtime
