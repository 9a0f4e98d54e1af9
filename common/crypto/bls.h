#pragma once
// BLS signatures over BLS12-381 with public keys in G1 (48 bytes compressed)
// and signatures in G2 (96 bytes compressed).
#include <cstdint>
#include <span>
#include <string_view>

#include "common/crypto/signature.h"

namespace common::crypto {

inline constexpr std::size_t BLSPublicKeyLength = 48;
// The tag names G1 although messages are hashed to G2; signers use this
// exact text, so a signature made under the G2 text does not verify.
inline constexpr std::string_view dstMinSig = "BLS_SIG_BLS12381G1_XMD:SHA-256_SSWU_RO_NUL_";

inline constexpr support::Sentinel ErrInvalidBLSPublicKeyLength{"invalid length for BLS public key"};

struct BlsWithBlstSignature {
  Signature sig;
  // Only a key of the wrong length is an error; every other failure
  // (undecodable points, subgroup or pairing checks) is false.
  support::Result<bool> Verify(std::span<const std::uint8_t> message,
                               std::span<const std::uint8_t> public_key) const;
};

}  // namespace common::crypto
