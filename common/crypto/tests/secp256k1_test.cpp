/*
 * Checks ECDSA and Schnorr verification over secp256k1 through the envelope entry point. The
 * fixture derives one key pair from a fixed secret and signs hashes directly with libsecp256k1, so
 * the signatures under test do not come from the code being tested. The positive tests settle
 * which message hash, key encodings and signature forms are accepted. The table tests start from
 * valid parts, damage one thing at a time and compare the whole error text, which also fixes the
 * order of the parser's checks. Well-formed signatures that do not match must give false, not an
 * error.
 */
#include <gtest/gtest.h>

#include <cryptopp/sha.h>
#include <cryptopp/sha3.h>
#include <secp256k1.h>
#include <secp256k1_extrakeys.h>
#include <secp256k1_schnorrsig.h>

#include <boost/multiprecision/cpp_int.hpp>

#include "common/crypto/hash.h"
#include "common/crypto/secp256k1.h"
#include "common/crypto/tests/helpers.h"

namespace common::crypto {
namespace {

using sigtest::Der;
using sigtest::Envelope;
using sigtest::FromHexDigits;
using sigtest::Text;
using boost::multiprecision::cpp_int;

// The envelope kind bytes, written as numbers so that a changed SigType value makes the tests
// fail.
constexpr std::uint8_t kEcdsa = 1, kSchnorr = 2;
// The field prime p bounds coordinates and the Schnorr r; the group order n bounds the ECDSA R and
// S and the Schnorr s. Both serve below as the smallest value out of range.
const std::string kP = "fffffffffffffffffffffffffffffffffffffffffffffffffffffffefffffc2f";
const std::string kN = "fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141";

// Fills 32 big-endian bytes from the last one backwards, so 5 becomes 31 zero bytes and 05. Bits
// above 256 are dropped, so callers pass values below 2^256.
support::Bytes word(const cpp_int& v) {
  support::Bytes out(32);
  cpp_int x = v;
  for (int i = 31; i >= 0; --i, x >>= 8) out[i] = static_cast<std::uint8_t>(x & 0xff);
  return out;
}
// The inverse of word: reads big-endian bytes of any length, so 01 02 gives 258. The shift binds
// tighter than the bitwise or.
cpp_int number(const support::Bytes& b) {
  cpp_int v = 0;
  for (auto x : b) v = v << 8 | x;
  return v;
}

// Keys and signatures made here with the library and a fixed test key.
class Secp256k1Test : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx_ = secp256k1_context_create(SECP256K1_CONTEXT_NONE);
    // The bytes 01 to 20 hex: not zero and below the group order, hence a valid secret key.
    for (int i = 0; i < 32; ++i) seckey_[i] = static_cast<std::uint8_t>(i + 1);
    secp256k1_pubkey pub;
    ASSERT_TRUE(secp256k1_ec_pubkey_create(ctx_, &pub, seckey_));
    compressed_ = serialize(pub, SECP256K1_EC_COMPRESSED, 33);
    uncompressed_ = serialize(pub, SECP256K1_EC_UNCOMPRESSED, 65);
  }
  void TearDown() override { secp256k1_context_destroy(ctx_); }

  support::Bytes serialize(const secp256k1_pubkey& pub, unsigned flags, std::size_t len) {
    support::Bytes out(len);
    std::size_t n = len;
    EXPECT_TRUE(secp256k1_ec_pubkey_serialize(ctx_, out.data(), &n, &pub, flags));
    return out;
  }

  // DER of a low-S ECDSA signature over a 32-byte hash.
  support::Bytes ecdsaDer(const support::Bytes32& hash) {
    secp256k1_ecdsa_signature sig;
    EXPECT_TRUE(secp256k1_ecdsa_sign(ctx_, &sig, hash.data(), seckey_, nullptr, nullptr));
    // 72 bytes hold the longest DER form: 6 bytes of headers and two integers of up to 33 bytes.
    // The serializer sets n to the length used, and the buffer is cut to it.
    support::Bytes der(72);
    std::size_t n = der.size();
    EXPECT_TRUE(secp256k1_ecdsa_signature_serialize_der(ctx_, der.data(), &n, &sig));
    der.resize(n);
    return der;
  }
  // The same signature as ecdsaDer gives for this hash, as numbers: with no nonce function given,
  // the library derives the nonce from key and hash. The compact form is r in the first 32 bytes
  // and s in the last 32.
  std::pair<cpp_int, cpp_int> ecdsaRS(const support::Bytes32& hash) {
    secp256k1_ecdsa_signature sig;
    EXPECT_TRUE(secp256k1_ecdsa_sign(ctx_, &sig, hash.data(), seckey_, nullptr, nullptr));
    support::Bytes rs(64);
    EXPECT_TRUE(secp256k1_ecdsa_signature_serialize_compact(ctx_, rs.data(), &sig));
    return {number(support::Bytes(rs.begin(), rs.begin() + 32)), number(support::Bytes(rs.begin() + 32, rs.end()))};
  }

  support::Bytes schnorrSig(const support::Bytes32& hash) {
    secp256k1_keypair kp;
    EXPECT_TRUE(secp256k1_keypair_create(ctx_, &kp, seckey_));
    // Fixed auxiliary randomness (07, then zeros) keeps the signature the same on every run.
    const std::uint8_t aux[32] = {7};
    support::Bytes sig(64);
    EXPECT_TRUE(secp256k1_schnorrsig_sign32(ctx_, sig.data(), hash.data(), &kp, aux));
    return sig;
  }

  // Always verifies against msg_; a test that needs another message calls Verify itself.
  support::Result<bool> ecdsa(const support::Bytes& der, const support::Bytes& key,
                              const support::Bytes& extra = {}) {
    return Verify(msg_, Envelope(kEcdsa, der, extra), key);
  }

  secp256k1_context* ctx_ = nullptr;
  std::uint8_t seckey_[32];
  support::Bytes compressed_, uncompressed_;
  const support::Bytes msg_ = Text("transfer 42 to alice");
};

support::Bytes32 sha256(const support::Bytes& m) {
  support::Bytes32 out;
  CryptoPP::SHA256().CalculateDigest(out.data(), m.data(), m.size());
  return out;
}
// Standard SHA3-256 differs from legacy Keccak-256 only in its padding, which makes it the
// likeliest wrong hash for the Schnorr test to rule out.
support::Bytes32 sha3(const support::Bytes& m) {
  support::Bytes32 out;
  CryptoPP::SHA3_256().CalculateDigest(out.data(), m.data(), m.size());
  return out;
}

TEST_F(Secp256k1Test, EcdsaVerifiesOverBlake2bWithEveryKeyForm) {
  const support::Bytes der = ecdsaDer(Blake2b256(msg_));
  support::Bytes hybrid = uncompressed_;
  // The hybrid form holds both coordinates like 04, but its first byte also states the parity of
  // y: 06 for even, 07 for odd. Byte 64 is the last of y, so its low bit is that parity.
  hybrid[0] = (uncompressed_[64] & 1) ? 0x07 : 0x06;
  for (const auto& key : {compressed_, uncompressed_, hybrid}) {
    auto v = ecdsa(der, key);
    ASSERT_TRUE(v) << v.error().Message();
    EXPECT_TRUE(*v);
  }
  // A 32-byte key is completed by the extra bytes; the wrong parity byte
  // names the other point, which does not verify.
  const support::Bytes x(compressed_.begin() + 1, compressed_.end());
  EXPECT_EQ(ecdsa(der, x, {compressed_[0]}), true);
  EXPECT_EQ(ecdsa(der, x, {static_cast<std::uint8_t>(compressed_[0] ^ 1)}), false);
  auto v = ecdsa(der, x);
  ASSERT_FALSE(v);
  EXPECT_EQ(v.error().Message(), "malformed public key: invalid length: 32");
  // Extra bytes are ignored for a full key; bytes after the DER sequence too.
  EXPECT_EQ(ecdsa(der, compressed_, {0xde, 0xad}), true);
  support::Bytes trailing = der;
  // The envelope is built from the longer digest, so its length byte grows as well and the zero
  // lands in Digest behind the DER sequence, not in Extra.
  trailing.push_back(0x00);
  EXPECT_EQ(ecdsa(trailing, compressed_), true);
}

TEST_F(Secp256k1Test, EcdsaAcceptsHighSAndRejectsOtherDigests) {
  const auto [r, s] = ecdsaRS(Blake2b256(msg_));
  // When (r, s) verifies, so does (r, n - s). The library signs with the lower of the two, so n -
  // s is the high one, which libsecp256k1's own verify function refuses unless it is normalized
  // first.
  const cpp_int n("0x" + kN);
  // The high-S twin; a leading zero keeps its DER integer positive.
  const support::Bytes high = sigtest::Concat({{0x00}, word(n - s)});
  EXPECT_EQ(ecdsa(Der(word(r), high), compressed_), true);

  // Each signature is valid for its own 32-byte hash, so parsing succeeds and only the choice of
  // hash can make the verdict false.
  for (const auto& other : {sha256(msg_), sha3(msg_), GetKeccak256Hash(msg_)}) {
    auto v = ecdsa(ecdsaDer(other), compressed_);
    ASSERT_TRUE(v) << v.error().Message();
    EXPECT_FALSE(*v);
  }
  auto v = Verify(Text("another message"), Envelope(kEcdsa, ecdsaDer(Blake2b256(msg_))), compressed_);
  EXPECT_EQ(v, false);
}

TEST_F(Secp256k1Test, EcdsaSignatureParseErrorsInOrder) {
  const auto [r, s] = ecdsaRS(Blake2b256(msg_));
  // word always gives 32 bytes, even when the number has leading zeros. This fixes the layout of
  // good at 70 bytes: 30 44 02 20, R, 02 20, S, with the second marker at offset 36 and the length
  // of S at 37.
  const support::Bytes R = word(r), S = word(s), N = FromHexDigits(kN), Z{0x00};
  // No leading zeros here, so nothing can be dropped to bring it down to 32 bytes.
  support::Bytes big(33, 0x01);
  const support::Bytes good = Der(R, S);
  // Takes the bytes by value, so each case damages its own copy and good stays intact.
  auto with = [](support::Bytes b, std::size_t i, std::uint8_t v) {
    b[i] = v;
    return b;
  };
  struct Case {
    const char* name;
    support::Bytes der;
    std::string err;
  };
  // The numbers follow from the 70-byte layout. A total length of 69 would need 71 bytes, and 254
  // plus the 2 header bytes is 256, which is 0 in a single byte. An R length of 66 runs from
  // offset 4 to the very end and leaves no room for S. S starts at 38, so a length of 33 ends at
  // 71, past the input, and 31 ends at 69, one byte short.
  const Case cases[] = {
      {"7 bytes", support::Bytes(7, 0x30), "malformed signature: too short"},
      {"magic", with(good, 0, 0x31), "malformed signature: no header magic"},
      {"length over input", with(good, 1, static_cast<std::uint8_t>(good[1] + 1)), "malformed signature: bad length"},
      {"length wraps", with(good, 1, 254), "malformed signature: bad length"},
      {"first marker", with(good, 2, 0x03), "malformed signature: no 1st int marker"},
      {"R length 0", with(good, 3, 0), "malformed signature: bogus R length"},
      {"R eats S", with(good, 3, static_cast<std::uint8_t>(good[1] - 2)), "malformed signature: bogus R length"},
      {"R 33 bytes", Der(big, S), "invalid signature: R is larger than 256 bits"},
      {"R = n", Der(N, S), "invalid signature: R >= group order"},
      {"R = 0", Der(Z, S), "invalid signature: R is 0"},
      {"second marker", with(good, 4 + R.size(), 0x05), "malformed signature: no 2nd int marker"},
      {"S length 0", with(good, 5 + R.size(), 0), "malformed signature: bogus S length"},
      {"S past end", with(good, 5 + R.size(), 33), "malformed signature: bogus S length"},
      {"S 33 bytes", Der(R, big), "invalid signature: S is larger than 256 bits"},
      {"S = n", Der(R, N), "invalid signature: S >= group order"},
      {"S = 0", Der(R, Z), "invalid signature: S is 0"},
      {"S short of end", with(good, 5 + R.size(), 31), "malformed signature: bad final length 69 != 70"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto v = ecdsa(c.der, compressed_);
    ASSERT_FALSE(v);
    EXPECT_EQ(v.error().Message(), c.err);
  }
  // Leading zeros are dropped before the size test: 33 bytes 00 || R pass.
  EXPECT_EQ(ecdsa(Der(sigtest::Concat({{0x00}, R}), S), compressed_), true);
}

TEST_F(Secp256k1Test, PublicKeyParseErrors) {
  const support::Bytes der = ecdsaDer(Blake2b256(msg_));
  const support::Bytes P = FromHexDigits(kP);
  auto key = [](std::uint8_t format, const support::Bytes& x, const support::Bytes& y = {}) {
    return sigtest::Concat({{format}, x, y});
  };
  // The uncompressed key is the format byte, 32 bytes of x and 32 bytes of y.
  const support::Bytes X(uncompressed_.begin() + 1, uncompressed_.begin() + 33);
  const support::Bytes Y(uncompressed_.begin() + 33, uncompressed_.end());
  // Decides which hybrid byte is the wrong one: for an odd y it is 06, which claims even, and the
  // error then reports the claimed oddness as false.
  const bool odd = Y[31] & 1;
  const support::Bytes five = word(5), one = word(1);
  struct Case {
    const char* name;
    support::Bytes key;
    std::string err;
  };
  // The expected texts print the format in hex without a prefix and the coordinates padded to 64
  // digits. On the curve y^2 = x^3 + 7, x = 5 gives 132, which has no square root in the field,
  // and the point (1, 1) fails because 1 is not 8.
  const Case cases[] = {
      {"empty", {}, "malformed public key: invalid length: 0"},
      {"64 bytes", support::Bytes(64, 2), "malformed public key: invalid length: 64"},
      {"33 with 04", key(0x04, X), "invalid public key: unsupported format: 4"},
      {"65 with 02", key(0x02, X, Y), "invalid public key: unsupported format: 2"},
      {"65 with 1a", key(0x1a, X, Y), "invalid public key: unsupported format: 1a"},
      {"x = p", key(0x02, P), "invalid public key: x >= field prime"},
      {"x = p, 65", key(0x04, P, Y), "invalid public key: x >= field prime"},
      {"y = p", key(0x04, X, P), "invalid public key: y >= field prime"},
      {"hybrid parity", key(odd ? 0x06 : 0x07, X, Y),
       std::string("invalid public key: y oddness does not match specified value of ") + (odd ? "false" : "true")},
      {"x off curve", key(0x03, five),
       "invalid public key: x coordinate " + std::string(63, '0') + "5 is not on the secp256k1 curve"},
      {"point off curve", key(0x04, one, one),
       "invalid public key: [" + std::string(63, '0') + "1," + std::string(63, '0') + "1] not on secp256k1 curve"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both schemes must report a bad key with the same text.
    for (std::uint8_t kind : {kEcdsa, kSchnorr}) {
      // The key is parsed before the signature, so a bad signature does not
      // hide a bad key.
      auto v = Verify(msg_, Envelope(kind, support::Bytes{0x30}), c.key);
      ASSERT_FALSE(v);
      EXPECT_EQ(v.error().Message(), c.err);
    }
  }
}

TEST_F(Secp256k1Test, SchnorrVerifiesOverLegacyKeccak) {
  const support::Bytes sig = schnorrSig(GetKeccak256Hash(msg_));
  // The key's x is used with even y, whatever parity the key names.
  support::Bytes flipped = compressed_;
  // Turns 02 into 03 or back, naming the point with the same x and the opposite y.
  flipped[0] ^= 1;
  for (const auto& key : {compressed_, uncompressed_, flipped}) {
    auto v = Verify(msg_, Envelope(kSchnorr, sig), key);
    ASSERT_TRUE(v) << v.error().Message();
    EXPECT_TRUE(*v);
  }
  for (const auto& other : {sha3(msg_), Blake2b256(msg_)}) {
    EXPECT_EQ(Verify(msg_, Envelope(kSchnorr, schnorrSig(other)), compressed_), false);
  }
  support::Bytes tampered = sig;
  // Changes the lowest bit of s, the second half of the signature. It still parses, so the result
  // is false and not an error.
  tampered[63] ^= 1;
  EXPECT_EQ(Verify(msg_, Envelope(kSchnorr, tampered), compressed_), false);

  // An x-only key is not accepted, extra bytes or not.
  const support::Bytes x(compressed_.begin() + 1, compressed_.end());
  auto v = Verify(msg_, Envelope(kSchnorr, sig, {0x02}), x);
  ASSERT_FALSE(v);
  EXPECT_EQ(v.error().Message(), "malformed public key: invalid length: 32");
}

TEST_F(Secp256k1Test, SchnorrSignatureParseErrors) {
  const support::Bytes sig = schnorrSig(GetKeccak256Hash(msg_));
  const support::Bytes P = FromHexDigits(kP), N = FromHexDigits(kN);
  auto join = [](const support::Bytes& a, const support::Bytes& b) { return sigtest::Concat({a, b}); };
  // r is an x coordinate, checked against p; s is a scalar, checked against n. The cases below put
  // each limit itself in place of the half it bounds.
  const support::Bytes r(sig.begin(), sig.begin() + 32), s(sig.begin() + 32, sig.end());
  struct Case {
    support::Bytes digest;
    std::string err;
  };
  // The envelope length byte matches each digest, so the 63 and 65 byte cases get past the
  // unpacking and fail in the Schnorr parser.
  const Case cases[] = {
      {support::Bytes(sig.begin(), sig.end() - 1), "malformed signature: too short: 63 < 64"},
      {join(sig, {0}), "malformed signature: too long: 65 > 64"},
      {join(P, s), "invalid signature: r >= field prime"},
      {join(r, N), "invalid signature: s >= group order"},
  };
  for (const auto& c : cases) {
    auto v = Verify(msg_, Envelope(kSchnorr, c.digest), compressed_);
    ASSERT_FALSE(v);
    EXPECT_EQ(v.error().Message(), c.err);
  }
  // r below p that names no point on the curve: well formed, not valid.
  EXPECT_EQ(Verify(msg_, Envelope(kSchnorr, join(word(5), s)), compressed_), false);
}

}  // namespace
}  // namespace common::crypto
