/*
 * Verifies a BLS signature by decoding both points, testing their subgroups, and only then running
 * the pairing check on the message.
 */
#include "common/crypto/bls.h"

#include <blst.h>

namespace common::crypto {

support::Result<bool> BlsWithBlstSignature::Verify(std::span<const std::uint8_t> message,
                                                   std::span<const std::uint8_t> public_key) const {
  if (public_key.size() != BLSPublicKeyLength) return support::Fail(ErrInvalidBLSPublicKeyLength);
  // blst reads 96 bytes through a bare pointer, so the length must be settled before the call.
  if (sig.Digest.size() != 96) return false;

  blst_p2_affine signature;
  if (blst_p2_uncompress(&signature, sig.Digest.data()) != BLST_SUCCESS) return false;
  if (!blst_p2_affine_in_g2(&signature)) return false;
  blst_p1_affine key;
  if (blst_p1_uncompress(&key, public_key.data()) != BLST_SUCCESS) return false;
  // The point at infinity belongs to the subgroup, so it needs a test of its own.
  if (blst_p1_affine_is_inf(&key) || !blst_p1_affine_in_g1(&key)) return false;

  const auto* dst = reinterpret_cast<const std::uint8_t*>(dstMinSig.data());
  return blst_core_verify_pk_in_g1(&key, &signature, true, message.data(), message.size(), dst,
                                   dstMinSig.size(), nullptr, 0) == BLST_SUCCESS;
}

}  // namespace common::crypto
