#pragma once
// The module's tables of entries named by id. An id is its entry's position:
// adding an entry returns the next id (0, 1, 2, ... per table), looking one
// up is an index, and iterating visits the entries in the order they were
// made. Entries are never removed, and a reference to one stays valid while
// others are added.
//
//   ValueStore<BlockId, Block> blocks;
//   const BlockId id = blocks.add(Block{});   // BlockId(0)
//   blocks.get(id).break_label = end;
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "codegen/ids.h"
#include "support/invariant.h"

namespace codegen {

template <class IdT, class Record>
class ValueStore {
  // Up to kChunk entries per chunk; a chunk's room is made at once, so an
  // entry never moves and one allocation serves many entries.
  static constexpr std::size_t kChunkBits = 6;
  static constexpr std::size_t kChunk = std::size_t{1} << kChunkBits;

  template <class Store, class Value>
  class Iterator {
   public:
    using value_type = Record;
    using difference_type = std::ptrdiff_t;
    using reference = Value&;
    using pointer = Value*;
    using iterator_category = std::forward_iterator_tag;

    Iterator() = default;
    Iterator(Store* store, std::size_t at) : store_(store), at_(at) {}
    Value& operator*() const { return store_->at(at_); }
    Value* operator->() const { return &store_->at(at_); }
    Iterator& operator++() {
      ++at_;
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++at_;
      return before;
    }
    friend bool operator==(const Iterator& a, const Iterator& b) { return a.at_ == b.at_; }

   private:
    Store* store_ = nullptr;
    std::size_t at_ = 0;
  };

 public:
  ValueStore() = default;
  // A copy makes each chunk's full room too, so its entries stay put.
  ValueStore(const ValueStore& other) : size_(other.size_) {
    chunks_.reserve(other.chunks_.size());
    for (const auto& chunk : other.chunks_) {
      chunks_.emplace_back().reserve(kChunk);
      chunks_.back().insert(chunks_.back().end(), chunk.begin(), chunk.end());
    }
  }
  ValueStore& operator=(const ValueStore& other) {
    if (this != &other) *this = ValueStore(other);
    return *this;
  }
  // Moving leaves an empty store behind.
  ValueStore(ValueStore&& other) noexcept
      : chunks_(std::move(other.chunks_)), size_(std::exchange(other.size_, 0)) {}
  ValueStore& operator=(ValueStore&& other) noexcept {
    chunks_ = std::move(other.chunks_);
    size_ = std::exchange(other.size_, 0);
    return *this;
  }
  ~ValueStore() = default;

  IdT add(Record record) { return emplace(std::move(record)); }
  // Makes the entry in its place from the record's parts: no record is
  // moved in and destroyed after.
  template <class... Args>
  IdT emplace(Args&&... args) {
    if (size_ == chunks_.size() * kChunk) chunks_.emplace_back().reserve(kChunk);
    chunks_.back().emplace_back(std::forward<Args>(args)...);
    return IdT(size_++);
  }

  // The id the next add returns.
  IdT next_id() const { return IdT(size_); }
  bool contains(IdT id) const { return id.value() < size_; }

  // An id this store never gave is a bug of the caller and aborts.
  Record& get(IdT id) {
    check(id);
    return at(id.value());
  }
  const Record& get(IdT id) const {
    check(id);
    return at(id.value());
  }

  // Nothing for an id this store never gave.
  Record* find(IdT id) { return contains(id) ? &at(id.value()) : nullptr; }
  const Record* find(IdT id) const { return contains(id) ? &at(id.value()) : nullptr; }

  std::size_t size() const { return size_; }
  auto begin() { return Iterator<ValueStore, Record>(this, 0); }
  auto end() { return Iterator<ValueStore, Record>(this, size_); }
  auto begin() const { return Iterator<const ValueStore, const Record>(this, 0); }
  auto end() const { return Iterator<const ValueStore, const Record>(this, size_); }

 private:
  Record& at(std::size_t i) { return chunks_[i >> kChunkBits][i & (kChunk - 1)]; }
  const Record& at(std::size_t i) const { return chunks_[i >> kChunkBits][i & (kChunk - 1)]; }

  void check(IdT id) const {
    if (id.value() >= size_) [[unlikely]] never_made(id, size_);
  }
  // Out of line, so the callers of get() do not pay for building the message.
  [[noreturn, gnu::cold, gnu::noinline]] static void never_made(IdT id, std::size_t size) {
    support::Abort(debug_id_text(id) + " was never made: the store holds " + std::to_string(size));
  }

  std::vector<std::vector<Record>> chunks_;
  std::size_t size_ = 0;
};

// Hashes names as views, so a lookup by view makes no string.
struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};

// Entries found by name: the constants' names.
template <class Value>
using NameMap = std::unordered_map<std::string, Value, NameHash, std::equal_to<>>;

}  // namespace codegen
