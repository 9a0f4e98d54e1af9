/*
 * Splits a signature envelope into its parts and checks it against a message and a public key.
 * Verify unpacks the envelope first, so a truncated one fails before its kind is looked at. The
 * kind byte then picks the scheme, whose struct takes over the unpacked Signature and gives the
 * verdict or the error. SchnorrSR25519 has no case and ends as unsupported.
 */
#include "common/crypto/signature.h"

#include "common/crypto/bls.h"
#include "common/crypto/secp256k1.h"

namespace common::crypto {

bool CanUnmarshalSignature(std::span<const std::uint8_t> envelope) {
  // Computed in size_t: a length byte of 255 must not wrap around.
  return envelope.size() >= 2 && envelope.size() >= std::size_t{2} + envelope[1];
}

support::Result<Signature> UnmarshalSignature(std::span<const std::uint8_t> envelope) {
  if (!CanUnmarshalSignature(envelope)) return support::Fail(ErrInsufficientSigLength);
  const std::size_t end = std::size_t{2} + envelope[1];
  Signature sig;
  sig.SigPrefix = {envelope[0], envelope[1]};
  // For 04 02 aa bb cc, end is 4: Digest gets aa bb and Extra gets cc. The check above keeps both
  // ranges inside the envelope.
  sig.Digest.assign(envelope.begin() + 2, envelope.begin() + static_cast<std::ptrdiff_t>(end));
  sig.Extra.assign(envelope.begin() + static_cast<std::ptrdiff_t>(end), envelope.end());
  return sig;
}

support::Result<bool> Verify(std::span<const std::uint8_t> data, std::span<const std::uint8_t> envelope,
                             std::span<const std::uint8_t> public_key) {
  auto sig = UnmarshalSignature(envelope);
  if (!sig) return std::unexpected(sig.error());
  switch (sig->Kind()) {
    case SigType::BlsBLST:
      return BlsWithBlstSignature{std::move(*sig)}.Verify(data, public_key);
    case SigType::EcdsaSecp256k1:
      return EcdsaSecp256k1Signature{std::move(*sig)}.Verify(data, public_key);
    case SigType::SchnorrSecp256k1:
      return SchnorrSignature{std::move(*sig)}.Verify(data, public_key);
    default:
      return support::Fail(ErrUnsupportedSigType);
  }
}

}  // namespace common::crypto
