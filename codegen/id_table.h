#pragma once
// The module's tables of entries named by id. Each table draws its own ids,
// 0, 1, 2, ..., from its own counter and never reuses one; entries are never
// removed. Every table hashes with its own random seed, so nothing that
// iterates one may let the order reach output.
//
//   IdTable<BlockId, Block> blocks;
//   const BlockId id = blocks.take_id();   // BlockId(0)
//   blocks.insert(id, Block{...});
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "support/invariant.h"

namespace codegen {

// A seed for one new hash table; no two calls give the same.
std::uint64_t fresh_hash_seed();
// Mixes a hash with a table's seed.
std::size_t seeded_hash(std::uint64_t seed, std::uint64_t hash);

template <class Key>
struct SeededHash {
  std::uint64_t seed = 0;
  std::size_t operator()(const Key& key) const { return seeded_hash(seed, std::hash<Key>{}(key)); }
};

// Names by text, hashed with a fresh seed: a block's declared variables.
template <class Value>
using SeededNameMap = std::unordered_map<std::string, Value, SeededHash<std::string>>;
template <class Value>
SeededNameMap<Value> make_name_map() {
  return SeededNameMap<Value>(0, SeededHash<std::string>{fresh_hash_seed()});
}

// The counter part shared by tables and sets.
template <class IdT>
class IdCounter {
 public:
  IdCounter() = default;
  IdCounter(const IdCounter&) = delete;
  IdCounter& operator=(const IdCounter&) = delete;

  // One atomic fetch-and-add: the id the next entry is stored under.
  IdT take_id() { return IdT(next_.fetch_add(1, std::memory_order_seq_cst)); }
  std::uint64_t next() const { return next_.load(std::memory_order_seq_cst); }

 private:
  std::atomic<std::uint64_t> next_{0};
};

template <class IdT, class Record>
class IdTable : public IdCounter<IdT> {
 public:
  using Map = std::unordered_map<IdT, Record, SeededHash<IdT>>;

  IdTable() : entries_(0, SeededHash<IdT>{fresh_hash_seed()}) {}

  // An id already present is a bug of the caller.
  Record& insert(IdT id, Record record) {
    auto [it, fresh] = entries_.try_emplace(id, std::move(record));
    support::Check(fresh, "id table: an id was inserted twice");
    return it->second;
  }

  Record* find(IdT id) {
    auto it = entries_.find(id);
    return it == entries_.end() ? nullptr : &it->second;
  }
  const Record* find(IdT id) const {
    auto it = entries_.find(id);
    return it == entries_.end() ? nullptr : &it->second;
  }

  // In no defined order.
  Map& entries() { return entries_; }
  const Map& entries() const { return entries_; }

 private:
  Map entries_;
};

template <class IdT>
class IdSet : public IdCounter<IdT> {
 public:
  using Set = std::unordered_set<IdT, SeededHash<IdT>>;

  IdSet() : entries_(0, SeededHash<IdT>{fresh_hash_seed()}) {}

  void insert(IdT id) { entries_.insert(id); }
  bool contains(IdT id) const { return entries_.contains(id); }
  const Set& entries() const { return entries_; }

 private:
  Set entries_;
};

}  // namespace codegen
