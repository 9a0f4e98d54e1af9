/*
 * Implements the fixed-size array value and the list helpers that work on plain spans of
 * registers. An array made without data holds no slots at all, even if its size is large; it
 * behaves as if filled with zero elements until the first valid Set creates the slots. Reads,
 * encoding and slicing therefore treat an empty values_ with a nonzero size_ as a separate state.
 * Once slots exist, an absent register still stands for the zero element of the inner type. Arrays
 * decoded from data must bring exactly as many values as the type says.
 */
#include <algorithm>

#include <fmt/format.h>

#include "support/invariant.h"
#include "volm/values/collection.h"
#include "volm/values/decode.h"
#include "zuna/decoder.h"
#include "zuna/encoder.h"

namespace volm::values {

using exception::BuiltinException;

namespace detail {

Expected<Register> zeroElement(const datatypes::DatatypePtr& type) {
  auto zero = NewRegister(type);
  if (!zero) return Raise(BuiltinException::ValueError, zero.error().Message());
  return std::move(*zero);
}

// An absent element is written as a null, so the positions of the others are kept. Present ones
// are embedded in the form their own Data() gives, which must be a valid ZUNA element.
support::Bytes packData(std::span<const Register> values) {
  zuna::Zunarizer z;
  for (const Register& r : values) {
    if (r.IsAbsent()) {
      z.ZunarizeNull();
    } else {
      const auto st = z.ZunarizeAny(zuna::Any(r.Data()));
      support::Check(st.has_value(), "a value's Data() is no ZUNA element");
    }
  }
  return z.Packed();
}

// The result has one entry per register: the value itself, the type's zero for an absent one, or
// an empty host value if the type has no zero.
support::HostValue listNorm(std::span<const Register> values, const datatypes::DatatypePtr& elem) {
  support::HostList out;
  out.reserve(values.size());
  for (const Register& r : values) {
    if (!r.IsAbsent()) {
      out.push_back(r.Norm());
    } else if (auto zero = NewRegister(elem)) {
      out.push_back(zero->Norm());
    } else {
      out.emplace_back();
    }
  }
  return out;
}

// Slice of arrays and varrays: the elements start .. stop-1 of values,
// shared, absent ones kept absent.
Expected<Ref<Varray>> sliceList(std::span<const Register> values, std::uint64_t size,
                                datatypes::DatatypePtr varrayType, const Register& start, const Register& stop) {
  if (start.GetTag() != Register::Tag::U64) {
    return Raise(BuiltinException::TypeError, "invalid array index for slice start: not a u64");
  }
  if (stop.GetTag() != Register::Tag::U64) {
    return Raise(BuiltinException::TypeError, "invalid array index for slice stop: not a u64");
  }
  const std::uint64_t from = start.AsU64().Value();
  const std::uint64_t to = stop.AsU64().Value();
  // With size 5, 2 to 5 gives three elements and 5 to 5 gives none, while 2 to 6 and 3 to 2 fail.
  // Refusing from > to also keeps the unsigned to - from below from wrapping round.
  if (to > size || from > to) {
    return Raise(BuiltinException::ValueError, "invalid array index for slice: out of range");
  }
  // Memory is reserved before the vector is built, so a slice that does not fit ends as an
  // exception without allocating the slots.
  if (auto room = ReserveMemory(kSlotBytes * (to - from)); !room) return Raise(std::move(room.error()));
  // An array without slots passes an empty span but its real size. The slice then consists of
  // absent registers; iterators into the empty span would point outside it.
  if (values.empty()) return MakeRef<Varray>(std::move(varrayType), std::vector<Register>(to - from));
  return MakeRef<Varray>(std::move(varrayType),
                         std::vector<Register>(values.begin() + static_cast<std::ptrdiff_t>(from),
                                               values.begin() + static_cast<std::ptrdiff_t>(to)));
}

// Calls Copy on each element, unlike a slice, which shares them with the source list.
std::vector<Register> copyAll(std::span<const Register> values) {
  std::vector<Register> out;
  out.reserve(values.size());
  for (const Register& r : values) out.push_back(r.Copy());
  return out;
}

Expected<Register> listGet(std::span<const Register> values, const datatypes::DatatypePtr& elem,
                           const Register& index, const IndexErrors& errors) {
  if (index.GetTag() != Register::Tag::U64) return Raise(errors.notU64);
  const std::uint64_t i = index.AsU64().Value();
  if (i >= values.size()) return Raise(errors.outOfBounds);
  // An absent slot reads as a zero made for the caller. It is not written back, so the slot stays
  // absent.
  if (const Register& r = values[i]; !r.IsAbsent()) return r;
  return zeroElement(elem);
}

Outcome listSet(std::span<Register> values, const datatypes::DatatypePtr& elem, const Register& index,
                Register element, const IndexErrors& errors, std::string_view kind) {
  if (index.GetTag() != Register::Tag::U64) return Raise(errors.notU64);
  const std::uint64_t i = index.AsU64().Value();
  if (i >= values.size()) return Raise(errors.outOfBounds);
  if (!datatypes::Equal(elem, element.Type())) {
    return Raise(BuiltinException::TypeError, fmt::format("invalid {} element: not a {}", kind, elem->String()));
  }
  values[i] = element.IsAbsent() ? Register(Null{}) : std::move(element);
  return {};
}

// With a null d the array starts without slots, and the size limit is checked on the type alone.
// Otherwise the values are decoded, and a wire with 2 values for an array of size 3 is refused.
support::Result<Ref<Array>> makeArray(const datatypes::DatatypePtr& type, zuna::Dezunarizer* d) {
  support::Check(type->Kind() == datatypes::Kind::Array, "NewArray of a datatype that is no array");
  const auto& at = static_cast<const datatypes::Array&>(*type);
  if (d == nullptr) {
    if (at.Size() > kMaxElements) {
      return support::Failf("array size {} exceeds the limit of {} elements", at.Size(), kMaxElements);
    }
    return MakeRef<Array>(type, std::vector<Register>());
  }
  auto values = decodeListedValues(*d, at.Inner());
  if (!values) return std::unexpected(std::move(values.error()));
  if (values->size() != at.Size()) {
    return support::Failf("incorrect number of values in wire for array of size {}", at.Size());
  }
  return MakeRef<Array>(type, std::move(*values));
}

}  // namespace detail

namespace {

// Made once: Get and Set are on the interpreter's hot path.
const detail::IndexErrors& indexErrors() {
  static const Exception notU64 =
      exception::NewException(BuiltinException::TypeError, "invalid array index: not a u64");
  static const Exception outOfBounds =
      exception::NewException(BuiltinException::AccessError, "invalid array index: out of bounds");
  static const detail::IndexErrors errors{notU64, outOfBounds};
  return errors;
}

}  // namespace

// The initialisers read type_, not the parameter, which has been moved from. The charge counts the
// slots actually held, so an array without slots is charged kValueBytes alone and Set adds the
// rest later.
Array::Array(datatypes::DatatypePtr type, std::vector<Register> values)
    : HeapValue(kKind),
      type_(std::move(type)),
      elem_(static_cast<const datatypes::Array&>(*type_).Inner()),
      size_(static_cast<const datatypes::Array&>(*type_).Size()),
      values_(std::move(values)),
      charge_(kValueBytes + kSlotBytes * values_.size()) {
  support::Check(values_.empty() || values_.size() == size_, "array elements of another number than its size");
}

Register Array::Copy() const { return Register(MakeRef<Array>(type_, detail::copyAll(values_))); }

support::Bytes Array::Data() const {
  if (!values_.empty() || size_ == 0) return detail::packData(values_);
  zuna::Zunarizer z;
  // Size 3 gives three nulls, just as packData writes three absent registers, so the encoding does
  // not reveal whether the slots exist.
  for (std::uint64_t i = 0; i < size_; ++i) z.ZunarizeNull();
  return z.Packed();
}

support::HostValue Array::Norm() const {
  if (!values_.empty() || size_ == 0) return detail::listNorm(values_, elem_);
  // One zero is made and its host form repeated size_ times, instead of making a zero for each
  // element.
  const Register zero = NewRegister(elem_).value_or(Register());
  support::HostList out(size_, zero.IsAbsent() ? support::HostValue() : zero.Norm());
  return out;
}

Expected<Register> Array::Get(const Register& index) {
  // listGet would measure the index against an empty span and refuse them all, so the bound is
  // size_ here. For size 4, index 2 yields a zero and index 4 is out of bounds; reading creates no
  // slots.
  if (values_.empty()) {
    if (index.GetTag() != Register::Tag::U64) return Raise(indexErrors().notU64);
    if (index.AsU64().Value() >= size_) return Raise(indexErrors().outOfBounds);
    return detail::zeroElement(elem_);
  }
  return detail::listGet(values_, elem_, index, indexErrors());
}

Outcome Array::Set(const Register& index, Register element) {
  // A size of 0 skips this block, and listSet then reports a u64 index as out of bounds.
  if (values_.empty() && size_ > 0) {
    // Checked as listSet checks, so a failed first write takes no memory.
    if (index.GetTag() != Register::Tag::U64) return Raise(indexErrors().notU64);
    if (index.AsU64().Value() >= size_) return Raise(indexErrors().outOfBounds);
    if (!datatypes::Equal(elem_, element.Type())) {
      return Raise(BuiltinException::TypeError, fmt::format("invalid array element: not a {}", elem_->String()));
    }
    // Reserve, then resize, then charge: if the reservation fails, the array still has no slots
    // and its charge is unchanged.
    if (auto room = ReserveMemory(kSlotBytes * size_); !room) return room;
    values_.resize(size_);
    charge_.Add(kSlotBytes * size_);
  }
  return detail::listSet(values_, elem_, index, std::move(element), indexErrors(), "array");
}

Expected<Ref<Varray>> Array::Slice(const Register& start, const Register& stop) const {
  return detail::sliceList(values_, size_, datatypes::NewVarray(elem_), start, stop);
}

support::Result<Ref<Array>> NewArray(const datatypes::DatatypePtr& type, MaybeData data) {
  if (!data) return detail::makeArray(type, nullptr);
  auto d = zuna::NewDezunarizer(*data);
  if (!d) return std::unexpected(std::move(d.error()));
  // The dezunarizer lives in this call; makeArray reads the values out of it before returning.
  return detail::makeArray(type, &*d);
}

}  // namespace volm::values
