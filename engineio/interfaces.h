#pragma once
// The abstract classes through which the engine sees the host: the platform
// identifiers, cryptography, an account's storage, the environment, the
// interaction being run and the session values that call arguments name.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "support/error.h"
#include "support/hostvalue.h"

namespace engineio {

// A logic's identifier.
class LogicID {
 public:
  virtual ~LogicID() = default;
  // The address of the logic's account.
  virtual support::Bytes32 Address32() const = 0;
  virtual support::Bytes Bytes() const = 0;
  virtual std::string String() const = 0;
};

// The type of an interaction.
class IxnType {
 public:
  virtual ~IxnType() = default;
  virtual std::int64_t IxnID() const = 0;
  // The type's name, e.g. "IxLogicInvoke".
  virtual std::string String() const = 0;
};

// The host's signature checks, used by the engine's signature builtin.
class CryptoDriver {
 public:
  virtual ~CryptoDriver() = default;
  // True when the signature is well formed enough to be verified.
  virtual bool ValidateSignature(std::span<const std::uint8_t> signature) const = 0;
  // true: valid; false: well formed but not valid; error: cannot be verified.
  virtual support::Result<bool> VerifySignature(std::span<const std::uint8_t> data,
                                                std::span<const std::uint8_t> signature,
                                                std::span<const std::uint8_t> public_key) const = 0;
};

// The storage of one account for one logic.
class CtxDriver {
 public:
  virtual ~CtxDriver() = default;
  // The account's address.
  virtual support::Bytes32 Address() const = 0;
  // The value stored under key for this logic in this account.
  virtual std::optional<support::Bytes> GetStorageEntry(std::span<const std::uint8_t> key) const = 0;
  // The logic whose storage this is.
  virtual const engineio::LogicID& LogicID() const = 0;
  // Stores value under key, replacing an earlier one; true when stored.
  virtual bool SetStorageEntry(std::span<const std::uint8_t> key, std::span<const std::uint8_t> value) = 0;
};

// The environment of a call.
class EnvDriver {
 public:
  virtual ~EnvDriver() = default;
  virtual std::string ClusterID() const = 0;
  // Seconds since 1970-01-01 UTC.
  virtual std::int64_t Timestamp() const = 0;
};

// The interaction being run.
class IxnDriver {
 public:
  virtual ~IxnDriver() = default;
  // A ZUNA document of the inputs by name, or empty.
  virtual support::Bytes Calldata() const = 0;
  // The name of the routine to run.
  virtual std::string Callsite() const = 0;
  virtual std::uint64_t FuelLimit() const = 0;
  // The price of one unit of fuel.
  virtual support::BigInt FuelPrice() const = 0;
  virtual const engineio::IxnType& IxnType() const = 0;
};

// Resolves the names that call arguments use for session values.
class ReferenceProvider {
 public:
  virtual ~ReferenceProvider() = default;
  // The value named by ref, if there is one.
  virtual std::optional<support::HostValue> GetReference(const support::Reference& ref) const = 0;
};

}  // namespace engineio
