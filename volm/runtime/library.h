#pragma once
// The library builtins that code calls by pointer with CALLB: three digests
// and a signature check. Each costs 50 fuel, charged by Builtin::Execute
// before it runs.
//
//   ptr  name              inputs                               outputs
//   0    SHA256            data bytes                           hash u256
//   1    Keccak256         data bytes                           hash u256
//   2    BLAKE2b           data bytes                           hash u256
//   3    SignatureVerify   data, signature, pubkey bytes        ok bool
//
// A digest is returned as its 32 bytes read big-endian. Keccak256 is the
// FIPS 202 SHA3-256 (padding byte 0x06), not the pre-standard Keccak-256
// that the platform's Schnorr signatures use.
#include <vector>

#include "volm/runtime/builtins.h"

namespace volm::runtime {

Builtin SHA256();
Builtin Keccak256();
Builtin BLAKE2b();
// Verifies through the engine's cryptography driver: ReferenceError "cannot
// reference cryptography" without one, CallError "insufficient length for
// signature" when the driver refuses the signature's form, RuntimeError with
// the driver's text when verification fails to run. A signature that does
// not match is no failure: ok is false.
Builtin SignatureVerify();

// The four builtins above, for NewBuiltinSet.
std::vector<Builtin> StandardLibrary();

}  // namespace volm::runtime
