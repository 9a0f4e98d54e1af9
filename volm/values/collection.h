#pragma once
// The VM's collections: Array (a fixed number of elements of one type),
// Varray (a growable list of one element type) and Mapping (primitive keys to
// values of one type). All three are Collections (register.h) reached by the
// GETIDX, SETIDX and SIZEOF instructions; the other collection instructions
// call the type-specific operations below.
//
// An element that was never set is absent: no register at all. It reads as a
// fresh zero value of the element type (never stored) and is written as a
// ZUNA null. Get returns the stored register itself and Set, Append and Merge
// store the given registers themselves, so composite elements stay shared;
// only Copy copies elements.
//
//   auto arr = values::NewArray(datatypes::NewArray(u64, 3));  // three absent u64
//   (*arr)->Set(Register(U64(1)), Register(U64(7)));
//   (*arr)->Data();                                            // 0E 3F 00 03 10 07
//
// Call the constructors qualified: with a DatatypePtr argument, an
// unqualified NewArray also finds datatypes::NewArray.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "support/error.h"
#include "volm/values/budget.h"
#include "volm/values/register.h"

namespace zuna {
class Dezunarizer;
}  // namespace zuna

namespace volm::values {

// Encoded bytes that may be absent ("no data") or present, possibly empty.
using MaybeData = std::optional<std::span<const std::uint8_t>>;

// The most elements that a declared array size or a Grow may ask for at
// once: larger sizes are refused before anything is allocated, since neither
// the input nor the fuel pays for them. Decoded collections are bounded by
// their input instead.
inline constexpr std::uint64_t kMaxElements = std::uint64_t{1} << 20;

class Varray;

// An array's elements take memory from the first write on: a declared
// array that is never written holds no register for its absent elements.
class Array final : public HeapValue, public Collection {
 public:
  static constexpr HeapKind kKind = HeapKind::Array;

  // `type` must be an array datatype; values holds its declared number of
  // elements, or none while all are absent. Use NewArray.
  Array(datatypes::DatatypePtr type, std::vector<Register> values);

  Register Copy() const override;
  // A pack of the elements in index order, absent ones as null.
  support::Bytes Data() const override;
  // The list of the elements' Norm(), absent ones as their zero value's.
  support::HostValue Norm() const override;
  const datatypes::DatatypePtr& Type() const override { return type_; }
  Collection* AsCollection() override { return this; }

  // Index: a u64 below the declared size. The first Set takes the memory
  // of every element, or raises the memory exception.
  Expected<Register> Get(const Register& index) override;
  Outcome Set(const Register& index, Register element) override;
  values::U64 Size() const override { return values::U64(size_); }

  // A new varray of the elements start .. stop-1 (shared, absent ones kept).
  Expected<Ref<Varray>> Slice(const Register& start, const Register& stop) const;

  const datatypes::DatatypePtr& Elem() const { return elem_; }
  // The elements; absent ones are absent registers. Empty while no element
  // was ever written.
  std::span<const Register> Values() const { return values_; }

 private:
  datatypes::DatatypePtr type_;
  datatypes::DatatypePtr elem_;
  std::uint64_t size_;
  std::vector<Register> values_;
  MemoryCharge charge_;
};

class Varray final : public HeapValue, public Collection {
 public:
  static constexpr HeapKind kKind = HeapKind::Varray;

  // `type` must be a varray datatype. Use NewVarray or NewVarrayFromValues.
  Varray(datatypes::DatatypePtr type, std::vector<Register> values);

  Register Copy() const override;
  support::Bytes Data() const override;
  support::HostValue Norm() const override;
  const datatypes::DatatypePtr& Type() const override { return type_; }
  Collection* AsCollection() override { return this; }

  // Index: a u64 below the current length.
  Expected<Register> Get(const Register& index) override;
  Outcome Set(const Register& index, Register element) override;
  values::U64 Size() const override { return values::U64(values_.size()); }

  // A new varray of the elements start .. stop-1 (shared, absent ones kept).
  Expected<Ref<Varray>> Slice(const Register& start, const Register& stop) const;
  // Appends the register itself; "invalid varray element: not a <elem>" for
  // a value of another type.
  support::Status Append(Register value);
  // Removes and returns the last element ("varray is empty" when there is
  // none); an absent one comes back as a fresh zero value.
  support::Result<Register> Popend();
  // Appends `size` absent elements; refuses to grow past kMaxElements.
  support::Status Grow(values::U64 size);
  // A new varray: a Copy() of this one followed by insert's elements
  // themselves (not copied, absent ones kept). Neither operand changes.
  Ref<Varray> Merge(const Varray& insert) const;

  const datatypes::DatatypePtr& Elem() const { return elem_; }
  std::span<const Register> Values() const { return values_; }

 private:
  datatypes::DatatypePtr type_;
  datatypes::DatatypePtr elem_;
  std::vector<Register> values_;
  MemoryCharge charge_;
};

// The canonical order of two keys of one key type: false before true,
// integers by value (u64 and u256 unsigned, i64 and i256 signed), strings,
// bytes and addresses byte-wise with a proper prefix first. -1, 0 or 1.
int MapCompare(const Register& a, const Register& b);

// Mapping keys are equal when their values are: two keys of one type with
// the same content are one key. Inline keys (bool, u64, i64) never leave the
// handle.
struct MapKeyHash {
  std::size_t operator()(const Register& key) const {
    if (key.Heap() == nullptr) return std::hash<std::uint64_t>{}(inlineBits(key));
    return heapHash(*key.Heap());
  }
  static std::uint64_t inlineBits(const Register& key) {
    switch (key.GetTag()) {
      case Register::Tag::Bool: return key.AsBool().Value() ? 1 : 0;
      case Register::Tag::U64: return key.AsU64().Value();
      case Register::Tag::I64: return static_cast<std::uint64_t>(key.AsI64().Value());
      case Register::Tag::Ptr: return key.AsPointer().Value();
      default: return 0;
    }
  }
  static std::size_t heapHash(const HeapValue& v);
};
struct MapKeyEqual {
  bool operator()(const Register& a, const Register& b) const {
    if (a.Heap() == nullptr && b.Heap() == nullptr) {
      return (a.GetTag() == b.GetTag() || (IsNull(a) && IsNull(b))) &&
             MapKeyHash::inlineBits(a) == MapKeyHash::inlineBits(b);
    }
    return MapCompare(a, b) == 0;
  }
};

// Sorts keys into the order in which Mapping's Data writes them.
void MapSorter(std::span<Register> keys);

class Mapping final : public HeapValue, public Collection {
 public:
  static constexpr HeapKind kKind = HeapKind::Mapping;
  using Entries = std::unordered_map<Register, Register, MapKeyHash, MapKeyEqual>;

  // `type` must be a mapping datatype. Use NewMapping.
  Mapping(datatypes::DatatypePtr type, Entries entries);

  Register Copy() const override;
  // A pack of key, value, key, value ... in ascending key order.
  support::Bytes Data() const override;
  // Key Norm() to value Norm(), in ascending key order.
  support::HostValue Norm() const override;
  const datatypes::DatatypePtr& Type() const override { return type_; }
  Collection* AsCollection() override { return this; }

  // A missing key reads as a fresh zero value, which is not stored.
  Expected<Register> Get(const Register& key) override;
  Outcome Set(const Register& key, Register value) override;
  values::U64 Size() const override { return values::U64(entries_.size()); }

  Expected<values::Bool> Has(const Register& key) const;
  // A new mapping: a Copy() of this one with insert's entries stored over it
  // (insert's registers themselves). Neither operand changes.
  Ref<Mapping> Merge(const Mapping& insert) const;

  datatypes::PrimitiveCode Key() const { return key_; }
  const datatypes::DatatypePtr& Val() const { return val_; }
  const Entries& Values() const { return entries_; }
  // The entries in ascending key order.
  std::vector<const Entries::value_type*> Sorted() const;

 private:
  // Null when the key is of the key primitive, else the TypeError.
  std::optional<Exception> checkKey(const Register& key) const;

  datatypes::DatatypePtr type_;
  datatypes::PrimitiveCode key_;
  datatypes::DatatypePtr val_;
  Entries entries_;
  MemoryCharge charge_;
};

// Constructors. Absent data gives the empty collection (for an array, its
// declared number of absent elements); present data is decoded as a ZUNA
// pack, a null pack being empty. Decoding errors pass through unchanged.
//   NewArray: "incorrect number of values in wire for array of size <n>"
//   when the pack holds another number of elements; a declared size past
//   kMaxElements is refused when there is no data to pay for it.
support::Result<Ref<Array>> NewArray(const datatypes::DatatypePtr& type, MaybeData data = std::nullopt);
support::Result<Ref<Varray>> NewVarray(const datatypes::DatatypePtr& type, MaybeData data = std::nullopt);
support::Result<Ref<Mapping>> NewMapping(const datatypes::DatatypePtr& type, MaybeData data = std::nullopt);
// A varray of the given registers themselves, absent ones skipped; fails
// with "incorrect value type for v/array with element <elem>" when one has
// another type.
support::Result<Ref<Varray>> NewVarrayFromValues(const datatypes::DatatypePtr& type, std::vector<Register> values);

namespace detail {
// The constructors reading the next element of a decoder; nullptr is "no
// data". NewRegister's decoding of nested values comes through here.
support::Result<Ref<Array>> makeArray(const datatypes::DatatypePtr& type, zuna::Dezunarizer* d);
support::Result<Ref<Varray>> makeVarray(const datatypes::DatatypePtr& type, zuna::Dezunarizer* d);
support::Result<Ref<Mapping>> makeMapping(const datatypes::DatatypePtr& type, zuna::Dezunarizer* d);

// A zero value for an absent element, or the ValueError that says why the
// type has none.
Expected<Register> zeroElement(const datatypes::DatatypePtr& type);
// The pack of the given registers' Data(), absent ones as null.
support::Bytes packData(std::span<const Register> values);
// Norm of a list of elements.
support::HostValue listNorm(std::span<const Register> values, const datatypes::DatatypePtr& elem);
// A key as a mapping stores it: Null for the absent register, the empty byte
// string for a null one (the two are one key, and Data() must not depend on
// which came first).
Register mapKey(Register key);
// Slice of an array or varray of size elements (values: all of them, or
// none while all are absent): checks the bounds and shares the elements.
Expected<Ref<Varray>> sliceList(std::span<const Register> values, std::uint64_t size,
                                datatypes::DatatypePtr varrayType, const Register& start, const Register& stop);
// Copies of every element, absent ones kept absent.
std::vector<Register> copyAll(std::span<const Register> values);
// The index errors of one kind of list (their texts differ between kinds).
struct IndexErrors {
  const Exception& notU64;
  const Exception& outOfBounds;
};
// Get and Set of an array or varray; `kind` names it in the TypeError of an
// element of another type.
Expected<Register> listGet(std::span<const Register> values, const datatypes::DatatypePtr& elem,
                           const Register& index, const IndexErrors& errors);
Outcome listSet(std::span<Register> values, const datatypes::DatatypePtr& elem, const Register& index,
                Register element, const IndexErrors& errors, std::string_view kind);
}  // namespace detail

}  // namespace volm::values
