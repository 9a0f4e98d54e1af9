#include "support/heap.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace support {
namespace {

constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
// glibc's chunk header: the previous chunk's size and this one's, before
// the bytes malloc returns; a chunk is a multiple of 16 bytes.
constexpr std::uintptr_t kChunkHeader = 16;
constexpr std::uintptr_t kChunkOverhead = 8;

std::uintptr_t RoundUp(std::uintptr_t value, std::uintptr_t unit) { return (value + unit - 1) & ~(unit - 1); }

}  // namespace

std::size_t ReserveHeap(std::size_t bytes) {
  // glibc refuses an mmap threshold above 32 MiB on 64-bit machines.
  constexpr std::size_t kLargestKeptBlock = std::size_t{32} << 20;
  if (::mallopt(M_TOP_PAD, static_cast<int>(bytes)) == 0) return 0;
  ::mallopt(M_TRIM_THRESHOLD, static_cast<int>(2 * bytes));
  ::mallopt(M_MMAP_THRESHOLD, static_cast<int>(bytes < kLargestKeptBlock ? bytes : kLargestKeptBlock));

  // A block just larger than the free space at the top makes the allocator
  // grow the heap now, by the pad; freed, it becomes the start of the free
  // top. Its end, where the allocator writes, lies next to the old end of
  // the heap. (Through a volatile pointer: a malloc freed unused may be
  // elided.)
  const auto before = reinterpret_cast<std::uintptr_t>(::sbrk(0));
  void* volatile block = std::malloc(::mallinfo2().keepcost + 64);
  const auto top = reinterpret_cast<std::uintptr_t>(block) - kChunkHeader;
  std::free(block);
  const auto after = reinterpret_cast<std::uintptr_t>(::sbrk(0));
  if (after <= before) return 0;

  const std::uintptr_t start = RoundUp(before, static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE)));
  if (::madvise(reinterpret_cast<void*>(start), after - start, MADV_HUGEPAGE) != 0) return after - before;

  // A 2 MiB range gets a huge page only if none of its pages was written
  // before; the top's header is written at its start. A block kept up to
  // the first 2 MiB boundary, less a header, puts the top's header just
  // below the boundary, and every allocation after it in huge pages.
  const std::uintptr_t boundary = RoundUp(top + kChunkHeader + 64, kHugePage);
  if (boundary + kHugePage <= after) {
    [[maybe_unused]] static void* volatile spacer = nullptr;
    spacer = std::malloc(boundary - kChunkHeader - top - kChunkOverhead);
  }
  return after - before;
}

}  // namespace support
