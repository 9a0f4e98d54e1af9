#pragma once
// Registers: the values the VM computes with.
//
// A Register is a 16-byte handle: a tag and either an inline scalar (null,
// bool, u64, i64, ptr) or a pointer to a reference-counted HeapValue. Copying
// a handle shares the value: scalars and heap primitives (u256, bytes, ...)
// never change once made, and composites (arrays, classes, ...) change in
// place and are shared by design; Copy() is the way to an independent value.
// Handle operations switch on the tag and call virtual functions only for
// heap values, so the u64 arithmetic of the interpreter never leaves the
// handle. Reference counts are not atomic: a value belongs to the one thread
// that runs its engine (host code sees Norm() forms, never registers).
//
// Adding a value type
//  1. Add an enumerator for it to HeapKind below.
//  2. Derive a final class from HeapValue, passing that kind, and implement
//     Copy, Data, Norm and Type (Type returns a long-lived DatatypePtr: a
//     PrimitiveType() singleton, or the datatype the value was made with).
//     Give it `static constexpr HeapKind kKind = HeapKind::X;` so that
//     Register::As<X>() can find it.
//  3. An Object (a type with builtin methods) overrides Methods() to return
//     its table (method.h). A Collection or Slotted type also derives from
//     that interface (below) and overrides AsCollection() / AsSlotted() to
//     return `this`.
//  4. Make values with MakeRef<X>(...) and store them as Register(ref).
//  5. If the value can fail to decode, give it a ZUNA hook:
//     `support::Status Dezunarize(zuna::Dezunarizer&)` (see int256.h).
//
// Adding a method table: one constant MethodTable per owner type (method.h),
// returned from the type's Methods(). Bool, U64, I64, U256 and I256 already
// return BoolMethods(), U64Methods(), ... from their own *_methods.cpp
// files: add the entries to the lists there.
#include <cstdint>
#include <type_traits>
#include <utility>

#include "support/hostvalue.h"
#include "volm/datatypes/datatype.h"
#include "volm/exception/exception.h"
#include "volm/values/scalar.h"

namespace volm::values {

using exception::Exception;
using exception::Expected;
using exception::Outcome;

class Register;
class Collection;
class Slotted;
class MethodTable;

// Every heap value type of the VM. Tells the types apart without RTTI.
enum class HeapKind : std::uint8_t {
  U256, I256, Bytes, String, Address,
  Array, Varray, Mapping, Class, Callargs,
  Environment, Interaction, LogicContext, ParticipantContext,
};

class HeapValue {
 public:
  explicit HeapValue(HeapKind kind) : kind_(kind) {}
  HeapValue(const HeapValue&) = delete;
  HeapValue& operator=(const HeapValue&) = delete;
  virtual ~HeapValue() = default;

  HeapKind Kind() const { return kind_; }
  // Whether another handle than the asker's holds the value too.
  bool Shared() const { return refs_ > 1; }

  // An independent value: immutable values may answer themselves.
  virtual Register Copy() const = 0;
  // The value's standalone ZUNA encoding.
  virtual support::Bytes Data() const = 0;
  // The plain host form.
  virtual support::HostValue Norm() const = 0;
  virtual const datatypes::DatatypePtr& Type() const = 0;
  // The method table of an Object; nullptr for the others.
  virtual const MethodTable* Methods() const { return nullptr; }
  virtual Collection* AsCollection() { return nullptr; }
  virtual Slotted* AsSlotted() { return nullptr; }

 private:
  template <class T>
  friend class Ref;
  friend class Register;

  void Retain() const { ++refs_; }
  void Release() const {
    if (--refs_ == 0) delete this;
  }

  mutable std::uint32_t refs_ = 0;
  HeapKind kind_;
};

// An owning pointer to a heap value of type T.
template <class T>
class Ref {
 public:
  Ref() = default;
  explicit Ref(const T* p) : p_(const_cast<T*>(p)) {
    if (p_) p_->Retain();
  }
  Ref(const Ref& o) : Ref(o.p_) {}
  Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  template <class U>
    requires std::is_convertible_v<U*, T*>
  Ref(Ref<U> o) : p_(o.release()) {}
  Ref& operator=(Ref o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~Ref() {
    if (p_) p_->Release();
  }

  T* get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // Gives up ownership without releasing.
  T* release() { return std::exchange(p_, nullptr); }
  // Takes over a reference that the caller holds, without retaining.
  static Ref Adopt(T* p) {
    Ref r;
    r.p_ = p;
    return r;
  }

 private:
  T* p_ = nullptr;
};

// A recycling allocator for small heap values that are made and dropped by
// the million (the results of 256-bit arithmetic): freed blocks of one size
// are kept on a per-thread list, up to a bound, instead of going back to
// malloc. A value type opts in by deriving from Pooled<Self>.
namespace detail {
template <std::size_t Size>
struct BlockPool {
  struct Block {
    Block* next;
  };
  static constexpr std::size_t kKeep = 4096;
  static inline thread_local Block* free = nullptr;
  static inline thread_local std::size_t count = 0;

  static void* Take() {
    if (Block* b = free) {
      free = b->next;
      --count;
      return b;
    }
    return ::operator new(Size);
  }
  static void Give(void* p) {
    if (count == kKeep) {
      ::operator delete(p);
      return;
    }
    auto* b = static_cast<Block*>(p);
    b->next = free;
    free = b;
    ++count;
  }
};
}  // namespace detail

template <class T>
struct Pooled {
  static void* operator new(std::size_t size) {
    return size == sizeof(T) ? detail::BlockPool<sizeof(T)>::Take() : ::operator new(size);
  }
  static void operator delete(void* p, std::size_t size) {
    if (size == sizeof(T)) {
      detail::BlockPool<sizeof(T)>::Give(p);
    } else {
      ::operator delete(p);
    }
  }
};

template <class T, class... Args>
Ref<T> MakeRef(Args&&... args) {
  return Ref<T>(new T(std::forward<Args>(args)...));
}

class Register {
 public:
  enum class Tag : std::uint8_t { Absent, Null, Bool, U64, I64, Ptr, Heap };

  // The absent register: no value at all. Reads like Null.
  Register() noexcept : tag_(Tag::Absent), u_(0) {}
  Register(Null) noexcept : tag_(Tag::Null), u_(0) {}
  Register(values::Bool v) noexcept : tag_(Tag::Bool), u_(v.Value()) {}
  Register(values::U64 v) noexcept : tag_(Tag::U64), u_(v.Value()) {}
  Register(values::I64 v) noexcept : tag_(Tag::I64), i_(v.Value()) {}
  Register(Pointer v) noexcept : tag_(Tag::Ptr), u_(v.Value()) {}
  template <class T>
    requires std::is_base_of_v<HeapValue, T>
  Register(Ref<T> ref) noexcept : tag_(Tag::Heap), h_(ref.release()) {
    if (!h_) tag_ = Tag::Absent;
  }

  Register(const Register& o) noexcept : tag_(o.tag_), u_(o.u_) {
    if (tag_ == Tag::Heap) h_->Retain();
  }
  Register(Register&& o) noexcept : tag_(o.tag_), u_(o.u_) { o.tag_ = Tag::Absent; }
  Register& operator=(const Register& o) noexcept {
    if (o.tag_ == Tag::Heap) o.h_->Retain();
    drop();
    tag_ = o.tag_;
    u_ = o.u_;
    return *this;
  }
  // An inline scalar in place of the value, without a temporary handle.
  Register& operator=(values::Bool v) noexcept { return setInline(Tag::Bool, v.Value()); }
  Register& operator=(values::U64 v) noexcept { return setInline(Tag::U64, v.Value()); }
  Register& operator=(values::I64 v) noexcept { return setInline(Tag::I64, static_cast<std::uint64_t>(v.Value())); }
  Register& operator=(Pointer v) noexcept { return setInline(Tag::Ptr, v.Value()); }
  Register& operator=(Register&& o) noexcept {
    if (this != &o) {
      drop();
      tag_ = o.tag_;
      u_ = o.u_;
      o.tag_ = Tag::Absent;
    }
    return *this;
  }
  ~Register() { drop(); }

  Tag GetTag() const { return tag_; }
  bool IsAbsent() const { return tag_ == Tag::Absent; }

  // The inline payloads; call only after checking the tag.
  values::Bool AsBool() const { return values::Bool(u_ != 0); }
  values::U64 AsU64() const { return values::U64(u_); }
  values::I64 AsI64() const { return values::I64(i_); }
  Pointer AsPointer() const { return Pointer(u_); }
  // The heap value, or nullptr for an inline register.
  HeapValue* Heap() const { return tag_ == Tag::Heap ? h_ : nullptr; }
  // The heap value if it is a T, else nullptr.
  template <class T>
  T* As() const {
    return tag_ == Tag::Heap && h_->Kind() == T::kKind ? static_cast<T*>(h_) : nullptr;
  }
  // The T that As<T>() found, with this handle's reference, leaving the
  // register absent: no count changes hands.
  template <class T>
  Ref<T> Take() {
    tag_ = Tag::Absent;
    return Ref<T>::Adopt(static_cast<T*>(h_));
  }

  // The Register interface. The absent register answers as Null.
  Register Copy() const { return tag_ == Tag::Heap ? h_->Copy() : *this; }
  support::Bytes Data() const;
  support::HostValue Norm() const;
  const datatypes::DatatypePtr& Type() const;
  // The Object interface: the method table, or nullptr when the value has no
  // builtin methods.
  const MethodTable* Methods() const;
  Collection* AsCollection() const { return tag_ == Tag::Heap ? h_->AsCollection() : nullptr; }
  Slotted* AsSlotted() const { return tag_ == Tag::Heap ? h_->AsSlotted() : nullptr; }

 private:
  void drop() {
    if (tag_ == Tag::Heap) h_->Release();
  }
  Register& setInline(Tag tag, std::uint64_t u) noexcept {
    drop();
    tag_ = tag;
    u_ = u;
    return *this;
  }

  Tag tag_;
  union {
    std::uint64_t u_;
    std::int64_t i_;
    HeapValue* h_;
  };
};

static_assert(sizeof(Register) == 16);

// True for the absent register and for Null.
inline bool IsNull(const Register& r) {
  return r.GetTag() == Register::Tag::Absent || r.GetTag() == Register::Tag::Null;
}

// True when the two values have equal datatypes; inline scalars decide by tag.
bool SameType(const Register& a, const Register& b);

// Arrays, varrays and mappings: elements by key. Exceptions carry no trace.
class Collection {
 public:
  virtual Expected<Register> Get(const Register& key) = 0;
  virtual Outcome Set(const Register& key, Register value) = 0;
  virtual values::U64 Size() const = 0;

 protected:
  ~Collection() = default;
};

// Classes, call arguments and the context objects with fields: values by a
// one-byte slot.
class Slotted {
 public:
  virtual Expected<Register> Get(std::uint8_t slot) = 0;
  virtual Outcome Set(std::uint8_t slot, Register value) = 0;
  virtual values::U64 Size() const = 0;

 protected:
  ~Slotted() = default;
};

}  // namespace volm::values
