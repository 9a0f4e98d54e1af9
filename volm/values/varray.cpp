/*
 * Implements a list value that can grow, built either from encoded data or from ready registers.
 * Index access, slicing, packing and normalising are handed to shared list helpers in detail,
 * while appending, popping, growing and merging are done here on values_. The memory charge
 * follows the length: the constructor charges for the starting elements, and Append, Popend and
 * Grow adjust charge_ by the slots they add or remove. Code that changes the length of values_
 * must therefore adjust charge_ too.
 */
#include <fmt/format.h>

#include "support/invariant.h"
#include "volm/values/collection.h"
#include "volm/values/decode.h"
#include "zuna/decoder.h"

namespace volm::values {

using exception::BuiltinException;

namespace detail {

support::Result<Ref<Varray>> makeVarray(const datatypes::DatatypePtr& type, zuna::Dezunarizer* d) {
  support::Check(type->Kind() == datatypes::Kind::Varray, "NewVarray of a datatype that is no varray");
  // Without a decoder the result is an empty varray; elements are read only when there is data to
  // read them from.
  if (d == nullptr) return MakeRef<Varray>(type, std::vector<Register>());
  auto values = decodeListedValues(*d, static_cast<const datatypes::Varray&>(*type).Inner());
  if (!values) return std::unexpected(std::move(values.error()));
  return MakeRef<Varray>(type, std::move(*values));
}

}  // namespace detail

namespace {

// Made once: Get and Set are on the interpreter's hot path.
const detail::IndexErrors& indexErrors() {
  static const Exception notU64 =
      exception::NewException(BuiltinException::TypeError, "invalid varray index: not a uint64");
  static const Exception outOfBounds =
      exception::NewException(BuiltinException::AccessError, "invalid varray index: out of bounds");
  static const detail::IndexErrors errors{notU64, outOfBounds};
  return errors;
}

std::string notElement(const datatypes::Datatype& elem) {
  return fmt::format("invalid varray element: not a {}", elem.String());
}

}  // namespace

// The cast to datatypes::Varray is unchecked, so type must already be of kind Varray; the
// factories check this first. The initialisers read type_ and values_, not the moved-from
// parameters, so the class must declare type_ before elem_ and values_ before charge_. Three
// starting values charge kValueBytes + 3 * kSlotBytes.
Varray::Varray(datatypes::DatatypePtr type, std::vector<Register> values)
    : HeapValue(kKind),
      type_(std::move(type)),
      elem_(static_cast<const datatypes::Varray&>(*type_).Inner()),
      values_(std::move(values)),
      charge_(kValueBytes + kSlotBytes * values_.size()) {}

// The copy goes through the constructor, so it carries a memory charge of its own.
Register Varray::Copy() const { return Register(MakeRef<Varray>(type_, detail::copyAll(values_))); }

support::Bytes Varray::Data() const { return detail::packData(values_); }

support::HostValue Varray::Norm() const { return detail::listNorm(values_, elem_); }

Expected<Register> Varray::Get(const Register& index) {
  return detail::listGet(values_, elem_, index, indexErrors());
}

Outcome Varray::Set(const Register& index, Register element) {
  return detail::listSet(values_, elem_, index, std::move(element), indexErrors(), "varray");
}

Expected<Ref<Varray>> Varray::Slice(const Register& start, const Register& stop) const {
  return detail::sliceList(values_, values_.size(), type_, start, stop);
}

support::Status Varray::Append(Register value) {
  // The type is compared before anything changes, so a refused value leaves both the list and its
  // charge untouched.
  if (!datatypes::Equal(elem_, value.Type())) return support::Fail(notElement(*elem_));
  values_.push_back(value.IsAbsent() ? Register(Null{}) : std::move(value));
  charge_.Add(kSlotBytes);
  return {};
}

support::Result<Register> Varray::Popend() {
  if (values_.empty()) return support::Fail("varray is empty");
  Register last = std::move(values_.back());
  // An absent slot has no value to hand out, so the caller gets a new register of the element type
  // instead.
  if (last.IsAbsent()) {
    // Made before the element goes, so a failure leaves the varray as it was.
    auto zero = NewRegister(elem_);
    if (!zero) return std::unexpected(std::move(zero.error()));
    last = std::move(*zero);
  }
  values_.pop_back();
  charge_.Sub(kSlotBytes);
  return last;
}

support::Status Varray::Grow(values::U64 size) {
  const std::uint64_t n = size.Value();
  // The first test keeps the sum in the second from wrapping: with 2 elements and n = 2^64 - 1 the
  // sum would come out as 1 and pass the limit.
  if (n > kMaxElements || values_.size() + n > kMaxElements) {
    return support::Failf("cannot grow varray of {} elements by {}: the limit is {} elements", values_.size(), n,
                          kMaxElements);
  }
  values_.resize(values_.size() + n);
  charge_.Add(kSlotBytes * n);
  return {};
}

// Builds a new varray and changes neither operand: [1, 2] merged with [3] gives [1, 2, 3], with
// the type of the varray it is called on.
Ref<Varray> Varray::Merge(const Varray& insert) const {
  std::vector<Register> values;
  values.reserve(values_.size() + insert.values_.size());
  for (const Register& r : values_) values.push_back(r.Copy());
  values.insert(values.end(), insert.values_.begin(), insert.values_.end());
  return MakeRef<Varray>(type_, std::move(values));
}

support::Result<Ref<Varray>> NewVarray(const datatypes::DatatypePtr& type, MaybeData data) {
  if (!data) return detail::makeVarray(type, nullptr);
  auto d = zuna::NewDezunarizer(*data);
  if (!d) return std::unexpected(std::move(d.error()));
  return detail::makeVarray(type, &*d);
}

// Absent registers are dropped rather than stored, so the result can be shorter than the input: 1,
// absent, 3 gives a varray of two elements. One present value of another type fails the whole
// construction.
support::Result<Ref<Varray>> NewVarrayFromValues(const datatypes::DatatypePtr& type, std::vector<Register> values) {
  support::Check(type->Kind() == datatypes::Kind::Varray, "NewVarrayFromValues of a datatype that is no varray");
  const datatypes::DatatypePtr& elem = static_cast<const datatypes::Varray&>(*type).Inner();
  std::vector<Register> kept;
  kept.reserve(values.size());
  for (Register& r : values) {
    if (r.IsAbsent()) continue;
    if (!datatypes::Equal(elem, r.Type())) {
      return support::Failf("incorrect value type for v/array with element {}", elem->String());
    }
    kept.push_back(std::move(r));
  }
  return MakeRef<Varray>(type, std::move(kept));
}

}  // namespace volm::values
