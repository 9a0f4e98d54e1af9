// IXN, ENV, LOGIC, SENDER, FUEL, PLOAD, PSAVE.
#include "common/crypto/hash.h"
#include "volm/runtime/handlers.h"
#include "volm/values/budget.h"
#include "volm/values/context.h"
#include "volm/values/decode.h"
#include "volm/values/int256.h"

namespace volm::runtime {
namespace {

using exception::BuiltinException;

// The storage key of a persistent state field: BLAKE2b-256 of its slot byte.
support::Bytes32 storageKey(std::uint8_t slot) { return common::crypto::Blake2b256(std::span(&slot, 1)); }

}  // namespace

const Op* execIXN(Callscope& scope, const Op* op) {
  scope.Write(op->a, values::MakeRef<values::Interaction>(scope.engine.GetIxnDriver()));
  return scope.Next(op);
}

const Op* execENV(Callscope& scope, const Op* op) {
  scope.Write(op->a, values::MakeRef<values::Environment>(scope.engine.GetEnvDriver()));
  return scope.Next(op);
}

const Op* execLOGIC(Callscope& scope, const Op* op) {
  auto driver = scope.engine.GetPersistentDriver();
  if (!driver) {
    return scope.Raise(exception::NewException(BuiltinException::AccessError, "persistent state is unavailable"));
  }
  scope.Write(op->a, values::MakeRef<values::LogicContext>(std::move(driver)));
  return scope.Next(op);
}

const Op* execSENDER(Callscope& scope, const Op* op) {
  auto driver = scope.engine.GetSenderEphemeralDriver();
  if (!driver) {
    return scope.Raise(exception::NewException(BuiltinException::AccessError, "sender ephemeral state is unavailable"));
  }
  scope.Write(op->a, values::MakeRef<values::ParticipantContext>(std::move(driver)));
  return scope.Next(op);
}

// The level is read before FUEL's own charge.
const Op* execFUEL(Callscope& scope, const Op* op) {
  scope.Write(op->a, values::NewU256(values::Uint256(scope.engine.FuelLevel())));
  return scope.Next(op);
}

// A field never written reads as the zero value of its type.
const Op* execPLOAD(Callscope& scope, const Op* op) {
  const std::uint8_t slot = op->b;
  const datatypes::FieldsPtr fields = scope.engine.GetPersistentStateFields();
  if (!fields) {
    // The %v stands in the text as it is.
    return scope.Raise(
        exception::NewException(BuiltinException::ReferenceError, "persistent state fields not found: %v"));
  }
  const datatypes::TypeField* field = fields->Get(slot);
  if (field == nullptr) {
    return scope.Raise(
        exception::NewExceptionf(BuiltinException::ReferenceError, "persistent state field not found: {}", slot));
  }
  auto driver = scope.engine.GetPersistentDriver();
  if (!driver) {
    return scope.Raise(exception::NewException(BuiltinException::ReferenceError, "cannot retrieve persistent driver"));
  }
  const std::optional<support::Bytes> entry = driver->GetStorageEntry(storageKey(slot));
  auto value = entry ? values::NewRegister(field->Type, std::span<const std::uint8_t>(*entry))
                     : values::NewRegister(field->Type);
  if (!value) return scope.Raise(exception::NewException(BuiltinException::ValueError, value.error().Message()));
  scope.Write(op->a, std::move(*value));
  return scope.Next(op);
}

// Writes without looking at the state's fields: neither the slot nor the
// value's type is checked here (PLOAD decodes by the field's type).
const Op* execPSAVE(Callscope& scope, const Op* op) {
  const std::uint8_t slot = op->b;
  const Register& value = scope.Read(op->a);
  if (auto room = values::ReserveData(value); !room) return scope.Raise(room.error());
  const support::Bytes data = value.Data();
  auto driver = scope.engine.GetPersistentDriver();
  if (!driver) {
    return scope.Raise(exception::NewException(BuiltinException::ReferenceError, "cannot retrieve persistent driver"));
  }
  if (!driver->SetStorageEntry(storageKey(slot), data)) {
    return scope.Raise(exception::NewExceptionf(BuiltinException::AccessError, "could not write to &{}", slot));
  }
  return scope.Next(op);
}

}  // namespace volm::runtime
