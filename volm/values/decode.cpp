/*
 * Turns ZUNA bytes into register values, makes zero values where there are no bytes, and fills and
 * checks the register sets of calls. A single value enters through NewRegister, which opens a
 * decoder and passes it to readValue, the switch over the kinds of datatype. The readers of lists,
 * mappings and slotted fields come back to readValue or NewRegister for each element, so nested
 * types are decoded recursively. NewRegisterSet decodes call data by field name, and Validate
 * later compares a set with its fields and can fill gaps with zero values. Errors are returned,
 * and a failed decode yields no partial value.
 */
#include "volm/values/decode.h"

#include <fmt/format.h>

#include "volm/datatypes/named.h"
#include "volm/values/address.h"
#include "volm/values/bytes.h"
#include "volm/values/class.h"
#include "volm/values/int256.h"
#include "volm/values/string.h"
#include "zuna/decoder.h"
#include "zuna/document.h"

namespace volm::values {
namespace {

using datatypes::Datatype;
using datatypes::DatatypePtr;
using datatypes::Kind;
using datatypes::PrimitiveCode;

// The cast is unchecked: callers must have seen Kind::Primitive first.
PrimitiveCode codeOf(const Datatype& t) { return static_cast<const datatypes::Primitive&>(t).Code(); }

// Why a datatype has no value, or nullopt when it has one.
std::optional<support::Error> unsupported(const Datatype& t) {
  switch (t.Kind()) {
    case Kind::Primitive:
      switch (codeOf(t)) {
        case PrimitiveCode::Cargs:
        case PrimitiveCode::Ptr:
        case PrimitiveCode::Null:
          return support::Error(fmt::format("unsupported datatype for value generation: {}", t.String()));
        default: return std::nullopt;
      }
    // Only the outer kind is judged here. An element type without a value, such as ptr, is
    // reported when an element of it is read.
    case Kind::Array:
    case Kind::Varray:
    case Kind::Mapping:
    case Kind::Class: return std::nullopt;
    case Kind::Builtin: break;
  }
  return support::Error(
      fmt::format("unsupported datatype for value generation: datatypes.Kind({})", static_cast<int>(t.Kind())));
}

// The error of a primitive that failed to decode. Only the address keeps
// its cause.
support::Error primitiveError(PrimitiveCode code, const support::Error& cause) {
  switch (code) {
    case PrimitiveCode::Bool: return support::Error("data does not decode to a boolean");
    case PrimitiveCode::Bytes: return support::Error("data does not decode to bytes");
    case PrimitiveCode::String: return support::Error("data does not decode to a string");
    case PrimitiveCode::Address: return cause.Wrap("data does not decode to an address");
    case PrimitiveCode::U64: return support::Error("data does not decode to a u64");
    case PrimitiveCode::I64: return support::Error("data does not decode to a i64");
    case PrimitiveCode::U256: return support::Error("data does not decode to a u256");
    case PrimitiveCode::I256: return support::Error("data does not decode to a i256");
    // Codes without a text of their own keep the cause, which lets the "unsupported datatype"
    // error of readPrimitiveValue through unchanged.
    default: break;
  }
  return cause;
}

// Moves either the value or the error across, so that the make functions, with their different
// result types, fit the one return type of the switches below.
template <class T>
support::Result<Register> asRegister(support::Result<T>&& r) {
  if (!r) return std::unexpected(std::move(r.error()));
  return Register(std::move(*r));
}

// Heap types get a new object on each call, so two zero values made here do not share one.
support::Result<Register> zeroPrimitive(PrimitiveCode code) {
  switch (code) {
    case PrimitiveCode::Bool: return Register(Bool(false));
    case PrimitiveCode::U64: return Register(U64(0));
    case PrimitiveCode::I64: return Register(I64(0));
    case PrimitiveCode::U256: return Register(NewU256(0));
    case PrimitiveCode::I256: return Register(NewI256(0));
    case PrimitiveCode::Bytes: return Register(MakeRef<Bytes>());
    case PrimitiveCode::String: return Register(MakeRef<String>());
    case PrimitiveCode::Address: return Register(NewAddress());
    default: break;
  }
  return support::Fail(fmt::format("unsupported datatype for value generation: {}", datatypes::String(code)));
}

support::Result<Register> zeroValue(const DatatypePtr& type) {
  switch (type->Kind()) {
    case Kind::Primitive: return zeroPrimitive(codeOf(*type));
    // A null decoder pointer asks the make function for the zero value; readValue passes a real
    // decoder to the same functions.
    case Kind::Array: return asRegister(detail::makeArray(type, nullptr));
    case Kind::Varray: return asRegister(detail::makeVarray(type, nullptr));
    case Kind::Mapping: return asRegister(detail::makeMapping(type, nullptr));
    case Kind::Class: return asRegister(detail::makeClass(type, nullptr));
    case Kind::Builtin: break;
  }
  // Only a builtin type gets here, and for that unsupported() has an error, so the optional can be
  // dereferenced.
  return support::Fail(*unsupported(*type));
}

// A heap primitive read through its own ZUNA hook.
template <class T>
support::Result<Register> readHooked(zuna::Dezunarizer& d) {
  auto v = MakeRef<T>();
  // The object is filled in place before anyone else holds it; on failure it is dropped with its
  // reference.
  if (auto st = v->Dezunarize(d); !st) return std::unexpected(std::move(st.error()));
  return Register(std::move(v));
}

// Bool, u64 and i64 are held in the register itself and are read straight from the decoder. The
// others are heap objects that read themselves.
support::Result<Register> readPrimitiveValue(PrimitiveCode code, zuna::Dezunarizer& d) {
  switch (code) {
    case PrimitiveCode::Bool: {
      auto v = d.DezunarizeBool();
      if (!v) return std::unexpected(std::move(v.error()));
      return Register(Bool(*v));
    }
    case PrimitiveCode::U64: {
      auto v = d.DezunarizeUint();
      if (!v) return std::unexpected(std::move(v.error()));
      return Register(U64(*v));
    }
    case PrimitiveCode::I64: {
      auto v = d.DezunarizeInt();
      if (!v) return std::unexpected(std::move(v.error()));
      return Register(I64(*v));
    }
    case PrimitiveCode::U256: return readHooked<U256>(d);
    case PrimitiveCode::I256: return readHooked<I256>(d);
    case PrimitiveCode::Bytes: return readHooked<Bytes>(d);
    case PrimitiveCode::String: return readHooked<String>(d);
    case PrimitiveCode::Address: return readHooked<Address>(d);
    default: break;
  }
  return support::Fail(fmt::format("unsupported datatype for value generation: {}", datatypes::String(code)));
}

support::Result<Register> readPrimitive(PrimitiveCode code, zuna::Dezunarizer& d) {
  auto v = readPrimitiveValue(code, d);
  // Replaces the decoder's error by the message for the expected type, so a bad u64 reads the same
  // whatever went wrong in the bytes.
  if (!v) return std::unexpected(primitiveError(code, v.error()));
  return v;
}

// True for the types that cannot read a ZUNA null. A null element of such a
// type in a list is the absent element that Data() wrote, so it stays
// absent: otherwise a zero [3]address or [2][2]u64 would not read back.
bool nullFails(const Datatype& t) {
  switch (t.Kind()) {
    case Kind::Primitive: return codeOf(t) == PrimitiveCode::Address;
    // An array of size 0 has no element that could be missing, so [0]u64 gives false and [2]u64
    // gives true.
    case Kind::Array: return static_cast<const datatypes::Array&>(t).Size() != 0;
    default: return false;
  }
}

}  // namespace

namespace detail {

// Moves d past the element it reads, which is what lets the loops below call it until the pack is
// done. Unsupported primitives are caught in readPrimitiveValue.
support::Result<Register> readValue(const DatatypePtr& type, zuna::Dezunarizer& d) {
  switch (type->Kind()) {
    case Kind::Primitive: return readPrimitive(codeOf(*type), d);
    case Kind::Array: return asRegister(makeArray(type, &d));
    case Kind::Varray: return asRegister(makeVarray(type, &d));
    case Kind::Mapping: return asRegister(makeMapping(type, &d));
    case Kind::Class: return asRegister(makeClass(type, &d));
    case Kind::Builtin: break;
  }
  return support::Fail(*unsupported(*type));
}

namespace {

// The decoder over the next pack element; nullopt for a null pack.
support::Result<std::optional<zuna::Dezunarizer>> openPack(zuna::Dezunarizer& d) {
  auto packed = d.DezunarizePacked();
  if (packed) return std::optional<zuna::Dezunarizer>(std::move(*packed));
  // A null pack is a legal empty collection, so it is told apart from real decoding errors here
  // and the callers need no check of the error kind.
  if (packed.error().Is(zuna::ErrNullPack)) return std::optional<zuna::Dezunarizer>();
  return std::unexpected(std::move(packed.error()));
}

}  // namespace

support::Result<std::vector<Register>> decodeListedValues(zuna::Dezunarizer& d, const DatatypePtr& elem) {
  auto pack = openPack(d);
  if (!pack) return std::unexpected(std::move(pack.error()));
  std::vector<Register> out;
  if (!*pack) return out;
  zuna::Dezunarizer& items = **pack;
  // Depends on the element type alone, so it is worked out once for the whole list.
  const bool keepNullAbsent = nullFails(*elem);
  while (!items.Done()) {
    if (keepNullAbsent) {
      // The null test runs on a copy, so a failed test leaves items at the same element for
      // readValue. Only a success moves the copy back. An address list of null, A, null gives
      // absent, A, absent: the positions are kept.
      zuna::Dezunarizer probe = items;
      if (probe.DezunarizeNull()) {
        items = std::move(probe);
        out.emplace_back();
        continue;
      }
    }
    auto v = readValue(elem, items);
    // One bad element fails the whole list; the elements already read are discarded.
    if (!v) return std::unexpected(std::move(v.error()));
    out.push_back(std::move(*v));
  }
  return out;
}

// Keys and values alternate in one flat pack: k1, v1, k2, v2. Unlike in a list, nulls get no
// special care here, so a null value of type address goes to readValue and fails.
support::Result<Mapping::Entries> decodeMappedValues(zuna::Dezunarizer& d, PrimitiveCode key,
                                                     const DatatypePtr& val) {
  auto pack = openPack(d);
  if (!pack) return std::unexpected(std::move(pack.error()));
  Mapping::Entries out;
  if (!*pack) return out;
  zuna::Dezunarizer& items = **pack;
  const DatatypePtr& keyType = datatypes::PrimitiveType(key);
  while (!items.Done()) {
    auto k = readValue(keyType, items);
    if (!k) return std::unexpected(std::move(k.error()));
    // A key with nothing after it means an odd number of elements. It is reported here, before the
    // value's reader runs on an empty pack.
    if (items.Done()) return support::Fail(zuna::ErrInsufficientWire);
    auto v = readValue(val, items);
    if (!v) return std::unexpected(std::move(v.error()));
    // Plain insert would keep the first of two equal keys; with pairs (1, a) and (1, b) the result
    // must hold b.
    out.insert_or_assign(mapKey(std::move(*k)), std::move(*v));
  }
  return out;
}

bool FitsType(const Register& r, const datatypes::Datatype& type) {
  // Nulls are turned away before the type is asked for and dereferenced.
  if (IsNull(r)) return false;
  // A class value made from the very type needs no walk of its structure.
  const datatypes::Datatype& held = *r.Type();
  return &held == &type || held.Equals(type);
}

support::Result<std::vector<Register>> decodeSlottedValues(zuna::Dezunarizer& d, const datatypes::TypeFields& fields) {
  auto doc = d.DezunarizeDocument();
  if (!doc) return std::unexpected(std::move(doc.error()));
  std::vector<Register> out;
  // A null document gives an empty vector, not one absent entry for each field.
  if (!*doc) return out;
  for (const auto& [name, raw] : (*doc)->Map()) {
    const auto slot = fields.SlotOf(name);
    const datatypes::TypeField* field = slot ? fields.Get(*slot) : nullptr;
    // A name without a slot and a slot without a field are the same error. NewRegisterSet is more
    // lenient and skips names it does not know.
    if (field == nullptr) return support::Failf("invalid data for field '{}': no such field", name);
    auto v = NewRegister(field->Type, raw.Span());
    if (!v) return std::unexpected(std::move(v.error()));
    // Entries need not come in slot order. If slot 3 is read first, the vector grows to 4 with
    // slots 0 to 2 absent until their entries turn up. It ends at the highest slot named, so it
    // can be shorter than the field list.
    if (*slot >= out.size()) out.resize(std::size_t{*slot} + 1);
    out[*slot] = std::move(*v);
  }
  return out;
}

}  // namespace detail

support::Result<Register> NewRegister(const DatatypePtr& type, MaybeData data) {
  if (!data) return zeroValue(type);
  // Checked before the bytes are opened, so an unsupported type is reported as such even when its
  // data is malformed too.
  if (auto why = unsupported(*type)) return support::Fail(std::move(*why));
  auto d = zuna::NewDezunarizer(*data);
  if (!d) {
    // Opening the decoder can fail before any element is read; a primitive then gives the same
    // message as for a bad element.
    if (type->Kind() == Kind::Primitive) return support::Fail(primitiveError(codeOf(*type), d.error()));
    return std::unexpected(std::move(d.error()));
  }
  return detail::readValue(type, *d);
}

support::Result<RegisterSet> NewRegisterSet(const datatypes::TypeFields& fields,
                                            const std::optional<zuna::Document>& values) {
  // Built in place: a RegisterSet is large and best not moved.
  support::Result<RegisterSet> out(std::in_place);
  RegisterSet& set = *out;
  // Comes before the check of values, so a call without inputs needs no document.
  if (fields.Size() == 0) return out;
  if (!values) return support::Fail("missing input values");
  static constexpr std::uint8_t kNullElement[] = {0x00};
  // Slots may have gaps, positions do not. With fields in slots 0 and 2, the loop skips slot 1 and
  // stores the values at positions 0 and 1.
  std::size_t position = 0;
  for (std::size_t slot = 0; slot < fields.Size(); ++slot) {
    const datatypes::TypeField* field = fields.Get(static_cast<std::uint8_t>(slot));
    if (field == nullptr) continue;
    const auto it = values->Map().find(field->Name);
    if (it == values->Map().end()) return support::Failf("missing data for '{}'", field->Name);
    // An absent raw is written as a null, so it reads as one.
    const std::span<const std::uint8_t> bytes = it->second.IsAbsent() ? std::span(kNullElement) : it->second.Span();
    auto v = NewRegister(field->Type, bytes);
    if (!v) return support::Fail(v.error().Wrap(fmt::format("malformed data for '{}'", field->Name)));
    set.Set(static_cast<std::uint8_t>(position++), std::move(*v));
  }
  return out;
}

support::Status Validate(RegisterSet& set, const datatypes::TypeFields& fields, bool fillNulls) {
  // Fits gives only yes or no. The loop below runs when it says no, to fill nulls or to find the
  // first field at fault and name it in the error.
  if (Fits(set, fields)) [[likely]] return {};
  std::size_t position = 0;
  for (std::size_t slot = 0; slot < fields.Size(); ++slot) {
    const datatypes::TypeField* field = fields.Get(static_cast<std::uint8_t>(slot));
    if (field == nullptr) continue;
    const auto id = static_cast<std::uint8_t>(position);
    const Register* reg = &set.Get(id);
    if (IsNull(*reg)) {
      // Without fillNulls a null is an error in its own right and never reaches the type
      // comparison.
      if (!fillNulls) return support::Failf("missing value for field &{} '{}'", position, field->Name);
      auto zero = NewRegister(field->Type);
      if (!zero) {
        return support::Fail(zero.error().Wrap(fmt::format("failed to fill value for &{} '{}'", position, field->Name)));
      }
      set.Set(id, std::move(*zero));
      // Fetched again after the store, so that the comparison below sees the filled value.
      reg = &set.Get(id);
    }
    if (!datatypes::Equal(reg->Type(), field->Type)) {
      return support::Failf("type mismatch for field &{} '{}'. expected: {}. got: {}", position, field->Name,
                            field->Type->String(), reg->Type()->String());
    }
    ++position;
  }
  // Reached when nulls were the only reason that Fits said no and all of them have been filled.
  return {};
}

}  // namespace volm::values
