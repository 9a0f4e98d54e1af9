#pragma once
// "0x"-prefixed hex text for numbers and byte strings, in plain text and as
// JSON strings. Readers are strict: apart from the empty text a prefix is
// required, numbers carry no leading zeros, and each type has a size limit.
// A failed read leaves the value unchanged.
#include <cstdint>
#include <string>
#include <string_view>

#include "support/error.h"
#include "support/hostvalue.h"

namespace common::hexutil {

inline constexpr support::Sentinel ErrSyntax{"invalid hex string"};
inline constexpr support::Sentinel ErrMissingPrefix{"hex string without 0x prefix"};
inline constexpr support::Sentinel ErrOddLength{"hex string of odd length"};
inline constexpr support::Sentinel ErrEmptyNumber{"hex string \"0x\""};
inline constexpr support::Sentinel ErrLeadingZero{"hex number with leading zero digits"};
inline constexpr support::Sentinel ErrUint64Range{"hex number > 64 bits"};
inline constexpr support::Sentinel ErrBig256Range{"hex number > 256 bits"};
// The platform word is 64 bits, so this reads like ErrUint64Range but is a
// value of its own: callers tell the two apart by identity.
inline constexpr support::Sentinel ErrUintRange{"hex number > 64 bits"};

// True for the reader errors above (the JSON readers turn exactly these into
// type-mismatch errors).
bool IsDecodeError(const support::Error& e);

// The text form of any integer: "0x0", "0xff", "-0xff".
std::string EncodeBig(const support::BigInt& v);

class Big {
 public:
  Big() = default;
  explicit Big(support::BigInt v) : v_(std::move(v)) {}
  const support::BigInt& ToInt() const { return v_; }
  std::string String() const { return EncodeBig(v_); }
  std::string MarshalText() const { return String(); }
  // At most 64 digits; never negative.
  support::Status UnmarshalText(std::string_view input);
  support::Status UnmarshalJSON(std::string_view input);
  friend bool operator==(const Big&, const Big&) = default;

 private:
  support::BigInt v_;
};

class Bytes {
 public:
  Bytes() = default;
  explicit Bytes(support::Bytes b) : b_(std::move(b)) {}
  // The bytes (a method cannot share the class's name).
  const support::Bytes& ToBytes() const { return b_; }
  std::string String() const;
  std::string MarshalText() const { return String(); }
  support::Status UnmarshalText(std::string_view input);
  support::Status UnmarshalJSON(std::string_view input);
  friend bool operator==(const Bytes&, const Bytes&) = default;

 private:
  support::Bytes b_;
};

// Unsigned numbers of a fixed width. Uint is the platform word (64 bits);
// Uint, Uint8 and Uint16 report overflow as ErrUintRange, Uint64 as
// ErrUint64Range.
class Uint64 {
 public:
  Uint64() = default;
  explicit Uint64(std::uint64_t v) : v_(v) {}
  std::uint64_t ToUint64() const { return v_; }
  std::string String() const;
  std::string MarshalText() const { return String(); }
  support::Status UnmarshalText(std::string_view input);
  support::Status UnmarshalJSON(std::string_view input);
  friend bool operator==(const Uint64&, const Uint64&) = default;

 private:
  std::uint64_t v_ = 0;
};

class Uint {
 public:
  Uint() = default;
  explicit Uint(std::uint64_t v) : v_(v) {}
  std::uint64_t ToInt() const { return v_; }
  std::string String() const;
  std::string MarshalText() const { return String(); }
  support::Status UnmarshalText(std::string_view input);
  support::Status UnmarshalJSON(std::string_view input);
  friend bool operator==(const Uint&, const Uint&) = default;

 private:
  std::uint64_t v_ = 0;
};

class Uint16 {
 public:
  Uint16() = default;
  explicit Uint16(std::uint16_t v) : v_(v) {}
  std::uint16_t ToInt() const { return v_; }
  std::string String() const;
  std::string MarshalText() const { return String(); }
  support::Status UnmarshalText(std::string_view input);
  support::Status UnmarshalJSON(std::string_view input);
  friend bool operator==(const Uint16&, const Uint16&) = default;

 private:
  std::uint16_t v_ = 0;
};

class Uint8 {
 public:
  Uint8() = default;
  explicit Uint8(std::uint8_t v) : v_(v) {}
  std::uint8_t ToInt() const { return v_; }
  std::string String() const;
  std::string MarshalText() const { return String(); }
  support::Status UnmarshalText(std::string_view input);
  support::Status UnmarshalJSON(std::string_view input);
  friend bool operator==(const Uint8&, const Uint8&) = default;

 private:
  std::uint8_t v_ = 0;
};

}  // namespace common::hexutil
