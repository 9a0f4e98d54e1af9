/*
 * Builds the builtins that CALLB reaches by pointer, pairing a native function with the slots it
 * takes and gives. The three digests share one template and one signature, so they differ only in
 * name, pointer and hash class. The signature check goes through the engine's cryptography driver
 * instead. The functions read inputs by slot number, so the order of the declared fields must
 * match the slots they read.
 */
#include "volm/runtime/library.h"

#include <cryptopp/blake2.h>
#include <cryptopp/sha.h>
#include <cryptopp/sha3.h>

#include "volm/datatypes/datatype.h"
#include "volm/values/bytes.h"
#include "volm/values/bytes_text_common.h"
#include "volm/values/int256.h"
#include "volm/values/scalar.h"

namespace volm::runtime {
namespace {

using datatypes::PrimitiveCode;
using datatypes::PrimitiveType;
using exception::BuiltinException;

constexpr std::uint64_t kCost = 50;

// Slots follow list order from 0: {data, signature, pubkey} become 0, 1 and 2, the numbers
// signatureVerify reads.
datatypes::TypeFields fieldsOf(std::initializer_list<datatypes::TypeField> fields) {
  datatypes::TypeFields out;
  std::uint8_t slot = 0;
  for (const datatypes::TypeField& f : fields) out.Insert(slot++, f);
  return out;
}

datatypes::CallFields digestFields() {
  return datatypes::CallFields{fieldsOf({{"data", PrimitiveType(PrimitiveCode::Bytes)}}),
                               fieldsOf({{"hash", PrimitiveType(PrimitiveCode::U256)}})};
}

// Run has checked the inputs against the fields, so slot 0 holds bytes.
std::span<const std::uint8_t> bytesAt(const RegisterSet& inputs, std::uint8_t slot) {
  // The span owns nothing, so it must not outlive the bytes value held in the inputs.
  return inputs.Get(slot).As<values::Bytes>()->View();
}

// Hash must produce exactly 32 bytes, since Final writes its whole digest into the fixed buffer.
// Empty data is hashed like any other input.
template <class Hash>
Expected<RegisterSet> digest(InterpreterEngine&, const RegisterSet& inputs) {
  const std::span<const std::uint8_t> data = bytesAt(inputs, 0);
  Hash h;
  h.Update(data.data(), data.size());
  std::array<std::uint8_t, 32> out{};
  h.Final(out.data());
  RegisterSet result;
  // The first digest byte is the most significant: 30 zero bytes followed by 01 00 give 256.
  result.Set(0, values::NewU256(values::detail::Uint256FromBigEndian(out)));
  return result;
}

// BLAKE2b with a 32-byte digest: CryptoPP's BLAKE2b defaults to 64 bytes.
struct Blake2b256 : CryptoPP::BLAKE2b {
  // The first argument turns tree mode off. Without the 32, Final would write 64 bytes into
  // digest's 32-byte buffer.
  Blake2b256() : CryptoPP::BLAKE2b(false, 32) {}
};

Expected<RegisterSet> signatureVerify(InterpreterEngine& engine, const RegisterSet& inputs) {
  const std::shared_ptr<drivers::Cryptography> crypto = engine.GetCryptoDriver();
  if (!crypto) return exception::Raise(BuiltinException::ReferenceError, "cannot reference cryptography");
  const auto data = bytesAt(inputs, 0);
  const auto signature = bytesAt(inputs, 1);
  const auto pubkey = bytesAt(inputs, 2);
  if (!crypto->ValidateSignature(signature)) {
    return exception::Raise(BuiltinException::CallError, "insufficient length for signature");
  }
  auto ok = crypto->VerifySignature(data, signature, pubkey);
  // Two layers: ok itself tells whether the check ran, *ok whether the signature matched.
  if (!ok) return exception::Raise(BuiltinException::RuntimeError, ok.error().Message());
  RegisterSet result;
  result.Set(0, values::Bool(*ok));
  return result;
}

}  // namespace

Builtin SHA256() { return Builtin("SHA256", 0, kCost, digestFields(), digest<CryptoPP::SHA256>); }

Builtin Keccak256() { return Builtin("Keccak256", 1, kCost, digestFields(), digest<CryptoPP::SHA3_256>); }

Builtin BLAKE2b() { return Builtin("BLAKE2b", 2, kCost, digestFields(), digest<Blake2b256>); }

Builtin SignatureVerify() {
  const datatypes::DatatypePtr& bytes = PrimitiveType(PrimitiveCode::Bytes);
  return Builtin("SignatureVerify", 3, kCost,
                 datatypes::CallFields{fieldsOf({{"data", bytes}, {"signature", bytes}, {"pubkey", bytes}}),
                                       fieldsOf({{"ok", PrimitiveType(PrimitiveCode::Bool)}})},
                 signatureVerify);
}

std::vector<Builtin> StandardLibrary() {
  std::vector<Builtin> out;
  out.push_back(SHA256());
  out.push_back(Keccak256());
  out.push_back(BLAKE2b());
  out.push_back(SignatureVerify());
  return out;
}

}  // namespace volm::runtime
