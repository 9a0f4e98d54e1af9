// LogicID and AssetID share their text handling; only the name in their
// messages and the version-0 length differ.
#include <algorithm>

#include <fmt/format.h>

#include "common/asset_id.h"
#include "common/hex.h"
#include "common/json_text.h"
#include "common/logic_id.h"
#include "support/format.h"

namespace common {
namespace {

struct IdKind {
  std::string_view name;       // in messages: "invalid logic ID: ..."
  std::string_view json_type;  // in JSON type errors
  std::size_t v0_length;
};

constexpr IdKind kLogicKind{"logic ID", "common.LogicID", LogicIDV0Length};
constexpr IdKind kAssetKind{"asset ID", "common.AssetID", AssetIDV0Length};

// Drops the decoder's error: text that is not hex, or has an odd digit count such as "abc", gives
// no bytes.
support::Bytes textBytes(const std::string& text) {
  auto b = Hex2Bytes(text);
  return b ? std::move(*b) : support::Bytes();
}

Address textAddress(const std::string& text) {
  // Besides short text yielding nil, this keeps the subtraction below from wrapping around.
  if (text.size() < 2 * AddressLength) return NilAddress;
  // Characters before the last 2 * AddressLength are not looked at, so a bad head does not spoil
  // the address.
  auto a = HexToAddress(std::string_view(text).substr(text.size() - 2 * AddressLength));
  return a ? *a : NilAddress;
}

// The version-0 bytes of an identifier text. The version is tested before
// the length.
template <std::size_t N>
support::Result<std::array<std::uint8_t, N>> decodeV0(const std::string& text, const IdKind& kind) {
  auto b = Hex2Bytes(text);
  if (!b) return std::unexpected(b.error());
  // Must come before the version test, which reads the first byte.
  if (b->empty()) return support::Failf("invalid {}: insufficient length", kind.name);
  // The version is masked but not shifted down, so a first byte of 0x1a is reported as version 16,
  // not 1.
  if (const int version = (*b)[0] & 0xf0; version != 0) {
    return support::Failf("invalid {}: unsupported version: {}", kind.name, version);
  }
  // Bytes in excess get the same message as too few. The check also guarantees that the copy below
  // fits out exactly.
  if (b->size() != N) return support::Failf("invalid {}: insufficient length for v0", kind.name);
  std::array<std::uint8_t, N> out;
  std::copy(b->begin(), b->end(), out.begin());
  return out;
}

// The text after "0x" in a JSON string (null reads as empty text).
support::Result<std::string> readPrefixedJSON(std::string_view data, const IdKind& kind) {
  auto text = ReadJSONString(data, kind.json_type);
  if (!text) return std::unexpected(text.error());
  // Null becomes empty text and so fails the prefix test below.
  const std::string s = text->value_or("");
  if (!s.starts_with("0x")) return support::Fail("missing 0x prefix");
  return s.substr(2);
}

}  // namespace

support::Bytes LogicID::Bytes() const { return textBytes(text_); }
Address LogicID::Address() const { return textAddress(text_); }

support::Result<std::unique_ptr<LogicIdentifier>> LogicID::Identifier() const {
  auto b = decodeV0<LogicIDV0Length>(text_, kLogicKind);
  if (!b) return std::unexpected(b.error());
  return std::make_unique<LogicIdentifierV0>(*b);
}

std::string LogicID::MarshalJSON() const { return WriteJSONString("0x" + text_); }

support::Status LogicID::UnmarshalJSON(std::string_view data) {
  auto text = readPrefixedJSON(data, kLogicKind);
  if (!text) return std::unexpected(text.error());
  // Built aside and checked first, so a refused text leaves this object as it was.
  LogicID read(std::move(*text));
  // The decoded identifier is thrown away; decoding serves as the validity check.
  if (auto id = read.Identifier(); !id) return std::unexpected(id.error());
  *this = std::move(read);
  return {};
}

// Skips the flags byte and the two edition bytes; the remaining 32 are the address.
Address LogicIdentifierV0::Address() const { return BytesToAddress(std::span(b_).subspan(3)); }
// Written in lower case, while LogicID compares by text: an ID read with upper-case digits does
// not equal the one rebuilt from its identifier.
LogicID LogicIdentifierV0::LogicID() const { return common::LogicID(support::HexEncode(b_)); }

LogicID NewLogicIDv0(bool persistent, bool ephemeral, bool interactive, bool assetlogic, std::uint16_t edition,
                     const Address& addr) {
  std::array<std::uint8_t, LogicIDV0Length> b{};
  // The upper four bits stay 0, which is the version. Persistent and interactive together give 8 |
  // 2 = 0x0a.
  b[0] = static_cast<std::uint8_t>(persistent << 3 | ephemeral << 2 | interactive << 1 | assetlogic);
  // High byte first: edition 0x0102 is stored as 01 02, the order Edition() reads.
  b[1] = static_cast<std::uint8_t>(edition >> 8);
  b[2] = static_cast<std::uint8_t>(edition);
  std::copy(addr.Array().begin(), addr.Array().end(), b.begin() + 3);
  return LogicIdentifierV0(b).LogicID();
}

std::string AssetDimension::String() const {
  switch (v_) {
    case 0: return "Economic";
    case 1: return "Possession";
    // A value without a name is not an error; it prints as empty text.
    default: return "";
  }
}

support::Bytes AssetID::Bytes() const { return textBytes(text_); }
Address AssetID::Address() const { return textAddress(text_); }

support::Result<std::unique_ptr<AssetIdentifier>> AssetID::Identifier() const {
  auto b = decodeV0<AssetIDV0Length>(text_, kAssetKind);
  if (!b) return std::unexpected(b.error());
  return std::make_unique<AssetIdentifierV0>(*b);
}

std::string AssetID::MarshalJSON() const { return WriteJSONString(MarshalText()); }

support::Status AssetID::UnmarshalJSON(std::string_view data) {
  auto text = readPrefixedJSON(data, kAssetKind);
  if (!text) return std::unexpected(text.error());
  // Same order as for LogicID: decode the new text first, replace this object last.
  AssetID read(std::move(*text));
  if (auto id = read.Identifier(); !id) return std::unexpected(id.error());
  *this = std::move(read);
  return {};
}

// The address follows four bytes: flags, dimension and the two of the standard.
Address AssetIdentifierV0::Address() const { return BytesToAddress(std::span(b_).subspan(4)); }
AssetID AssetIdentifierV0::AssetID() const { return common::AssetID(support::HexEncode(b_)); }

AssetID NewAssetIDv0(bool logical, bool stateful, AssetDimension dimension, AssetStandard standard,
                     const Address& addr) {
  std::array<std::uint8_t, AssetIDV0Length> b{};
  // Logical is bit 3 and stateful bit 2, so a logical, stateless asset starts with 0x08; the
  // version bits stay 0.
  b[0] = static_cast<std::uint8_t>(logical << 3 | stateful << 2);
  b[1] = dimension.Value();
  // Big-endian: 258 = 1 * 256 + 2 is stored as 01 02.
  b[2] = static_cast<std::uint8_t>(standard >> 8);
  b[3] = static_cast<std::uint8_t>(standard);
  std::copy(addr.Array().begin(), addr.Array().end(), b.begin() + 4);
  return AssetIdentifierV0(b).AssetID();
}

AssetMap AssetMap::Copy() const {
  AssetMap out;
  // Amounts are copied as magnitudes, so an entry of -5 is 5 in the copy.
  for (const auto& [id, amount] : *this) out.emplace(id, boost::multiprecision::abs(amount));
  return out;
}

}  // namespace common
