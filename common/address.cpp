/*
 * Converts 32-byte addresses and hashes between bytes, prefixed hex text and JSON. Both classes go
 * through the same helpers: setBytes aligns raw bytes, readText parses strictly sized text, and
 * readJSON unwraps a JSON string and passes it to the class's own UnmarshalText. Each reader
 * assigns the stored bytes only after parsing has succeeded.
 */
#include "common/address.h"

#include <algorithm>

#include "common/crypto/hash.h"
#include "common/hex.h"
#include "common/json_text.h"
#include "support/format.h"

namespace common {
namespace {

bool allZero(const support::Bytes32& b) {
  return std::all_of(b.begin(), b.end(), [](std::uint8_t x) { return x == 0; });
}

void setBytes(support::Bytes32& dst, std::span<const std::uint8_t> b) {
  // Of 40 input bytes the first 8 are dropped and the last 32 fill dst whole.
  if (b.size() > dst.size()) b = b.last(dst.size());
  // 20 bytes land in dst[12] to dst[31]; dst[0] to dst[11] are not cleared, so a reused target
  // keeps its old bytes there.
  std::copy(b.begin(), b.end(), dst.end() - static_cast<std::ptrdiff_t>(b.size()));
}

// The shared text reader of addresses and hashes: only the error for a
// missing prefix differs.
support::Result<support::Bytes32> readText(std::string_view text, const support::Sentinel& no_prefix) {
  if (text.size() < 2 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return support::Fail(no_prefix);
  if (text.size() != 2 + 2 * AddressLength) {
    // Reports whole bytes, rounded down: 63 digits after the prefix are reported as 31.
    return support::Failf("invalid address length: {}", (text.size() - 2) / 2);
  }
  // The text has exactly 64 digits at this point, so a successful decode gives 32 bytes and the
  // copy below fits out.
  auto bytes = support::HexDecode(text.substr(2));
  if (!bytes) return std::unexpected(bytes.error());
  support::Bytes32 out{};
  std::copy(bytes->begin(), bytes->end(), out.begin());
  return out;
}

// A JSON string goes through the text reader; null leaves the target as is.
template <class T>
support::Status readJSON(T& target, std::string_view data, std::string_view type) {
  // Two layers: the result holds an error or an optional, and an empty optional stands for JSON
  // null.
  auto text = ReadJSONString(data, type);
  if (!text) return std::unexpected(text.error());
  if (!*text) return {};
  return target.UnmarshalText(**text);
}

}  // namespace

bool Address::IsNil() const { return allZero(b_); }
std::string Address::String() const { return IsNil() ? std::string() : Hex(); }
std::string Address::Hex() const { return support::HexPrefixed(b_); }
void Address::SetBytes(std::span<const std::uint8_t> b) { setBytes(b_, b); }

support::Status Address::UnmarshalText(std::string_view text) {
  auto b = readText(text, ErrInvalidAddress);
  if (!b) return std::unexpected(b.error());
  b_ = *b;
  return {};
}

std::string Address::MarshalJSON() const { return WriteJSONString(MarshalText()); }
support::Status Address::UnmarshalJSON(std::string_view data) { return readJSON(*this, data, "common.Address"); }

bool Hash::IsNil() const { return allZero(b_); }
std::string Hash::String() const { return IsNil() ? std::string() : Hex(); }
std::string Hash::Hex() const { return support::HexEncode(b_); }
void Hash::SetBytes(std::span<const std::uint8_t> b) { setBytes(b_, b); }
std::string Hash::MarshalText() const { return support::HexPrefixed(b_); }

support::Status Hash::UnmarshalText(std::string_view text) {
  auto b = readText(text, ErrInvalidHash);
  if (!b) return std::unexpected(b.error());
  b_ = *b;
  return {};
}

std::string Hash::MarshalJSON() const { return WriteJSONString(MarshalText()); }
support::Status Hash::UnmarshalJSON(std::string_view data) { return readJSON(*this, data, "common.Hash"); }

Address BytesToAddress(std::span<const std::uint8_t> b) {
  // Starts zeroed, which is what puts zero bytes in front of short input, since SetBytes does not
  // write them.
  Address a;
  a.SetBytes(b);
  return a;
}

support::Result<Address> HexToAddress(std::string_view s) {
  // Unlike UnmarshalText, this has no length test of its own: decoded bytes of another length are
  // padded or cut by BytesToAddress.
  auto b = FromHex(s);
  if (!b) return std::unexpected(b.error());
  return BytesToAddress(*b);
}

Address CreateAddressFromString(std::string_view name) {
  // The name's bytes are hashed as they stand, so "a" and "A" give different addresses; the
  // 32-byte digest fills the address exactly.
  return Address(crypto::Blake2b256(
      std::span(reinterpret_cast<const std::uint8_t*>(name.data()), name.size())));
}

}  // namespace common

namespace {
std::size_t hashBytes(const support::Bytes32& b) {
  // The view carries its length, so zero bytes do not end it early. Equal arrays hash alike, as
  // unordered containers require.
  return std::hash<std::string_view>()(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
}
}  // namespace

std::size_t std::hash<common::Address>::operator()(const common::Address& a) const noexcept {
  return hashBytes(a.Array());
}
std::size_t std::hash<common::Hash>::operator()(const common::Hash& h) const noexcept {
  return hashBytes(h.Array());
}
