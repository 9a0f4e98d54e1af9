/*
 * Checks the two message hashes against known digests, then the envelope rules and the engine
 * driver. The envelope tests fix how the length byte splits the input and that a truncated
 * envelope or an unsupported kind fails with its own error. The driver test goes through the
 * engine's interface to show that validation looks at the framing alone, while verification also
 * judges the kind.
 */
#include <gtest/gtest.h>

#include "common/crypto/hash.h"
#include "common/crypto/signature.h"
#include "common/crypto/tests/helpers.h"
#include "support/format.h"

namespace common::crypto {
namespace {

using sigtest::Envelope;
using sigtest::Text;

// Legacy Keccak and SHA3-256 pad the input differently, so their digests differ even for the empty
// message.
TEST(Keccak256, LegacyPaddingNotSha3) {
  EXPECT_EQ(support::HexEncode(GetKeccak256Hash(Text(""))),
            "c5d2460186f7233c927e7db2dcc703c0e500b653ca82273b7bfad8045d85a470");
  EXPECT_EQ(support::HexEncode(GetKeccak256Hash(Text("abc"))),
            "4e03657aea45a94fc7d47ba826c8d667c0d1e6e33a64a036ec44f58fa12d6c45");
  // The parts are hashed one after another.
  EXPECT_EQ(GetKeccak256Hash({Text("a"), Text(""), Text("bc")}), GetKeccak256Hash(Text("abc")));
}

// BLAKE2b mixes the output length into its initial state, so this digest is not the first half of
// the 64-byte one.
TEST(Blake2b256, IsTheThirtyTwoByteVariant) {
  EXPECT_EQ(support::HexEncode(Blake2b256(Text("abc"))),
            "bddd813c634239723171ef3fee98579b94964e3bb1cb3e427262c8c068d52319");
}

TEST(Envelope, LengthByteBoundsTheDigest) {
  struct Case {
    std::size_t size;
    std::uint8_t length_byte;
    bool ok;
  };
  // An envelope is complete from 2 + L bytes on: with L = 9, 10 bytes fail, 11 fit exactly and 12
  // leave one extra byte. With L = 255 the need is 257, which would wrap to 1 in a single byte and
  // let the 256-byte case through.
  const Case cases[] = {
      {0, 0, false},  {1, 0, false},    {2, 0, true},     {10, 9, false},   {11, 9, true},
      {12, 9, true},  {255, 254, false}, {256, 254, true}, {256, 255, false}, {257, 255, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.size << " bytes, L=" << int(c.length_byte));
    support::Bytes env(c.size, 0x5a);
    // The table has sizes 0 and 1, so each header byte is written only where it exists.
    if (env.size() >= 1) env[0] = 1;
    if (env.size() >= 2) env[1] = c.length_byte;
    EXPECT_EQ(CanUnmarshalSignature(env), c.ok);
    auto sig = UnmarshalSignature(env);
    ASSERT_EQ(sig.has_value(), c.ok);
    if (c.ok) {
      EXPECT_EQ(sig->Digest.size(), c.length_byte);
      EXPECT_EQ(sig->Extra.size(), c.size - 2 - c.length_byte);
    } else {
      EXPECT_TRUE(sig.error().Is(ErrInsufficientSigLength));
      auto v = Verify(Text("m"), env, support::Bytes(33));
      ASSERT_FALSE(v);
      EXPECT_EQ(v.error().Message(), "signature length is insufficient");
    }
  }

  auto sig = UnmarshalSignature(support::Bytes{4, 2, 0xaa, 0xbb, 0xcc, 0xdd});
  ASSERT_TRUE(sig);
  EXPECT_EQ(sig->SigPrefix, (std::array<std::uint8_t, 2>{4, 2}));
  EXPECT_EQ(sig->Kind(), SigType::BlsBLST);
  EXPECT_EQ(sig->Digest, (support::Bytes{0xaa, 0xbb}));
  EXPECT_EQ(sig->Extra, (support::Bytes{0xcc, 0xdd}));
}

TEST(Envelope, UnknownKindsAreRefusedWhateverFollows) {
  // 3 has a name in SigType but no verifier, so it must fail just like the values without a name.
  for (std::uint8_t kind : {0, 3, 5, 255}) {
    SCOPED_TRACE(int(kind));
    auto v = Verify(Text("m"), Envelope(kind, support::Bytes(64, 1)), support::Bytes(33, 2));
    ASSERT_FALSE(v);
    EXPECT_TRUE(v.error().Is(ErrUnsupportedSigType));
    EXPECT_EQ(v.error().Message(), "unsupported Signature type");
  }
}

TEST(Cryptographer, ServesAsTheEngineDriver) {
  const Cryptographer c;
  const engineio::CryptoDriver& driver = c;
  EXPECT_FALSE(driver.ValidateSignature(support::Bytes{1}));
  // A kind and a zero length make a complete envelope with an empty digest; validation does not
  // ask whether it could ever verify.
  EXPECT_TRUE(driver.ValidateSignature(support::Bytes{1, 0}));
  // The kind is refused before the key is used, so the empty key does not change the error.
  auto v = driver.VerifySignature(Text("m"), support::Bytes{3, 0}, {});
  ASSERT_FALSE(v);
  EXPECT_EQ(v.error().Message(), "unsupported Signature type");
}

}  // namespace
}  // namespace common::crypto
