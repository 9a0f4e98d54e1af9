/*
 * Verifies ECDSA and Schnorr signatures over secp256k1, doing its own strict or lenient parsing
 * before the library is asked. Both Verify methods first turn the key bytes into a point with
 * parsePublicKey. ECDSA then reduces a DER signature to 64 bytes and checks it against the
 * BLAKE2b-256 digest of the message, while Schnorr takes 64 raw bytes and the Keccak-256 digest.
 * Malformed keys and signatures come back as errors; a well-formed signature that does not match
 * gives false.
 */
#include "common/crypto/secp256k1.h"

#include <algorithm>
#include <array>
#include <cstring>

#include <fmt/format.h>
#include <secp256k1.h>
#include <secp256k1_extrakeys.h>
#include <secp256k1_schnorrsig.h>

#include "common/crypto/hash.h"
#include "support/format.h"

namespace common::crypto {
namespace {

using Word = std::array<std::uint8_t, 32>;  // a 256-bit number, big-endian

// Exclusive upper bound for the coordinates x and y and for the r of a Schnorr signature.
constexpr Word kFieldPrime = {
    0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
    0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xfe, 0xff, 0xff, 0xfc, 0x2f};
// Exclusive upper bound for scalars: R and S of ECDSA, and the s of Schnorr.
constexpr Word kGroupOrder = {
    0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xfe,
    0xba, 0xae, 0xdc, 0xe6, 0xaf, 0x48, 0xa0, 0x3b, 0xbf, 0xd2, 0x5e, 0x8c, 0xd0, 0x36, 0x41, 0x41};

// Needs at least 32 bytes in b; the callers settle the length first.
Word wordAt(std::span<const std::uint8_t> b) {
  Word w;
  std::copy_n(b.begin(), 32, w.begin());
  return w;
}

// Big-endian words sort bytewise in the order of their numbers, so memcmp compares the values.
bool atLeast(const Word& a, const Word& b) { return std::memcmp(a.data(), b.data(), 32) >= 0; }
bool isZero(const Word& a) { return std::all_of(a.begin(), a.end(), [](std::uint8_t b) { return b == 0; }); }

// Verification needs no secrets, so the library's static context serves all
// threads; its self test runs once before first use.
const secp256k1_context* context() {
  static const secp256k1_context* ctx = [] {
    secp256k1_selftest();
    return secp256k1_context_static;
  }();
  return ctx;
}

support::Result<secp256k1_pubkey> parsePublicKey(std::span<const std::uint8_t> key) {
  // Comes before key[0] is read, so an empty key ends here.
  if (key.size() != 33 && key.size() != 65) return support::Failf("malformed public key: invalid length: {}", key.size());
  const std::uint8_t format = key[0];
  const bool compressed = key.size() == 33;
  // 33 bytes are a prefix and x, with the prefix giving y's parity. 65 bytes are a prefix, x and
  // y; 0x04 is the plain form, and 0x06 and 0x07 state the parity as well.
  const bool format_ok = compressed ? (format == 0x02 || format == 0x03)
                                    : (format == 0x04 || format == 0x06 || format == 0x07);
  if (!format_ok) return support::Failf("invalid public key: unsupported format: {:x}", format);
  const Word x = wordAt(key.subspan(1, 32));
  // With the prefix and the range of x settled, the compressed parse below can fail only because
  // no curve point has this x, which is what its message says.
  if (atLeast(x, kFieldPrime)) return support::Fail("invalid public key: x >= field prime");

  secp256k1_pubkey pub;
  if (compressed) {
    if (!secp256k1_ec_pubkey_parse(context(), &pub, key.data(), key.size())) {
      return support::Failf("invalid public key: x coordinate {} is not on the secp256k1 curve",
                            support::HexEncode(x));
    }
    return pub;
  }
  const Word y = wordAt(key.subspan(33, 32));
  if (atLeast(y, kFieldPrime)) return support::Fail("invalid public key: y >= field prime");
  if (format != 0x04) {
    const bool want_odd = format == 0x07;
    // 0x06 promises an even y and 0x07 an odd one: a y ending in 0x0b under 0x06 is odd while
    // want_odd is false, so the key is refused.
    if (((y[31] & 1) != 0) != want_odd) {
      return support::Failf("invalid public key: y oddness does not match specified value of {}", want_odd);
    }
  }
  // The parity is settled above, so the point is parsed in its plain form.
  std::array<std::uint8_t, 65> plain;
  std::copy(key.begin(), key.end(), plain.begin());
  plain[0] = 0x04;
  if (!secp256k1_ec_pubkey_parse(context(), &pub, plain.data(), plain.size())) {
    return support::Failf("invalid public key: [{},{}] not on secp256k1 curve", support::HexEncode(x),
                          support::HexEncode(y));
  }
  return pub;
}

// One integer of a DER signature, as a 32-byte word between 1 and n - 1.
support::Result<Word> derScalar(std::span<const std::uint8_t> b, char name) {
  while (!b.empty() && b.front() == 0) b = b.subspan(1);
  // Leading zeros are already stripped, so 33 bytes that start with a zero sign byte count as 32.
  // An integer of zeros only is empty by now and is refused below as 0.
  if (b.size() > 32) return support::Failf("invalid signature: {} is larger than 256 bits", name);
  Word w{};
  // Right-aligned to keep the value: 31 bytes go to w[1] to w[31] behind a zero.
  std::copy(b.begin(), b.end(), w.end() - static_cast<std::ptrdiff_t>(b.size()));
  if (atLeast(w, kGroupOrder)) return support::Failf("invalid signature: {} >= group order", name);
  if (isZero(w)) return support::Failf("invalid signature: {} is 0", name);
  return w;
}

// Lenient DER: bytes past the declared sequence are ignored, and the integers'
// sign bits and minimal encoding are not tested. Answers R || S.
support::Result<std::array<std::uint8_t, 64>> parseDER(std::span<const std::uint8_t> sig) {
  // The shortest form is header, length, and twice a marker, a length and one byte: 2 + 3 + 3 = 8.
  constexpr std::size_t kMinSigLen = 8;
  if (sig.size() < kMinSigLen) return support::Fail("malformed signature: too short");
  if (sig[0] != 0x30) return support::Fail("malformed signature: no header magic");
  // An 8-bit sum on purpose: a length byte of 254 or 255 wraps below the minimum.
  const std::size_t sig_len = static_cast<std::uint8_t>(sig[1] + 2);
  if (sig_len > sig.size() || sig_len < kMinSigLen) return support::Fail("malformed signature: bad length");
  sig = sig.first(sig_len);

  std::size_t index = 2;
  if (sig[index] != 0x02) return support::Fail("malformed signature: no 1st int marker");
  ++index;
  const std::size_t r_len = sig[index];
  ++index;
  // The 3 keeps room for the marker, length and first byte of S, so the reads after R stay inside
  // sig. With sig_len 8 and index 4 the limit is 1; as sig_len is at least 8, the subtraction
  // cannot wrap.
  if (r_len == 0 || r_len > sig_len - index - 3) return support::Fail("malformed signature: bogus R length");
  auto r = derScalar(sig.subspan(index, r_len), 'R');
  if (!r) return std::unexpected(r.error());
  index += r_len;

  if (sig[index] != 0x02) return support::Fail("malformed signature: no 2nd int marker");
  ++index;
  const std::size_t s_len = sig[index];
  ++index;
  if (s_len == 0 || s_len > sig_len - index) return support::Fail("malformed signature: bogus S length");
  auto s = derScalar(sig.subspan(index, s_len), 'S');
  if (!s) return std::unexpected(s.error());
  index += s_len;
  // S must end where the sequence ends: one-byte R and S leave index at 8, so a sig_len of 9
  // fails.
  if (index != sig_len) return support::Failf("malformed signature: bad final length {} != {}", index, sig_len);

  std::array<std::uint8_t, 64> rs;
  std::copy(r->begin(), r->end(), rs.begin());
  std::copy(s->begin(), s->end(), rs.begin() + 32);
  return rs;
}

}  // namespace

support::Result<bool> EcdsaSecp256k1Signature::Verify(std::span<const std::uint8_t> raw_message,
                                                      std::span<const std::uint8_t> public_key) const {
  // Declared outside the block because public_key views these bytes until parsePublicKey has read
  // them.
  support::Bytes completed;
  // A 32-byte key lacks its front part, which sig.Extra supplies: one byte 0x02 or 0x03 there
  // completes a compressed key. With an empty Extra the key stays at 32 bytes and parsePublicKey
  // reports its length.
  if (public_key.size() == 32) {
    completed = sig.Extra;
    completed.insert(completed.end(), public_key.begin(), public_key.end());
    public_key = completed;
  }
  auto pub = parsePublicKey(public_key);
  if (!pub) return std::unexpected(pub.error());
  auto rs = parseDER(sig.Digest);
  if (!rs) return std::unexpected(rs.error());

  secp256k1_ecdsa_signature parsed;
  if (!secp256k1_ecdsa_signature_parse_compact(context(), &parsed, rs->data())) return false;
  // The library verifies lower-S signatures only; either half is accepted here.
  secp256k1_ecdsa_signature_normalize(context(), &parsed, &parsed);
  // Callers pass the message itself, not a digest of it.
  const support::Bytes32 digest = Blake2b256(raw_message);
  return secp256k1_ecdsa_verify(context(), &parsed, digest.data(), &*pub) == 1;
}

support::Result<bool> SchnorrSignature::Verify(std::span<const std::uint8_t> message,
                                               std::span<const std::uint8_t> public_key) const {
  // Extra is not used here, so a 32-byte key is an error; the key needs its prefix.
  auto pub = parsePublicKey(public_key);
  if (!pub) return std::unexpected(pub.error());
  const support::Bytes& d = sig.Digest;
  // Exactly 64 bytes must remain, so that both halves taken below are full words.
  if (d.size() < 64) return support::Failf("malformed signature: too short: {} < {}", d.size(), 64);
  if (d.size() > 64) return support::Failf("malformed signature: too long: {} > {}", d.size(), 64);
  // r is an x coordinate and s a scalar, hence the two different bounds.
  if (atLeast(wordAt(std::span(d).first(32)), kFieldPrime)) {
    return support::Fail("invalid signature: r >= field prime");
  }
  if (atLeast(wordAt(std::span(d).subspan(32)), kGroupOrder)) {
    return support::Fail("invalid signature: s >= group order");
  }

  const support::Bytes32 hash = GetKeccak256Hash(message);
  secp256k1_xonly_pubkey xonly;
  // Schnorr verification uses x alone and the null argument drops the parity, so the 0x02 and 0x03
  // keys of one x give the same answer.
  if (!secp256k1_xonly_pubkey_from_pubkey(context(), &xonly, nullptr, &*pub)) return false;
  return secp256k1_schnorrsig_verify(context(), d.data(), hash.data(), hash.size(), &xonly) == 1;
}

}  // namespace common::crypto
