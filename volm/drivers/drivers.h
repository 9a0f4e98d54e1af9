#pragma once
// The VM's view of the host: the interfaces through which context objects,
// the state instructions and the signature builtin reach the account, the
// interaction, the environment and the cryptography of the call. The engine
// implements them over the host drivers it is given; nothing in the VM
// implements them.
//
// Drivers are called on the thread that runs the engine, one call at a time,
// and live at least as long as the engine's call. Context objects hold them
// through a shared pointer; a host that keeps ownership itself may hand one
// with a no-op deleter.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "support/error.h"
#include "support/hostvalue.h"

namespace volm::drivers {

class Cryptography {
 public:
  virtual ~Cryptography() = default;
  // True when the signature is well formed.
  virtual bool ValidateSignature(std::span<const std::uint8_t> signature) = 0;
  // true: the signature over data verifies under the key; false: it does
  // not; an error: it cannot be verified.
  virtual support::Result<bool> VerifySignature(std::span<const std::uint8_t> data,
                                                std::span<const std::uint8_t> signature,
                                                std::span<const std::uint8_t> public_key) = 0;
};

class Environment {
 public:
  virtual ~Environment() = default;
  // The id of the cluster that runs the call.
  virtual std::string ClusterID() = 0;
  // The current time, seconds since 1970-01-01 UTC.
  virtual std::int64_t Timestamp() = 0;
};

// One account as the running logic sees it.
class Context {
 public:
  virtual ~Context() = default;
  virtual support::Bytes32 Address() = 0;
  // The value stored under key for the running logic in this account, or
  // nothing when there is none.
  virtual std::optional<support::Bytes> GetStorageEntry(std::span<const std::uint8_t> key) = 0;
  // The text form of the running logic's id.
  virtual std::string LogicID() = 0;
  // Stores value under key; false when the write is refused.
  virtual bool SetStorageEntry(std::span<const std::uint8_t> key, std::span<const std::uint8_t> value) = 0;
};

class Interaction {
 public:
  virtual ~Interaction() = default;
  virtual support::Bytes Calldata() = 0;
  // The name of the routine being run.
  virtual std::string Callsite() = 0;
  virtual std::uint64_t FuelLimit() = 0;
  // The price of one unit of fuel; any integer, its range is the caller's
  // to check.
  virtual support::BigInt FuelPrice() = 0;
  // The name of the interaction type: "IxLogicInvoke", "IxLogicDeploy", ...
  virtual std::string Kind() = 0;
};

}  // namespace volm::drivers
