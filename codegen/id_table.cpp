#include "codegen/id_table.h"

#include <random>

namespace codegen {
namespace {

std::uint64_t splitmix64(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ULL;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  return x ^ (x >> 31);
}

}  // namespace

std::uint64_t fresh_hash_seed() {
  // One draw from the system per thread; later seeds step from it.
  thread_local std::uint64_t state = (std::uint64_t{std::random_device{}()} << 32) ^ std::random_device{}();
  state += 1;
  return splitmix64(state);
}

std::size_t seeded_hash(std::uint64_t seed, std::uint64_t hash) {
  return static_cast<std::size_t>(splitmix64(hash ^ seed));
}

}  // namespace codegen
