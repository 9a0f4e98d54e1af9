#include "support/small_blocks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

namespace support {
namespace {

bool Aligned(const void* block) { return reinterpret_cast<std::uintptr_t>(block) % 16 == 0; }

TEST(SmallBlocks, EverySizeGetsItsOwnAlignedBlockAndReusesFreedOnes) {
  SmallBlocks pool(std::size_t{64} << 20);
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{16}, std::size_t{17}, std::size_t{200},
                                 std::size_t{1023}, SmallBlocks::kLargest}) {
    SCOPED_TRACE(size);
    std::vector<unsigned char*> blocks;
    for (int i = 0; i < 100; ++i) {
      auto* block = static_cast<unsigned char*>(pool.Take(size));
      ASSERT_NE(block, nullptr);
      EXPECT_TRUE(Aligned(block));
      std::memset(block, i, size);
      blocks.push_back(block);
    }
    // Writing one block never touched another.
    for (int i = 0; i < 100; ++i) {
      for (std::size_t b = 0; b < size; ++b) ASSERT_EQ(blocks[i][b], static_cast<unsigned char>(i));
    }
    EXPECT_EQ(std::set<unsigned char*>(blocks.begin(), blocks.end()).size(), blocks.size());
    // A freed block comes back for its own size class, not for another.
    ASSERT_TRUE(pool.Give(blocks[42]));
    EXPECT_NE(pool.Take(size <= 512 ? size + 512 : 1), blocks[42]);
    EXPECT_EQ(pool.Take(size), blocks[42]);
  }
}

TEST(SmallBlocks, LeavesLargeSizesAndForeignBlocksToTheCaller) {
  SmallBlocks pool(std::size_t{64} << 20);
  EXPECT_EQ(pool.Take(SmallBlocks::kLargest + 1), nullptr);
  void* elsewhere = std::malloc(32);
  int onStack = 0;
  EXPECT_FALSE(pool.Give(elsewhere));
  EXPECT_FALSE(pool.Give(&onStack));
  std::free(elsewhere);
  // Before its first block a pool has no range: nothing is its own.
  SmallBlocks unused(std::size_t{64} << 20);
  EXPECT_FALSE(unused.Give(&onStack));
}

TEST(SmallBlocks, ASpentRangeStillReusesWhatIsGivenBack) {
  // Four runs: one holds the table, three hold blocks of 1 KiB.
  constexpr std::size_t kRun = SmallBlocks::kRun;
  SmallBlocks pool(4 * kRun);
  std::vector<void*> blocks;
  while (void* block = pool.Take(SmallBlocks::kLargest)) blocks.push_back(block);
  EXPECT_EQ(blocks.size(), 3 * kRun / SmallBlocks::kLargest);
  EXPECT_EQ(pool.Take(16), nullptr);
  ASSERT_TRUE(pool.Give(blocks.front()));
  EXPECT_EQ(pool.Take(SmallBlocks::kLargest), blocks.front());
  // A range too small for a run beside its table holds nothing.
  SmallBlocks tiny(kRun);
  EXPECT_EQ(tiny.Take(16), nullptr);
}

TEST(SmallBlocks, ThreadsTakeApartAndGiveBackAcross) {
  SmallBlocks pool(std::size_t{64} << 20);
  constexpr int kThreads = 4;
  constexpr int kBlocks = 5000;
  std::vector<std::vector<void*>> taken(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&pool, &taken, t] {
      for (int i = 0; i < kBlocks; ++i) {
        void* block = pool.Take(48);
        std::memset(block, t, 48);
        taken[t].push_back(block);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::set<void*> all;
  for (int t = 0; t < kThreads; ++t) {
    for (void* block : taken[t]) {
      ASSERT_EQ(*static_cast<unsigned char*>(block), static_cast<unsigned char>(t));
      all.insert(block);
    }
  }
  EXPECT_EQ(all.size(), std::size_t{kThreads} * kBlocks);

  // Blocks made on one thread and given back on another serve the second.
  std::thread other([&pool, &taken] {
    for (void* block : taken[0]) ASSERT_TRUE(pool.Give(block));
    EXPECT_EQ(pool.Take(48), taken[0].back());
  });
  other.join();
}

}  // namespace
}  // namespace support
