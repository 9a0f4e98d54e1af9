#pragma once
// Signature schemes over secp256k1. Keys are SEC 1 encoded (33 or 65 bytes);
// the error texts of the key and signature parsers reach the logic as
// exception text, so they are fixed.
#include <cstdint>
#include <span>

#include "common/crypto/signature.h"

namespace common::crypto {

// ECDSA over BLAKE2b-256 of the message; the digest is a DER signature, read
// leniently. A 32-byte key is completed by the envelope's extra bytes
// (extra 02 or 03 and the 32 bytes form a compressed key).
struct EcdsaSecp256k1Signature {
  Signature sig;
  support::Result<bool> Verify(std::span<const std::uint8_t> raw_message,
                               std::span<const std::uint8_t> public_key) const;
};

// BIP-340 Schnorr over the legacy Keccak-256 of the message; the digest is
// the 64-byte signature, the key SEC 1 (never x-only).
struct SchnorrSignature {
  Signature sig;
  support::Result<bool> Verify(std::span<const std::uint8_t> message,
                               std::span<const std::uint8_t> public_key) const;
};

}  // namespace common::crypto
