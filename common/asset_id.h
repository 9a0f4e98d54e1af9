#pragma once
// Asset identifiers, the hex text of the identifier's bytes (72 digits for
// version 0), without prefix. Version 0 bytes:
//   0      flags: version (bits 7-4, 0), logical (3), stateful (2)
//   1      dimension
//   2..3   standard, big-endian
//   4..35  the asset's account address
#include <array>
#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "common/address.h"
#include "support/error.h"
#include "support/hostvalue.h"

namespace common {

inline constexpr std::size_t AssetIDV0Length = 36;

class AssetDimension {
 public:
  constexpr AssetDimension() = default;
  constexpr explicit AssetDimension(std::uint8_t v) : v_(v) {}
  constexpr std::uint8_t Value() const { return v_; }
  // "Economic", "Possession", or "" for any other value.
  std::string String() const;
  friend constexpr bool operator==(AssetDimension, AssetDimension) = default;

 private:
  std::uint8_t v_ = 0;
};

inline constexpr AssetDimension Economic{0};
inline constexpr AssetDimension Possession{1};

using AssetStandard = std::uint16_t;

class AssetIdentifier;

class AssetID {
 public:
  AssetID() = default;
  explicit AssetID(std::string text) : text_(std::move(text)) {}

  std::string String() const { return text_; }
  // As for LogicID: empty bytes and the nil address for text that is not hex.
  support::Bytes Bytes() const;
  common::Address Address() const;
  support::Result<std::unique_ptr<AssetIdentifier>> Identifier() const;

  std::string MarshalJSON() const;
  // "0x" and the text. There is no text reader: as a JSON object key an
  // AssetID is its bare text, read back unchecked.
  std::string MarshalText() const { return "0x" + text_; }
  support::Status UnmarshalJSON(std::string_view data);

  friend bool operator==(const AssetID& a, const AssetID& b) { return a.text_ == b.text_; }
  friend auto operator<=>(const AssetID& a, const AssetID& b) { return a.text_ <=> b.text_; }

 private:
  std::string text_;
};

class AssetIdentifier {
 public:
  virtual ~AssetIdentifier() = default;
  virtual common::Address Address() const = 0;
  virtual common::AssetID AssetID() const = 0;
  virtual AssetDimension Dimension() const = 0;
  virtual bool Logical() const = 0;
  virtual AssetStandard Standard() const = 0;
  virtual bool Stateful() const = 0;
  virtual int Version() const = 0;
};

class AssetIdentifierV0 final : public AssetIdentifier {
 public:
  explicit AssetIdentifierV0(const std::array<std::uint8_t, AssetIDV0Length>& b) : b_(b) {}

  common::Address Address() const override;
  common::AssetID AssetID() const override;
  AssetDimension Dimension() const override { return AssetDimension(b_[1]); }
  bool Logical() const override { return (b_[0] & 0x08) != 0; }
  AssetStandard Standard() const override { return static_cast<AssetStandard>(b_[2] << 8 | b_[3]); }
  bool Stateful() const override { return (b_[0] & 0x04) != 0; }
  int Version() const override { return 0; }

 private:
  std::array<std::uint8_t, AssetIDV0Length> b_;
};

AssetID NewAssetIDv0(bool logical, bool stateful, AssetDimension dimension, AssetStandard standard,
                     const Address& addr);

// Amounts of assets; amounts are never negative.
class AssetMap : public std::map<AssetID, support::BigInt> {
 public:
  using std::map<AssetID, support::BigInt>::map;
  // A new map of the same keys and magnitudes.
  AssetMap Copy() const;
};

}  // namespace common
