#pragma once
// Values addressed by a one-byte slot (Slotted, register.h): Class, an
// instance of a manifest class whose slots are the class's fields, and
// Callargs, the bundle of arguments or results of a call. The GETFLD and
// SETFLD instructions reach both through Get and Set; Get returns the stored
// register itself and Set stores the given one, so composite fields stay
// shared.
//
// A Callargs is a RegisterSet: the interpreter hands Registers() to the
// callee as its input set and wraps a callee's outputs with NewCallargs,
// neither of which copies.
#include <cstdint>
#include <span>
#include <vector>

#include "support/error.h"
#include "volm/datatypes/named.h"
#include "volm/values/budget.h"
#include "volm/values/collection.h"
#include "volm/values/register.h"
#include "volm/values/registerset.h"

namespace zuna {
class Dezunarizer;
}  // namespace zuna

namespace volm::values {

class Class final : public HeapValue, public Slotted {
 public:
  static constexpr HeapKind kKind = HeapKind::Class;

  // `type` must be a class datatype; `values` by slot, absent where a field
  // was never set. Use NewClass.
  Class(datatypes::DatatypePtr type, std::vector<Register> values);

  // Each set field copied; the (immutable) datatype is shared.
  Register Copy() const override;
  // A document of each set field's name to its value's Data().
  support::Bytes Data() const override;
  // Field name to Norm(), set fields only.
  support::HostValue Norm() const override;
  const datatypes::DatatypePtr& Type() const override { return type_; }
  Slotted* AsSlotted() override { return this; }

  // A field never set reads as a fresh zero value of its type (not stored).
  // A slot past the fields raises AccessError "invalid class field: &<slot>".
  Expected<Register> Get(std::uint8_t slot) override;
  // AccessError "invalid field slot: &<slot>" past the fields; TypeError
  // "invalid field value: not a <type>" for a value of another type.
  Outcome Set(std::uint8_t slot, Register value) override;
  // The number of fields of the class, set or not.
  values::U64 Size() const override { return values::U64(class_->Fields().Size()); }

  const datatypes::Class& ClassType() const { return *class_; }
  // The field values by slot; absent where never set.
  std::span<const Register> Values() const { return values_; }

 private:
  datatypes::DatatypePtr type_;
  const datatypes::Class* class_;
  std::vector<Register> values_;
  MemoryCharge charge_;
};

// An instance of a class datatype: no field set when data is absent, else
// the fields named by the ZUNA document in data. An entry that names no
// field fails with "invalid data for field '<name>': no such field";
// decoding errors pass through unchanged.
support::Result<Ref<Class>> NewClass(const datatypes::DatatypePtr& type, MaybeData data = std::nullopt);

// Made and dropped on every call, so recycled per thread (Pooled) rather
// than given back to the allocator.
class Callargs final : public HeapValue, public Slotted, public Pooled<Callargs> {
 public:
  static constexpr HeapKind kKind = HeapKind::Callargs;

  Callargs() : HeapValue(kKind) {}
  // Takes the set over: made on every call, so never copied on the way.
  explicit Callargs(RegisterSet&& registers) : HeapValue(kKind), registers_(std::move(registers)) {}

  Register Copy() const override;
  // A document keyed by the slot in decimal ("0", "10", "2": text order).
  support::Bytes Data() const override;
  // Slot in decimal to Norm().
  support::HostValue Norm() const override;
  const datatypes::DatatypePtr& Type() const override;
  Slotted* AsSlotted() override { return this; }

  // Never raise: an empty slot reads as Null; any value goes in any slot.
  Expected<Register> Get(std::uint8_t slot) override { return registers_.Get(slot); }
  Outcome Set(std::uint8_t slot, Register value) override {
    registers_.Set(slot, std::move(value));
    return {};
  }
  // The number of filled slots.
  values::U64 Size() const override { return values::U64(registers_.Size()); }

  // The slots themselves, as a call's input or output set.
  RegisterSet& Registers() { return registers_; }
  const RegisterSet& Registers() const { return registers_; }

 private:
  RegisterSet registers_;
};

inline Ref<Callargs> NewCallargs() { return MakeRef<Callargs>(); }
inline Ref<Callargs> NewCallargs(RegisterSet&& registers) { return MakeRef<Callargs>(std::move(registers)); }

namespace detail {
// NewClass reading the next element of a decoder; nullptr is "no data".
support::Result<Ref<Class>> makeClass(const datatypes::DatatypePtr& type, zuna::Dezunarizer* d);
}  // namespace detail

}  // namespace volm::values
