/*
 * Implements the context objects as thin views over a host driver. Data, Norm and Get of an
 * account ask the driver for its address on each call, through DriverOf, which aborts when there
 * is none. Copy and Type stay clear of that path and so also work on a placeholder.
 */
#include "volm/values/context.h"

#include "support/invariant.h"
#include "volm/datatypes/named.h"
#include "volm/values/address.h"
#include "volm/values/method.h"
#include "zuna/document.h"

namespace volm::values {
namespace {

using detail::DriverOf;
using exception::BuiltinException;

datatypes::DatatypePtr MakeBuiltin(const char* name, std::vector<datatypes::TypeField> fields) {
  auto table = datatypes::NewFields(std::move(fields));
  // Field lists are fixed in this file, so a table that fails to build is a programming error and
  // aborts instead of raising.
  support::Check(table.has_value(), "builtin context type with too many fields");
  return datatypes::NewBuiltin(name, std::move(*table));
}

// The single field must agree with AccountContext, where Get serves it as slot 0 and Data and Norm
// write it under the same "addr" key.
datatypes::DatatypePtr AccountType(const char* name) {
  return MakeBuiltin(name, {{"addr", datatypes::PrimitiveType(datatypes::PrimitiveCode::Address)}});
}

}  // namespace

// Only the shared pointer is handed on, so the copy and the original keep one driver alive between
// them.
Register Environment::Copy() const { return Register(MakeRef<Environment>(driver_)); }

const datatypes::DatatypePtr& Environment::Type() const {
  // Built on the first call and kept for the life of the program, which lets Type return a
  // reference and all instances share one datatype.
  static const datatypes::DatatypePtr kType = MakeBuiltin("Environment", {});
  return kType;
}

const MethodTable* Environment::Methods() const { return &EnvironmentMethods(); }

Register Interaction::Copy() const { return Register(MakeRef<Interaction>(driver_)); }

const datatypes::DatatypePtr& Interaction::Type() const {
  static const datatypes::DatatypePtr kType = MakeBuiltin("Interaction", {});
  return kType;
}

const MethodTable* Interaction::Methods() const { return &InteractionMethods(); }

support::Bytes AccountContext::Data() const {
  zuna::Document doc;
  const support::Bytes32 addr = DriverOf(driver_).Address();
  const auto st = doc.Set("addr", addr);
  support::Check(st.has_value(), "an address does not encode");
  return doc.Bytes();
}

support::HostValue AccountContext::Norm() const {
  return support::HostObject{{"addr", support::HostValue(DriverOf(driver_).Address())}};
}

Expected<Register> AccountContext::Get(std::uint8_t slot) {
  // Only this slot reaches the driver; the other slots raise their error even on a placeholder.
  if (slot == 0) return Register(NewAddress(DriverOf(driver_).Address()));
  // Slot 1 is the field count: a different text from the slots past it.
  if (slot == 1) return exception::Raise(BuiltinException::AccessError, "inaccessible field slot");
  return exception::Raise(BuiltinException::AccessError, "field out of bounds");
}

Outcome AccountContext::Set(std::uint8_t, Register) {
  return exception::Raise(BuiltinException::AccessError, "unsettable field slot");
}

// Goes through Driver() because driver_ is private to the base class; a null driver is copied as
// null.
Register LogicContext::Copy() const { return Register(MakeRef<LogicContext>(Driver())); }

const datatypes::DatatypePtr& LogicContext::Type() const {
  static const datatypes::DatatypePtr kType = AccountType("LogicContext");
  return kType;
}

const MethodTable* LogicContext::Methods() const { return &LogicContextMethods(); }

Register ParticipantContext::Copy() const { return Register(MakeRef<ParticipantContext>(Driver())); }

const datatypes::DatatypePtr& ParticipantContext::Type() const {
  static const datatypes::DatatypePtr kType = AccountType("ParticipantContext");
  return kType;
}

const MethodTable* ParticipantContext::Methods() const { return &ParticipantContextMethods(); }

}  // namespace volm::values
