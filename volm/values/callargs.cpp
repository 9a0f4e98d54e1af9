/*
 * Copies and serialises a call's bundle of registers, each operation being one walk over the
 * register set that applies the same operation to the registers inside.
 */
#include <string>

#include "volm/values/class.h"
#include "zuna/document.h"

namespace volm::values {

Register Callargs::Copy() const {
  auto copy = MakeRef<Callargs>();
  registers_.ForEach([&](std::uint8_t id, const Register& r) { copy->Registers().Set(id, r.Copy()); });
  return Register(std::move(copy));
}

support::Bytes Callargs::Data() const {
  zuna::Document doc;
  // The one-byte id is promoted to int here, so slot 7 gives the text "7" and not a control
  // character.
  registers_.ForEach([&](std::uint8_t id, const Register& r) { doc.SetRaw(std::to_string(id), zuna::Raw(r.Data())); });
  return doc.Bytes();
}

support::HostValue Callargs::Norm() const {
  support::HostObject out;
  registers_.ForEach([&](std::uint8_t id, const Register& r) { out.emplace(std::to_string(id), r.Norm()); });
  return out;
}

const datatypes::DatatypePtr& Callargs::Type() const {
  return datatypes::PrimitiveType(datatypes::PrimitiveCode::Cargs);
}

}  // namespace volm::values
