#pragma once
// The abstract classes through which the engine sees the host's platform
// identifiers and its cryptography.
#include <cstdint>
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

}  // namespace engineio
