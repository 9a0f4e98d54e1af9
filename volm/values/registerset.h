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
#include <cstdint>

#include <boost/container/small_vector.hpp>

#include "volm/values/register.h"

namespace volm::values {

class RegisterSet {
 public:
  static constexpr std::size_t kInline = 8;

  RegisterSet() = default;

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
      : heap_(size > kInline ? new Register[size] : nullptr), regs_(heap_ ? heap_ : local_.data()), size_(size) {}
  RegisterFile(const RegisterFile&) = delete;
  RegisterFile& operator=(const RegisterFile&) = delete;
  ~RegisterFile() { delete[] heap_; }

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
  std::array<Register, kInline> local_;
  Register* heap_;
  Register* regs_;
  std::size_t size_;
};

}  // namespace volm::values
