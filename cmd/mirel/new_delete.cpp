// The compiler's operator new and delete: small blocks come from a pool of
// size classes (support/small_blocks.h), the rest from malloc. Linked into
// the mirel program only, and not into sanitized builds, whose own
// allocator checks every block.
#include <cstdlib>
#include <new>

#include "support/small_blocks.h"

namespace {

// Address space only; a compile uses what it carves. Never destroyed:
// blocks are still given back while the program's statics are destroyed.
union NeverDestroyed {
  support::SmallBlocks pool;
  ~NeverDestroyed() {}
};
constinit NeverDestroyed gBlocks{.pool = support::SmallBlocks(std::size_t{1} << 30)};

void* Allocate(std::size_t size) noexcept {
  if (void* block = gBlocks.pool.Take(size)) return block;
  return std::malloc(size == 0 ? 1 : size);
}

void Release(void* block) noexcept {
  if (block != nullptr && !gBlocks.pool.Give(block)) std::free(block);
}

}  // namespace

void* operator new(std::size_t size) {
  if (void* block = Allocate(size)) return block;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* block) noexcept { Release(block); }
void operator delete[](void* block) noexcept { Release(block); }
void operator delete(void* block, std::size_t) noexcept { Release(block); }
void operator delete[](void* block, std::size_t) noexcept { Release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { Release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { Release(block); }
