#pragma once
// The digests that identifiers and signatures rest on.
#include <cstdint>
#include <initializer_list>
#include <span>

#include "support/hostvalue.h"

namespace common::crypto {

// Unkeyed BLAKE2b with a 32-byte output (not a cut-down BLAKE2b-512).
support::Bytes32 Blake2b256(std::span<const std::uint8_t> data);

// Keccak-256 as it was before FIPS 202 (domain byte 0x01), over the parts one
// after another. Not SHA3-256, which pads with 0x06 and gives other digests.
support::Bytes32 GetKeccak256Hash(std::initializer_list<std::span<const std::uint8_t>> parts);
support::Bytes32 GetKeccak256Hash(std::span<const std::uint8_t> data);

}  // namespace common::crypto
