#pragma once
// RegisterSet: registers by a one-byte id. A call frame's memory, a call's
// inputs and outputs, and the contents of a call-argument value are sets; for
// inputs and outputs the id is the field's slot. An id without an entry reads
// as Null.
//
// Made for every call, and nearly always holding a few low ids (a call's
// arguments and results), so ids 0 to 7 are registers of the set itself,
// indexed directly, and the others a spill made on first use. Of the eight,
// only those up to the highest id ever set are made, so making, moving and
// dropping a set costs what it holds. A register that holds nothing is
// absent; Set never stores the absent register (it stores Null for it), so
// "absent" and "no entry" are the same.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

#include "volm/values/register.h"

namespace volm::values {

class RegisterSet {
 public:
  // The ids held by the set itself.
  static constexpr std::size_t kInline = 8;

  RegisterSet() = default;
  RegisterSet(const RegisterSet& o) : count_(o.count_) {
    std::uninitialized_copy_n(o.regs(), o.made_, regs());
    made_ = o.made_;
    if (o.spill_) spill_ = std::make_unique<Spill>(*o.spill_);
  }
  RegisterSet(RegisterSet&& o) noexcept : count_(o.count_), spill_(std::move(o.spill_)) { take(o); }
  RegisterSet& operator=(const RegisterSet& o) {
    if (this != &o) *this = RegisterSet(o);
    return *this;
  }
  RegisterSet& operator=(RegisterSet&& o) noexcept {
    if (this != &o) {
      std::destroy_n(regs(), made_);
      count_ = o.count_;
      spill_ = std::move(o.spill_);
      take(o);
    }
    return *this;
  }
  ~RegisterSet() { std::destroy_n(regs(), made_); }

  // The register under id; Null when there is none.
  const Register& Get(std::uint8_t id) const {
    const Register* r = find(id);
    return r != nullptr && !r->IsAbsent() ? *r : NullRegister();
  }
  bool Has(std::uint8_t id) const {
    const Register* r = find(id);
    return r != nullptr && !r->IsAbsent();
  }
  // Stores or replaces. Copied or moved straight into the slot: a call's
  // arguments and results are set this way on every call.
  void Set(std::uint8_t id, const Register& reg) {
    Register& slot = entry(id);
    if (reg.IsAbsent()) [[unlikely]] {
      slot = Null{};
    } else {
      slot = reg;
    }
  }
  void Set(std::uint8_t id, Register&& reg) {
    Register& slot = entry(id);
    if (reg.IsAbsent()) [[unlikely]] {
      slot = Null{};
    } else {
      slot = std::move(reg);
    }
  }
  // Removes every entry. The inline registers stay made, holding nothing,
  // so a set that is filled again (a call-argument value, on every call)
  // does not grow again.
  void Clear() {
    for (std::size_t id = 0; id < made_; ++id) regs()[id] = Register();
    count_ = 0;
    spill_.reset();
  }
  // Removes the entry; the id then reads as Null.
  void Unset(std::uint8_t id) {
    Register* r = const_cast<Register*>(find(id));
    if (r == nullptr || r->IsAbsent()) return;
    *r = Register();
    --count_;
  }
  // Number of entries.
  std::size_t Size() const { return count_; }
  // Whether ids 0 to n - 1 hold values whose tags are tags[0] to
  // tags[n - 1]; false when n passes kInline.
  bool TagsAre(const Register::Tag* tags, std::size_t n) const {
    if (n > made_) return false;
    for (std::size_t id = 0; id < n; ++id) {
      if (regs()[id].GetTag() != tags[id]) return false;
    }
    return true;
  }

  // Calls f(id, register) for each entry in ascending id order.
  template <class F>
  void ForEach(F&& f) const {
    for (std::size_t id = 0; id < made_; ++id) {
      if (!regs()[id].IsAbsent()) f(static_cast<std::uint8_t>(id), regs()[id]);
    }
    if (!spill_) return;
    for (std::size_t id = kInline; id < 256; ++id) {
      const Register& r = spill_->regs[id - kInline];
      if (!r.IsAbsent()) f(static_cast<std::uint8_t>(id), r);
    }
  }

  static const Register& NullRegister();

 private:
  struct Spill {
    std::array<Register, 256 - kInline> regs;
  };

  Register* regs() { return reinterpret_cast<Register*>(inline_); }
  const Register* regs() const { return reinterpret_cast<const Register*>(inline_); }
  const Register* find(std::uint8_t id) const {
    if (id < made_) [[likely]] return &regs()[id];
    if (id < kInline || !spill_) return nullptr;
    return &spill_->regs[id - kInline];
  }
  // The slot of id, counted as an entry from here on.
  Register& entry(std::uint8_t id) {
    Register& slot = id < made_ ? regs()[id] : grow(id);
    if (slot.IsAbsent()) ++count_;
    return slot;
  }
  // The register of an id that is not made yet: inline, made with those
  // below it, or in the spill.
  [[gnu::noinline]] Register& grow(std::uint8_t id) {
    if (id < kInline) {
      std::uninitialized_default_construct(regs() + made_, regs() + id + 1);
      made_ = static_cast<std::uint8_t>(id + 1);
      return regs()[id];
    }
    if (!spill_) spill_ = std::make_unique<Spill>();
    return spill_->regs[id - kInline];
  }
  // Moves o's inline registers here (none are made here yet) and empties o.
  void take(RegisterSet& o) noexcept {
    made_ = o.made_;
    for (std::size_t i = 0; i < made_; ++i) {
      new (&regs()[i]) Register(std::move(o.regs()[i]));
      o.regs()[i].~Register();
    }
    o.made_ = 0;
    o.count_ = 0;
  }

  // The registers of ids 0 to made_ - 1 are made; the rest is room.
  alignas(Register) std::byte inline_[kInline * sizeof(Register)];
  std::uint8_t made_ = 0;
  std::uint16_t count_ = 0;
  std::unique_ptr<Spill> spill_;
};

// RegisterFile: the registers of one run of an instruction list, by their
// one-byte number, as a flat array sized once from the highest register the
// code names (registers past the size are never addressed). Reading and
// writing index the array directly; a register never written, or cleared,
// reads as Null. Small files live inline, so making one for a call is a few
// stores, like the sparse set that it replaces there; a file may also live
// in storage that its maker provides (the interpreter's stack of levels).
class RegisterFile {
 public:
  static constexpr std::size_t kInline = 16;
  static constexpr std::size_t kMax = 256;

  explicit RegisterFile(std::size_t size = kMax)
      : regs_(size > kInline ? new Register[size] : reinterpret_cast<Register*>(local_)),
        size_(size),
        heap_(size > kInline) {
    if (!heap_) std::uninitialized_default_construct_n(regs_, size);
  }
  // The registers in `storage`, room for `size` of them that outlives the
  // file; they are made here and destroyed with the file.
  RegisterFile(Register* storage, std::size_t size) : regs_(storage), size_(size), heap_(false) {
    std::uninitialized_default_construct_n(regs_, size);
  }
  RegisterFile(const RegisterFile&) = delete;
  RegisterFile& operator=(const RegisterFile&) = delete;
  ~RegisterFile() {
    if (heap_) {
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
  bool heap_;
};

}  // namespace volm::values
