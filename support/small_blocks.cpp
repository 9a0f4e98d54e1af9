/*
 * Slow path of the pool: carve runs when a class's current run is too short, and calls reserve if
 * the range is not mapped yet. Runs are handed out by one shared counter, while cursors belong to
 * the calling thread's cache, so no lock is taken.
 */
#include "support/small_blocks.h"

#include <sys/mman.h>

namespace support {

SmallBlocks::~SmallBlocks() {
  if (char* base = base_.load(std::memory_order_acquire)) ::munmap(base, runs_ * kRun);
}

bool SmallBlocks::reserve() noexcept {
  int state = kUnreserved;
  if (!state_.compare_exchange_strong(state, kReserving, std::memory_order_acq_rel)) {
    // Another thread reserves: its outcome comes at once.
    state_.wait(kReserving, std::memory_order_acquire);
    return base_.load(std::memory_order_acquire) != nullptr;
  }
  const std::size_t runs = regionBytes_ / kRun;
  // One table byte per run, rounded up: 65536 runs need 65536 / 16384 = 4 table runs.
  const std::size_t tableRuns = (runs + kRun - 1) / kRun;
  void* range = runs > tableRuns ? ::mmap(nullptr, runs * kRun, PROT_READ | PROT_WRITE,
                                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0)
                                 : MAP_FAILED;
  if (range != MAP_FAILED) {
    // Huge pages where the kernel offers them: far fewer first-touch faults.
    ::madvise(range, runs * kRun, MADV_HUGEPAGE);
    runs_ = runs;
    runClass_ = static_cast<std::uint8_t*>(range);
    nextRun_.store(tableRuns, std::memory_order_relaxed);
    // Stored after the fields above, so whoever acquires a non-null base also sees them.
    base_.store(static_cast<char*>(range), std::memory_order_release);
  }
  // Set after a failed mapping too, so it is never retried.
  state_.store(kReserved, std::memory_order_release);
  state_.notify_all();
  return range != MAP_FAILED;
}

void* SmallBlocks::carve(Cache& cache, std::size_t sizeClass) noexcept {
  const std::size_t bytes = (sizeClass + 1) * kGranule;
  // A new cache has null pointers, hence no room. A 48-byte class leaves 16 bytes of each run
  // unused.
  if (static_cast<std::size_t>(cache.end[sizeClass] - cache.cursor[sizeClass]) < bytes) {
    char* base = base_.load(std::memory_order_acquire);
    if (base == nullptr) {
      if (!reserve()) return nullptr;
      base = base_.load(std::memory_order_acquire);
    }
    const std::size_t run = nextRun_.fetch_add(1, std::memory_order_relaxed);
    if (run >= runs_) return nullptr;
    runClass_[run] = static_cast<std::uint8_t>(sizeClass + 1);
    cache.cursor[sizeClass] = base + run * kRun;
    cache.end[sizeClass] = cache.cursor[sizeClass] + kRun;
  }
  void* block = cache.cursor[sizeClass];
  cache.cursor[sizeClass] += bytes;
  return block;
}

}  // namespace support
