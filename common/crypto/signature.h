#pragma once
// The signature envelope and its verification. An envelope is one byte
// string: a kind byte, a length byte L, the L bytes of the signature proper
// (the digest) and any extra bytes after it.
#include <array>
#include <cstdint>
#include <span>

#include "engineio/interfaces.h"
#include "support/error.h"
#include "support/hostvalue.h"

namespace common::crypto {

enum class SigType : std::uint8_t {
  EcdsaSecp256k1 = 1,    // over BLAKE2b-256 of the message
  SchnorrSecp256k1 = 2,  // BIP-340 over the legacy Keccak-256 of the message
  SchnorrSR25519 = 3,    // not supported
  BlsBLST = 4,           // BLS12-381, keys in G1, signatures in G2
};

inline constexpr support::Sentinel ErrInsufficientSigLength{"signature length is insufficient"};
inline constexpr support::Sentinel ErrUnsupportedSigType{"unsupported Signature type"};

// The unpacked envelope.
struct Signature {
  std::array<std::uint8_t, 2> SigPrefix{};  // kind and L
  support::Bytes Digest;
  support::Bytes Extra;  // empty when nothing follows the digest

  SigType Kind() const { return static_cast<SigType>(SigPrefix[0]); }
  friend bool operator==(const Signature&, const Signature&) = default;
};

// True when the envelope holds at least 2 bytes and the whole digest.
bool CanUnmarshalSignature(std::span<const std::uint8_t> envelope);
// Fails with ErrInsufficientSigLength when CanUnmarshalSignature does not hold.
support::Result<Signature> UnmarshalSignature(std::span<const std::uint8_t> envelope);

// true for a valid signature, false for a well-formed one that does not
// verify, an error for input that cannot be verified (its text reaches the
// logic as exception text, so it is part of the behaviour).
support::Result<bool> Verify(std::span<const std::uint8_t> data, std::span<const std::uint8_t> envelope,
                             std::span<const std::uint8_t> public_key);

// The engine's cryptography driver; stateless, any instance behaves alike.
class Cryptographer final : public engineio::CryptoDriver {
 public:
  bool ValidateSignature(std::span<const std::uint8_t> signature) const override {
    return CanUnmarshalSignature(signature);
  }
  support::Result<bool> VerifySignature(std::span<const std::uint8_t> data,
                                        std::span<const std::uint8_t> signature,
                                        std::span<const std::uint8_t> public_key) const override {
    return Verify(data, signature, public_key);
  }
};

}  // namespace common::crypto
