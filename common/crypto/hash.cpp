/*
 * Computes digests with a new Crypto++ object per call, so calls share no state.
 */
#include "common/crypto/hash.h"

#include <cryptopp/blake2.h>
#include <cryptopp/keccak.h>

namespace common::crypto {

support::Bytes32 Blake2b256(std::span<const std::uint8_t> data) {
  CryptoPP::BLAKE2b h(false, 32);
  h.Update(data.data(), data.size());
  support::Bytes32 out;
  h.Final(out.data());
  return out;
}

support::Bytes32 GetKeccak256Hash(std::initializer_list<std::span<const std::uint8_t>> parts) {
  CryptoPP::Keccak_256 h;
  for (auto part : parts) h.Update(part.data(), part.size());
  support::Bytes32 out;
  h.Final(out.data());
  return out;
}

// The braces select the list overload; without them this function would call itself without end.
support::Bytes32 GetKeccak256Hash(std::span<const std::uint8_t> data) { return GetKeccak256Hash({data}); }

}  // namespace common::crypto
