#pragma once
// Address: the VM's 32-byte account address. It carries the same bytes as
// the platform's common::Address but is a value of the VM, with its own
// methods. Immutable like every primitive value: SetBytes makes a new one.
#include <cstdint>
#include <span>

#include "support/error.h"
#include "support/hostvalue.h"
#include "volm/values/register.h"
#include "volm/values/string.h"

namespace zuna {
class Dezunarizer;
class Zunarizer;
}  // namespace zuna

namespace volm::values {

// The bytes of the all-zero address, the zero value of the type.
inline constexpr support::Bytes32 ZeroAddress{};

class Address final : public HeapValue, public Pooled<Address> {
 public:
  static constexpr HeapKind kKind = HeapKind::Address;

  explicit Address(const support::Bytes32& bytes = ZeroAddress) : HeapValue(kKind), b_(bytes) {}

  const support::Bytes32& Value() const { return b_; }
  bool IsZero() const { return b_ == ZeroAddress; }

  // The 64 lower-case hex digits, no prefix.
  Ref<String> ToHex() const;
  // A new address with b written right-aligned: of a b longer than 32 bytes
  // only the last 32 count; a shorter b leaves the leading bytes of this one.
  Ref<Address> SetBytes(std::span<const std::uint8_t> b) const;

  Register Copy() const override;
  // The ZUNA word of the 32 bytes.
  support::Bytes Data() const override;
  support::HostValue Norm() const override { return b_; }
  const datatypes::DatatypePtr& Type() const override;
  const MethodTable* Methods() const override;

  // ZUNA hooks: a word of exactly 32 bytes. Dezunarize fills a fresh value;
  // any other length fails "incompatible wire: mismatched data length for
  // byte array".
  support::Status Zunarize(zuna::Zunarizer& z) const;
  support::Status Dezunarize(zuna::Dezunarizer& d);

 private:
  support::Bytes32 b_;
};

inline Ref<Address> NewAddress(const support::Bytes32& bytes = ZeroAddress) { return MakeRef<Address>(bytes); }
// The address of bytes placed right-aligned in 32 zero bytes; the caller
// makes sure there are at most 32.
Ref<Address> AddressFromBytes(std::span<const std::uint8_t> bytes);

// The method table, built once (address.cpp).
const MethodTable& AddressMethods();

}  // namespace volm::values
