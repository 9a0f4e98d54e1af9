#pragma once
// Decoding VM values from ZUNA bytes, making a call's inputs from its call
// data, and checking a register set against type fields.
//
//   auto v = NewRegister(u64Type, bytes);           // decode
//   auto z = NewRegister(u64Type);                  // no data: the zero value
//   auto in = NewRegisterSet(routine.Inputs, doc);  // call data by field name
//   if (auto st = Validate(outputs, fields, true); !st) ...
#include <cstdint>
#include <optional>
#include <vector>

#include "support/error.h"
#include "volm/datatypes/fields.h"
#include "volm/values/collection.h"
#include "volm/values/register.h"
#include "volm/values/registerset.h"

namespace zuna {
class Dezunarizer;
class Document;
}  // namespace zuna

namespace volm::values {

// The value of a datatype from its ZUNA bytes, or its zero value when `data`
// is absent. Present data is decoded even when it holds no bytes. Primitive
// failures are "data does not decode to a u64" (..."a boolean", "bytes", "a
// string", "a i64", "a u256", "a i256"); an address carries the decoder's
// cause ("data does not decode to an address: <cause>"); collections and
// classes pass their own errors through. Null, ptr, cargs and builtin types
// have no value: "unsupported datatype for value generation: <type>".
support::Result<Register> NewRegister(const datatypes::DatatypePtr& type, MaybeData data = std::nullopt);

// The inputs of a call from its call-data document, by field name: each
// field's entry decoded with its type and stored under the field's position.
// Fails with "missing input values" (no document but fields), "missing data
// for '<name>'" and "malformed data for '<name>': <cause>". Entries that name
// no field are ignored.
support::Result<RegisterSet> NewRegisterSet(const datatypes::TypeFields& fields,
                                            const std::optional<zuna::Document>& values);

// Checks that each field's position holds a value of the field's type. A
// null or empty position fails ("missing value for field &<pos> '<name>'")
// unless fillNulls, which stores the field's zero value there. A value of
// another type fails with "type mismatch for field &<pos> '<name>'.
// expected: <type>. got: <type>". Positions past the fields are not looked
// at; fills made before a failure stay.
support::Status Validate(RegisterSet& set, const datatypes::TypeFields& fields, bool fillNulls);

namespace detail {
// Whether r holds a value of a type that is no primitive: Fits's check of
// the fields of arrays, mappings, classes and context types.
bool FitsType(const Register& r, const datatypes::Datatype& type);
}  // namespace detail

// The primitive code of a value's type, told from the handle without asking
// the type; kNoPrimitive for null and for values of other kinds of type.
inline std::int8_t PrimitiveOf(const Register& r) {
  using P = datatypes::PrimitiveCode;
  constexpr auto code = [](P p) { return static_cast<std::int8_t>(p); };
  constexpr std::int8_t kNone = datatypes::kNoPrimitive;
  // By Register::Tag: Absent, Null, Bool, U64, I64, Ptr; Heap is looked up
  // by the value's HeapKind.
  static constexpr std::int8_t kByTag[] = {kNone, kNone, code(P::Bool), code(P::U64), code(P::I64), code(P::Ptr)};
  static constexpr std::int8_t kByKind[] = {
      code(P::U256), code(P::I256), code(P::Bytes), code(P::String), code(P::Address),
      kNone, kNone, kNone, kNone, code(P::Cargs), kNone, kNone, kNone, kNone,
  };
  static_assert(std::size(kByKind) == static_cast<std::size_t>(HeapKind::ParticipantContext) + 1);
  const auto tag = static_cast<std::size_t>(r.GetTag());
  if (tag < std::size(kByTag)) [[likely]] return kByTag[tag];
  return kByKind[static_cast<std::size_t>(r.Heap()->Kind())];
}

// Whether every position holds a value of its field's type, so that
// Validate has nothing to say and nothing to fill: the check of every call,
// made on the positions that the fields prepared when they were built.
inline bool Fits(const RegisterSet& set, const datatypes::TypeFields& fields) {
  std::uint8_t position = 0;
  for (const datatypes::FieldPosition& p : fields.Positions()) {
    const Register& r = set.Get(position++);
    if (p.primitive != datatypes::kNoPrimitive) [[likely]] {
      if (PrimitiveOf(r) != p.primitive) return false;
    } else if (!detail::FitsType(r, *fields.Get(p.slot)->Type)) {
      return false;
    }
  }
  return true;
}

namespace detail {
// Reads the next element of d as a value of `type` (d may walk a pack).
support::Result<Register> readValue(const datatypes::DatatypePtr& type, zuna::Dezunarizer& d);
// The elements of the next pack element of d, each decoded as `elem`; a null
// pack has none.
support::Result<std::vector<Register>> decodeListedValues(zuna::Dezunarizer& d, const datatypes::DatatypePtr& elem);
// The key-value pairs of the next pack element of d; a later equal key
// replaces an earlier one.
support::Result<Mapping::Entries> decodeMappedValues(zuna::Dezunarizer& d, datatypes::PrimitiveCode key,
                                                     const datatypes::DatatypePtr& val);
// The field values of the next document element of d, by slot (absent where
// the document names no field): "invalid data for field '<name>': no such
// field" for an entry that names none.
support::Result<std::vector<Register>> decodeSlottedValues(zuna::Dezunarizer& d,
                                                           const datatypes::TypeFields& fields);
}  // namespace detail

}  // namespace volm::values
