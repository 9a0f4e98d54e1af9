#pragma once
// Memory that runs out on cue, for tests of what a program does when an
// allocation fails part-way: this header replaces the test program's
// operator new, so exactly one source file of a test program includes it.
// Once memory runs out, every later allocation fails too, as in a process
// whose memory is gone: a destructor that allocates on the way out (a
// std::bad_alloc through a noexcept destructor) ends the test program.
//
//   for (long allowed = 0;; ++allowed) {
//     try {
//       const support::testing::MemoryRunsOut out(allowed);
//       work();
//       break;  // it fit
//     } catch (const std::bad_alloc&) {
//       // check what work() left
//     }
//   }
//
// A sanitizer's allocator keeps its own operator new: there, memory never
// runs out (kMemoryRunsOut is false) and such tests are skipped.
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace support::testing {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kMemoryRunsOut = false;
#else
inline constexpr bool kMemoryRunsOut = true;
#endif

// Allocations still allowed before memory runs out; -1 for no limit.
inline std::atomic<long> gAllocationsLeft{-1};

// Within its scope, memory runs out after `allowed` allocations.
class MemoryRunsOut {
 public:
  explicit MemoryRunsOut(long allowed) { gAllocationsLeft = allowed; }
  ~MemoryRunsOut() { gAllocationsLeft = -1; }
  MemoryRunsOut(const MemoryRunsOut&) = delete;
  MemoryRunsOut& operator=(const MemoryRunsOut&) = delete;
};

}  // namespace support::testing

#if !defined(__SANITIZE_ADDRESS__)
void* operator new(std::size_t size) {
  auto& left = support::testing::gAllocationsLeft;
  for (long now = left.load(); now >= 0;) {
    if (now == 0) throw std::bad_alloc();
    if (left.compare_exchange_weak(now, now - 1)) break;
  }
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
#endif
