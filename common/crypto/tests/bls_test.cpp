/*
 * Checks BLS verification through the envelope entry point, with keys and signatures made directly
 * with blst. The fixture derives one key pair before each test, and sign produces signatures under
 * a chosen domain tag. The tests fix the line between the two kinds of failure: a key of the wrong
 * length is an error, while a key or signature with bad contents gives false.
 */
#include <gtest/gtest.h>

#include <blst.h>

#include "common/crypto/bls.h"
#include "common/crypto/tests/helpers.h"

namespace common::crypto {
namespace {

using sigtest::Envelope;
using sigtest::Text;

// Written as a number, so these tests fail if SigType::BlsBLST takes another value.
constexpr std::uint8_t kBls = 4;

// Keys in G1, signatures in G2, made here with a fixed test key.
class BlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::uint8_t ikm[32];
    // The bytes 0x40 to 0x5f; key derivation needs at least 32 bytes of input and is
    // deterministic, so every run has the same key.
    for (int i = 0; i < 32; ++i) ikm[i] = static_cast<std::uint8_t>(0x40 + i);
    blst_keygen(&sk_, ikm, sizeof ikm, nullptr, 0);
    blst_p1 pk;
    blst_sk_to_pk_in_g1(&pk, &sk_);
    key_.resize(48);
    blst_p1_compress(key_.data(), &pk);
  }

  // Hashes the message to a point in G2, multiplies it by the secret key and compresses the result
  // to 96 bytes. The tag enters the hash, so another tag gives another point and an unrelated
  // signature.
  support::Bytes sign(const support::Bytes& msg, std::string_view dst) {
    blst_p2 h, sig;
    blst_hash_to_g2(&h, msg.data(), msg.size(), reinterpret_cast<const std::uint8_t*>(dst.data()), dst.size(),
                    nullptr, 0);
    blst_sign_pk_in_g1(&sig, &h, &sk_);
    support::Bytes out(96);
    blst_p2_compress(out.data(), &sig);
    return out;
  }

  blst_scalar sk_;
  support::Bytes key_;
  const support::Bytes msg_ = Text("deploy logic");
};

TEST_F(BlsTest, VerifiesUnderTheTagThatNamesG1) {
  const support::Bytes sig = sign(msg_, dstMinSig);
  auto v = Verify(msg_, Envelope(kBls, sig), key_);
  ASSERT_TRUE(v) << v.error().Message();
  EXPECT_TRUE(*v);
  EXPECT_EQ(Verify(Text("deploy logic!"), Envelope(kBls, sig), key_), false);
  EXPECT_EQ(Verify(msg_, Envelope(kBls, sign(msg_, "BLS_SIG_BLS12381G2_XMD:SHA-256_SSWU_RO_NUL_")), key_), false);
}

TEST_F(BlsTest, OnlyAWrongKeyLengthIsAnError) {
  const support::Bytes sig = sign(msg_, dstMinSig);
  // 47 and 49 lie either side of the accepted 48; 96 is the size of an uncompressed G1 point,
  // which is refused too.
  for (std::size_t len : {0, 47, 49, 96}) {
    auto v = Verify(msg_, Envelope(kBls, sig), support::Bytes(len, 0xa0));
    ASSERT_FALSE(v);
    EXPECT_TRUE(v.error().Is(ErrInvalidBLSPublicKeyLength));
    EXPECT_EQ(v.error().Message(), "invalid length for BLS public key");
  }

  support::Bytes infinity(48, 0);
  // The top bits of the first byte are flags: 0xc0 marks a compressed point at infinity, 0x80
  // below a compressed finite one.
  infinity[0] = 0xc0;
  // (0, 2) lies on the curve but outside the prime-order subgroup.
  support::Bytes off_subgroup(48, 0);
  off_subgroup[0] = 0x80;
  blst_p1_affine p;
  // Makes sure that blst sees this key as out of the group, so the case below does not merely
  // repeat the undecodable one.
  ASSERT_EQ(blst_p1_uncompress(&p, off_subgroup.data()), BLST_POINT_NOT_IN_GROUP);
  support::Bytes garbage_key(48, 0xff);
  support::Bytes garbage_sig(96, 0xff);
  support::Bytes short_sig(sig.begin(), sig.end() - 1);

  struct Case {
    const char* name;
    support::Bytes digest, key;
  };
  const Case cases[] = {
      {"infinity key", sig, infinity},         {"key outside subgroup", sig, off_subgroup},
      {"undecodable key", sig, garbage_key},   {"undecodable signature", garbage_sig, key_},
      {"95-byte signature", short_sig, key_}, {"empty signature", {}, key_},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto v = Verify(msg_, Envelope(kBls, c.digest), c.key);
    // This asserts that there is a verdict and no error; the verdict itself is tested on the next
    // line.
    ASSERT_TRUE(v) << v.error().Message();
    EXPECT_FALSE(*v);
  }
}

}  // namespace
}  // namespace common::crypto
