#pragma once
// RegisterSet: registers by a one-byte id. A call frame's memory, a call's
// inputs and outputs, and the contents of a call-argument value are sets; for
// inputs and outputs the id is the field's slot. An id without an entry reads
// as Null.
//
// Made for every call, so it is sparse: a 256-bit presence mask, an index
// from id to position (only read where the mask says so, never cleared) and
// the entries themselves inline up to kInline, on the heap beyond. Making one
// clears 32 bytes; Get and Set are a bit test and an index.
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>

#include <boost/container/small_vector.hpp>

#include "volm/values/register.h"

namespace volm::values {

class RegisterSet {
 public:
  static constexpr std::size_t kInline = 8;

  RegisterSet() = default;
  // Copies and moves rebuild the index from the entries instead of copying
  // all of it: sets move on every call and return.
  RegisterSet(const RegisterSet& o) : mask_(o.mask_), entries_(o.entries_) { reindex(); }
  RegisterSet(RegisterSet&& o) noexcept : mask_(o.mask_), entries_(std::move(o.entries_)) {
    reindex();
    o.clear();
  }
  RegisterSet& operator=(const RegisterSet& o) {
    if (this != &o) {
      mask_ = o.mask_;
      entries_ = o.entries_;
      reindex();
    }
    return *this;
  }
  RegisterSet& operator=(RegisterSet&& o) noexcept {
    if (this != &o) {
      mask_ = o.mask_;
      entries_ = std::move(o.entries_);
      reindex();
      o.clear();
    }
    return *this;
  }

  // The register under id; Null when there is none.
  const Register& Get(std::uint8_t id) const {
    return Has(id) ? entries_[index_[id]].reg : NullRegister();
  }
  bool Has(std::uint8_t id) const { return (mask_[id >> 6] >> (id & 63)) & 1; }
  // Stores or replaces.
  void Set(std::uint8_t id, Register reg) {
    if (Has(id)) {
      entries_[index_[id]].reg = std::move(reg);
      return;
    }
    mask_[id >> 6] |= std::uint64_t{1} << (id & 63);
    index_[id] = static_cast<std::uint8_t>(entries_.size());
    entries_.push_back(Entry{std::move(reg), id});
  }
  // Removes the entry; the id then reads as Null.
  void Unset(std::uint8_t id);
  // Number of entries.
  std::size_t Size() const { return entries_.size(); }

  // Calls f(id, register) for each entry in ascending id order.
  template <class F>
  void ForEach(F&& f) const {
    for (std::size_t w = 0; w < mask_.size(); ++w) {
      for (std::uint64_t bits = mask_[w]; bits != 0; bits &= bits - 1) {
        const auto id = static_cast<std::uint8_t>(w * 64 + std::countr_zero(bits));
        f(id, entries_[index_[id]].reg);
      }
    }
  }

  static const Register& NullRegister();

 private:
  struct Entry {
    Register reg;
    std::uint8_t id;
  };

  void reindex() {
    for (std::size_t i = 0; i < entries_.size(); ++i) index_[entries_[i].id] = static_cast<std::uint8_t>(i);
  }
  void clear() {
    mask_ = {};
    entries_.clear();
  }

  std::array<std::uint64_t, 4> mask_{};
  // index_[id] is meaningful only while Has(id); left uninitialised on purpose.
  std::array<std::uint8_t, 256> index_;
  boost::container::small_vector<Entry, kInline> entries_;
};

// RegisterFile: the registers of one run of an instruction list, by their
// one-byte number, as a flat array sized once from the highest register the
// code names (registers past the size are never addressed). Reading and
// writing index the array directly; a register never written, or cleared,
// reads as Null. Small files live inline, so making one for a call is a few
// stores, like the sparse set that it replaces there.
class RegisterFile {
 public:
  static constexpr std::size_t kInline = 16;
  static constexpr std::size_t kMax = 256;

  explicit RegisterFile(std::size_t size = kMax)
      : regs_(size > kInline ? new Register[size] : reinterpret_cast<Register*>(local_)), size_(size) {
    if (size <= kInline) std::uninitialized_default_construct_n(regs_, size);
  }
  RegisterFile(const RegisterFile&) = delete;
  RegisterFile& operator=(const RegisterFile&) = delete;
  ~RegisterFile() {
    if (size_ > kInline) {
      delete[] regs_;
    } else {
      std::destroy_n(regs_, size_);
    }
  }

  // The register's value; Null when it holds none.
  const Register& Get(std::uint8_t id) const {
    const Register& r = regs_[id];
    return r.IsAbsent() ? RegisterSet::NullRegister() : r;
  }
  // The slots themselves, which hold the absent register when never written.
  Register* Data() { return regs_; }
  Register& Slot(std::uint8_t id) { return regs_[id]; }
  const Register& Slot(std::uint8_t id) const { return regs_[id]; }
  bool Has(std::uint8_t id) const { return !regs_[id].IsAbsent(); }
  void Set(std::uint8_t id, Register reg) { regs_[id] = std::move(reg); }
  // Empties the register; it then reads as Null.
  void Unset(std::uint8_t id) { regs_[id] = Register(); }
  std::size_t Size() const { return size_; }

 private:
  // Room for the registers of a small file, made only up to its size.
  alignas(Register) std::byte local_[kInline * sizeof(Register)];
  Register* regs_;
  std::size_t size_;
};

}  // namespace volm::values
