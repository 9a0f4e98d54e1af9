#include "support/heap.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace support {
namespace {

std::uintptr_t ProgramBreak() { return reinterpret_cast<std::uintptr_t>(::sbrk(0)); }

std::string FirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// Whether some [heap] mapping of this process carries the huge-page advice.
bool HeapAdvisedHuge() {
  std::ifstream maps("/proc/self/smaps");
  bool in_heap = false;
  for (std::string line; std::getline(maps, line);) {
    if (line.find("[heap]") != std::string::npos) in_heap = true;
    if (in_heap && line.starts_with("VmFlags:")) {
      if (line.find(" hg") != std::string::npos) return true;
      in_heap = false;
    }
  }
  return false;
}

TEST(ReserveHeap, GrowsOnceKeepsItAndHoldsLargeBlocks) {
  constexpr std::size_t kReserve = std::size_t{16} << 20;
  const std::uintptr_t start = ProgramBreak();
  const std::size_t grown = ReserveHeap(kReserve);
  if (grown == 0) GTEST_SKIP() << "this allocator does not grow by the program break (a sanitizer's)";
  EXPECT_GE(grown, kReserve);
  const std::uintptr_t end = ProgramBreak();
  EXPECT_EQ(end - start, grown);

  // Small blocks and a block far above the usual mmap threshold come from
  // the reserved heap: the break does not move, and freeing them all does
  // not give the room back.
  std::vector<void*> blocks;
  for (int i = 0; i < 4000; ++i) blocks.push_back(std::malloc(1000));
  void* large = std::malloc(std::size_t{4} << 20);
  const auto at = reinterpret_cast<std::uintptr_t>(large);
  EXPECT_TRUE(at > start && at < end) << "a 4 MiB block was mapped apart";
  EXPECT_EQ(ProgramBreak(), end);
  std::free(large);
  for (void* block : blocks) std::free(block);
  EXPECT_EQ(ProgramBreak(), end);

  const std::string thp = FirstLine("/sys/kernel/mm/transparent_hugepage/enabled");
  if (thp.find("[madvise]") != std::string::npos || thp.find("[always]") != std::string::npos) {
    EXPECT_TRUE(HeapAdvisedHuge());
  }
}

}  // namespace
}  // namespace support
