/*
 * Builds class instances and gives access to their fields by slot. NewClass opens a decoder when
 * there is data and leaves the rest to makeClass, which lines the values up with the type's field
 * table. From then on an absent register marks a field never set: Data and Norm leave it out,
 * while Get answers with a zero value.
 */
#include "volm/values/class.h"

#include <fmt/format.h>

#include "support/invariant.h"
#include "volm/values/decode.h"
#include "zuna/decoder.h"
#include "zuna/document.h"

namespace volm::values {

using exception::BuiltinException;

namespace detail {

support::Result<Ref<Class>> makeClass(const datatypes::DatatypePtr& type, zuna::Dezunarizer* d) {
  support::Check(type->Kind() == datatypes::Kind::Class, "NewClass of a datatype that is no class");
  const auto& fields = static_cast<const datatypes::Class&>(*type).Fields();
  std::vector<Register> values;
  if (d != nullptr) {
    auto decoded = decodeSlottedValues(*d, fields);
    if (!decoded) return std::unexpected(std::move(decoded.error()));
    values = std::move(*decoded);
  }
  // Pads with absent registers, so each field has its slot: one decoded value for a class of three
  // fields gains two. The constructor's memory charge then covers unset fields too.
  if (values.size() < fields.Size()) values.resize(fields.Size());
  return MakeRef<Class>(type, std::move(values));
}

}  // namespace detail

// Members initialise in declaration order, which matters here: class_ points into the object type_
// already owns, and charge_ counts values_ after the move.
Class::Class(datatypes::DatatypePtr type, std::vector<Register> values)
    : HeapValue(kKind),
      type_(std::move(type)),
      class_(static_cast<const datatypes::Class*>(type_.get())),
      values_(std::move(values)),
      charge_(kValueBytes + kSlotBytes * values_.size()) {}

Register Class::Copy() const {
  std::vector<Register> values;
  values.reserve(values_.size());
  for (const Register& r : values_) values.push_back(r.Copy());
  return Register(MakeRef<Class>(type_, std::move(values)));
}

support::Bytes Class::Data() const {
  zuna::Document doc;
  for (std::size_t slot = 0; slot < values_.size(); ++slot) {
    if (values_[slot].IsAbsent()) continue;
    const datatypes::TypeField* field = class_->Fields().Get(static_cast<std::uint8_t>(slot));
    doc.SetRaw(field->Name, zuna::Raw(values_[slot].Data()));
  }
  return doc.Bytes();
}

support::HostValue Class::Norm() const {
  support::HostObject out;
  for (std::size_t slot = 0; slot < values_.size(); ++slot) {
    if (values_[slot].IsAbsent()) continue;
    out.emplace(class_->Fields().Get(static_cast<std::uint8_t>(slot))->Name, values_[slot].Norm());
  }
  return out;
}

Expected<Register> Class::Get(std::uint8_t slot) {
  const datatypes::TypeField* field = slot < class_->Fields().Size() ? class_->Fields().Get(slot) : nullptr;
  if (field == nullptr) return Raise(exception::NewExceptionf(BuiltinException::AccessError, "invalid class field: &{}", slot));
  if (slot < values_.size() && !values_[slot].IsAbsent()) return values_[slot];
  // The zero value is not kept, so changing a composite obtained this way leaves the field unset
  // until it is passed to Set.
  return detail::zeroElement(field->Type);
}

Outcome Class::Set(std::uint8_t slot, Register value) {
  const datatypes::TypeField* field = slot < class_->Fields().Size() ? class_->Fields().Get(slot) : nullptr;
  if (field == nullptr) return Raise(exception::NewExceptionf(BuiltinException::AccessError, "invalid field slot: &{}", slot));
  // Checked before anything is stored, so a refused value leaves the instance as it was.
  if (!datatypes::Equal(field->Type, value.Type())) {
    return Raise(exception::NewExceptionf(BuiltinException::TypeError, "invalid field value: not a {}",
                                          field->Type->String()));
  }
  if (slot >= values_.size()) values_.resize(std::size_t{slot} + 1);
  // Storing an absent register would make the field look never set, so Null takes its place.
  values_[slot] = value.IsAbsent() ? Register(Null{}) : std::move(value);
  return {};
}

support::Result<Ref<Class>> NewClass(const datatypes::DatatypePtr& type, MaybeData data) {
  // Only missing data means "no fields set"; a present but empty span still goes to the decoder.
  if (!data) return detail::makeClass(type, nullptr);
  auto d = zuna::NewDezunarizer(*data);
  if (!d) return std::unexpected(std::move(d.error()));
  return detail::makeClass(type, &*d);
}

}  // namespace volm::values
