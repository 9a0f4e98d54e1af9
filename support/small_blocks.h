#pragma once
// Small blocks for a program that makes hundreds of thousands of small
// objects (syntax trees, types, instruction lists) and frees most of them
// before it exits. The general-purpose allocator spends about two hundred
// instructions on each allocation and free of this pattern; here a block is
// taken from, and given back to, a free list of its size class.
//
// Blocks are carved from one range of address space, reserved at the first
// carving, in runs of kRun bytes that each serve one size class, so that the
// class of any block is known from its address alone. Memory is used only
// where blocks are carved. Each thread keeps its own free lists; a block may
// be given back on any thread. Sizes above kLargest, and every size once the
// range is spent or could not be reserved, are left to the caller.
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace support {

class SmallBlocks {
 public:
  static constexpr std::size_t kLargest = 1024;
  // Small runs keep a small module's blocks on few pages: a run is carved
  // for every size class in use, mostly to hold a few blocks.
  static constexpr std::size_t kRun = std::size_t{16} << 10;

  // `regionBytes` of address space (in whole runs) are reserved
  // when the first block is carved, so a pool can be a constant-initialised
  // global that any static constructor may already use.
  constexpr explicit SmallBlocks(std::size_t regionBytes) noexcept : regionBytes_(regionBytes) {}
  ~SmallBlocks();
  SmallBlocks(const SmallBlocks&) = delete;
  SmallBlocks& operator=(const SmallBlocks&) = delete;

  // A block of at least `size` bytes, aligned to 16; nullptr when `size` is
  // above kLargest or the range has no run left.
  void* Take(std::size_t size) noexcept {
    if (size > kLargest) return nullptr;
    const std::size_t sizeClass = size == 0 ? 0 : (size - 1) / kGranule;
    Cache& cache = ownCache();
    if (FreeBlock* block = cache.free[sizeClass]) {
      cache.free[sizeClass] = block->next;
      return block;
    }
    // Most blocks are never given back, so most are carved: from the
    // class's run here, while it has room, without a call.
    const std::size_t bytes = (sizeClass + 1) * kGranule;
    char* cursor = cache.cursor[sizeClass];
    if (static_cast<std::size_t>(cache.end[sizeClass] - cursor) >= bytes) [[likely]] {
      cache.cursor[sizeClass] = cursor + bytes;
      return cursor;
    }
    return carve(cache, sizeClass);
  }

  // Keeps a block for reuse and returns true if it came from Take; false
  // (leaving the block alone) otherwise.
  bool Give(void* block) noexcept {
    const char* base = base_.load(std::memory_order_acquire);
    const std::size_t at = reinterpret_cast<std::uintptr_t>(block) - reinterpret_cast<std::uintptr_t>(base);
    if (base == nullptr || at >= runs_ * kRun) return false;
    const std::size_t sizeClass = runClass_[at / kRun] - 1u;
    Cache& cache = ownCache();
    auto* freed = static_cast<FreeBlock*>(block);
    freed->next = cache.free[sizeClass];
    cache.free[sizeClass] = freed;
    return true;
  }

 private:
  static constexpr std::size_t kGranule = 16;
  static constexpr std::size_t kClasses = kLargest / kGranule;

  struct FreeBlock {
    FreeBlock* next;
  };
  // One thread's free lists, and the run each class carves from. Zeroed
  // without an initialiser; it serves one pool at a time (a second pool
  // used on the same thread starts it afresh).
  struct Cache {
    const SmallBlocks* owner;
    FreeBlock* free[kClasses];
    char* cursor[kClasses];
    char* end[kClasses];
  };
  static thread_local constinit inline Cache threadCache_{};

  Cache& ownCache() noexcept {
    Cache& cache = threadCache_;
    if (cache.owner != this) [[unlikely]] {
      cache = Cache{};
      cache.owner = this;
    }
    return cache;
  }
  // A block of the class carved from its run, from a fresh run when that
  // one has no room (or there is none yet).
  void* carve(Cache& cache, std::size_t sizeClass) noexcept;
  bool reserve() noexcept;

  std::size_t regionBytes_;
  std::atomic<char*> base_{nullptr};
  std::size_t runs_ = 0;
  std::atomic<std::size_t> nextRun_{0};
  // The size class of each run handed out, one byte a run, in the range's
  // own first runs (an allocator cannot allocate its table).
  std::uint8_t* runClass_ = nullptr;
  // Whether the range was asked for: one thread reserves it, the others
  // wait for the outcome.
  static constexpr int kUnreserved = 0;
  static constexpr int kReserving = 1;
  static constexpr int kReserved = 2;
  std::atomic<int> state_{kUnreserved};
};

}  // namespace support
