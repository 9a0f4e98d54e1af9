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
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "codegen/ids.h"
#include "support/invariant.h"

namespace codegen {

template <class IdT, class Record>
class ValueStore {
 public:
  IdT add(Record record) {
    records_.push_back(std::move(record));
    return IdT(records_.size() - 1);
  }

  // The id the next add returns.
  IdT next_id() const { return IdT(records_.size()); }
  bool contains(IdT id) const { return id.value() < records_.size(); }

  // An id this store never gave is a bug of the caller and aborts.
  Record& get(IdT id) {
    check(id);
    return records_[id.value()];
  }
  const Record& get(IdT id) const {
    check(id);
    return records_[id.value()];
  }

  // Nothing for an id this store never gave.
  Record* find(IdT id) { return contains(id) ? &records_[id.value()] : nullptr; }
  const Record* find(IdT id) const { return contains(id) ? &records_[id.value()] : nullptr; }

  std::size_t size() const { return records_.size(); }
  auto begin() { return records_.begin(); }
  auto end() { return records_.end(); }
  auto begin() const { return records_.begin(); }
  auto end() const { return records_.end(); }

 private:
  void check(IdT id) const {
    if (id.value() >= records_.size()) {
      support::Abort(debug_id_text(id) + " was never made: the store holds " + std::to_string(records_.size()));
    }
  }

  // A deque, so adding never moves the entries already there.
  std::deque<Record> records_;
};

// Hashes names as views, so a lookup by view makes no string.
struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};

// Entries found by name: a block's variables, the constants' names.
template <class Value>
using NameMap = std::unordered_map<std::string, Value, NameHash, std::equal_to<>>;

}  // namespace codegen
