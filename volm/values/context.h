#pragma once
// The context objects: how a running logic sees its surroundings. Each holds
// one host driver and asks it whenever an operation needs an answer; nothing
// is cached, so two reads may differ and a copy asks the same driver.
//
//   Environment         the cluster's id and the current time
//   Interaction         the interaction's kind, fuel limit and fuel price
//   LogicContext        the logic's own account (its address, field "addr")
//   ParticipantContext  the sender's account (its address, field "addr")
//
// The interpreter makes them from the drivers the engine holds for the call
// (IXN, ENV, LOGIC, SENDER); they have no ZUNA form to decode from. An object
// made without a driver is a placeholder: Type, Copy, Methods, Size and Set
// work on it (they never call the driver), anything that asks the driver
// aborts. Runners take the driver from the receiver in input slot 0, so the
// tables, built once, serve every object.
#include <memory>

#include "support/invariant.h"
#include "volm/drivers/drivers.h"
#include "volm/values/register.h"

namespace volm::values {

namespace detail {
// The driver behind a context object. A placeholder has none, and asking it
// is a bug: the interpreter makes context objects only from drivers it holds.
template <class D>
D& DriverOf(const std::shared_ptr<D>& driver) {
  support::Check(driver != nullptr, "context object used without a driver");
  return *driver;
}
}  // namespace detail

class Environment final : public HeapValue {
 public:
  static constexpr HeapKind kKind = HeapKind::Environment;

  explicit Environment(std::shared_ptr<drivers::Environment> driver = nullptr)
      : HeapValue(kKind), driver_(std::move(driver)) {}
  const std::shared_ptr<drivers::Environment>& Driver() const { return driver_; }

  Register Copy() const override;
  // No bytes at all (not the ZUNA null).
  support::Bytes Data() const override { return {}; }
  // An empty text-keyed map.
  support::HostValue Norm() const override { return support::HostObject{}; }
  // builtin.Environment, without fields.
  const datatypes::DatatypePtr& Type() const override;
  const MethodTable* Methods() const override;

 private:
  std::shared_ptr<drivers::Environment> driver_;
};

class Interaction final : public HeapValue {
 public:
  static constexpr HeapKind kKind = HeapKind::Interaction;

  explicit Interaction(std::shared_ptr<drivers::Interaction> driver = nullptr)
      : HeapValue(kKind), driver_(std::move(driver)) {}
  const std::shared_ptr<drivers::Interaction>& Driver() const { return driver_; }

  Register Copy() const override;
  support::Bytes Data() const override { return {}; }
  support::HostValue Norm() const override { return support::HostObject{}; }
  // builtin.Interaction, without fields.
  const datatypes::DatatypePtr& Type() const override;
  const MethodTable* Methods() const override;

 private:
  std::shared_ptr<drivers::Interaction> driver_;
};

// An account seen through a Context driver: one read-only field, slot 0
// "addr" (address). LogicContext and ParticipantContext differ only in their
// type's name.
class AccountContext : public HeapValue, public Slotted {
 public:
  const std::shared_ptr<drivers::Context>& Driver() const { return driver_; }

  // A ZUNA document with the one entry "addr": the address as a word.
  support::Bytes Data() const override;
  // {"addr": the 32 address bytes}.
  support::HostValue Norm() const override;
  Slotted* AsSlotted() override { return this; }

  // Slot 0: the Address. Slot 1 raises AccessError "inaccessible field
  // slot", slots 2 and up "field out of bounds".
  Expected<Register> Get(std::uint8_t slot) override;
  // Always raises AccessError "unsettable field slot".
  Outcome Set(std::uint8_t slot, Register value) override;
  // The number of fields: 1.
  U64 Size() const override { return U64(1); }

 protected:
  AccountContext(HeapKind kind, std::shared_ptr<drivers::Context> driver)
      : HeapValue(kind), driver_(std::move(driver)) {}

 private:
  std::shared_ptr<drivers::Context> driver_;
};

// The logic's own account (LOGIC).
class LogicContext final : public AccountContext {
 public:
  static constexpr HeapKind kKind = HeapKind::LogicContext;

  explicit LogicContext(std::shared_ptr<drivers::Context> driver = nullptr)
      : AccountContext(kKind, std::move(driver)) {}

  Register Copy() const override;
  // builtin.LogicContext with the field addr.
  const datatypes::DatatypePtr& Type() const override;
  const MethodTable* Methods() const override;
};

// The account of the interaction's sender (SENDER).
class ParticipantContext final : public AccountContext {
 public:
  static constexpr HeapKind kKind = HeapKind::ParticipantContext;

  explicit ParticipantContext(std::shared_ptr<drivers::Context> driver = nullptr)
      : AccountContext(kKind, std::move(driver)) {}

  Register Copy() const override;
  // builtin.ParticipantContext with the field addr.
  const datatypes::DatatypePtr& Type() const override;
  const MethodTable* Methods() const override;
};

// The method tables, each built once (context_methods.cpp).
const MethodTable& EnvironmentMethods();
const MethodTable& InteractionMethods();
const MethodTable& LogicContextMethods();
const MethodTable& ParticipantContextMethods();

}  // namespace volm::values
