#pragma once
// The 32-byte account Address and the 32-byte Hash: plain values, copied by
// value and compared bytewise. Hex is written lower case and read in either
// case.
#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "support/error.h"
#include "support/hostvalue.h"

namespace common {

inline constexpr std::size_t AddressLength = 32;
inline constexpr std::size_t HashLength = 32;

inline constexpr support::Sentinel ErrInvalidAddress{"invalid address"};
inline constexpr support::Sentinel ErrInvalidHash{"invalid hash"};

class Address {
 public:
  constexpr Address() = default;
  constexpr explicit Address(const support::Bytes32& b) : b_(b) {}

  bool IsNil() const;
  // "" for the nil address, else "0x" and 64 digits.
  std::string String() const;
  // "0x" and 64 digits, also for the nil address.
  std::string Hex() const;
  // A copy of the 32 bytes.
  support::Bytes Bytes() const { return {b_.begin(), b_.end()}; }
  const support::Bytes32& Array() const { return b_; }
  // Copies the last min(32, n) bytes of b into the end of the address; the
  // bytes before them keep their content.
  void SetBytes(std::span<const std::uint8_t> b);

  // The text and JSON forms, also used for JSON object keys: "0x" and 64
  // digits. Reading accepts "0x" or "0X"; on failure the value is unchanged.
  std::string MarshalText() const { return Hex(); }
  support::Status UnmarshalText(std::string_view text);
  std::string MarshalJSON() const;
  // A JSON string is read as text; JSON null leaves the value unchanged.
  support::Status UnmarshalJSON(std::string_view data);

  friend auto operator<=>(const Address&, const Address&) = default;

 private:
  support::Bytes32 b_{};
};

inline constexpr Address NilAddress{};

class Hash {
 public:
  constexpr Hash() = default;
  constexpr explicit Hash(const support::Bytes32& b) : b_(b) {}

  bool IsNil() const;
  // "" for the nil hash, else 64 digits without prefix.
  std::string String() const;
  // 64 digits without prefix, also for the nil hash.
  std::string Hex() const;
  support::Bytes Bytes() const { return {b_.begin(), b_.end()}; }
  const support::Bytes32& Array() const { return b_; }
  void SetBytes(std::span<const std::uint8_t> b);

  // "0x" and 64 digits. A wrong length reports "invalid address length: %d"
  // like an address does.
  std::string MarshalText() const;
  support::Status UnmarshalText(std::string_view text);
  std::string MarshalJSON() const;
  support::Status UnmarshalJSON(std::string_view data);

  friend auto operator<=>(const Hash&, const Hash&) = default;

 private:
  support::Bytes32 b_{};
};

inline constexpr Hash NilHash{};

// The nil address with b's bytes set: short input is right-aligned behind
// zero bytes, long input keeps its last 32 bytes.
Address BytesToAddress(std::span<const std::uint8_t> b);
// BytesToAddress(FromHex(s)); fails where FromHex fails.
support::Result<Address> HexToAddress(std::string_view s);
// The BLAKE2b-256 digest of the name.
Address CreateAddressFromString(std::string_view name);

}  // namespace common

template <>
struct std::hash<common::Address> {
  std::size_t operator()(const common::Address& a) const noexcept;
};
template <>
struct std::hash<common::Hash> {
  std::size_t operator()(const common::Hash& h) const noexcept;
};
