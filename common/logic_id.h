#pragma once
// Logic identifiers. A LogicID is the hex text of the identifier's bytes
// (70 digits for version 0), without prefix; made here it is lower case,
// read from JSON it keeps the digits as written. Version 0 bytes:
//   0      flags: version (bits 7-4, 0), persistent state (3),
//          ephemeral state (2), interactive (1), asset logic (0)
//   1..2   edition, big-endian
//   3..34  the logic's account address
#include <array>
#include <compare>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/address.h"
#include "engineio/interfaces.h"
#include "support/error.h"

namespace common {

inline constexpr std::size_t LogicIDV0Length = 35;

class LogicIdentifier;

class LogicID final : public engineio::LogicID {
 public:
  LogicID() = default;
  explicit LogicID(std::string text) : text_(std::move(text)) {}

  std::string String() const override { return text_; }
  // The text decoded; empty if it is not hex (never for identifiers made
  // here or read with UnmarshalJSON).
  support::Bytes Bytes() const override;
  // The address in the last 64 digits; nil when the text is shorter or those
  // digits are not hex.
  common::Address Address() const;
  support::Bytes32 Address32() const override { return Address().Array(); }
  // The decoded identifier; fails on text that is not hex, on no bytes, on
  // an unknown version (tested first) and on a wrong length.
  support::Result<std::unique_ptr<LogicIdentifier>> Identifier() const;

  // A JSON string of "0x" and the text ("0x" for an empty LogicID).
  std::string MarshalJSON() const;
  // Needs "0x" (lower-case x) and a valid identifier after it; JSON null reads
  // as empty text and so fails. On failure the value is unchanged.
  support::Status UnmarshalJSON(std::string_view data);

  friend bool operator==(const LogicID& a, const LogicID& b) { return a.text_ == b.text_; }
  friend auto operator<=>(const LogicID& a, const LogicID& b) { return a.text_ <=> b.text_; }

 private:
  std::string text_;
};

// A decoded logic identifier.
class LogicIdentifier {
 public:
  virtual ~LogicIdentifier() = default;
  virtual common::Address Address() const = 0;
  virtual bool AssetLogic() const = 0;
  virtual std::uint16_t Edition() const = 0;
  virtual bool EphemeralState() const = 0;
  virtual bool Interactive() const = 0;
  virtual common::LogicID LogicID() const = 0;
  virtual bool PersistentState() const = 0;
  virtual int Version() const = 0;
};

class LogicIdentifierV0 final : public LogicIdentifier {
 public:
  explicit LogicIdentifierV0(const std::array<std::uint8_t, LogicIDV0Length>& b) : b_(b) {}

  common::Address Address() const override;
  bool AssetLogic() const override { return (b_[0] & 0x01) != 0; }
  std::uint16_t Edition() const override { return static_cast<std::uint16_t>(b_[1] << 8 | b_[2]); }
  bool EphemeralState() const override { return (b_[0] & 0x04) != 0; }
  bool Interactive() const override { return (b_[0] & 0x02) != 0; }
  common::LogicID LogicID() const override;
  bool PersistentState() const override { return (b_[0] & 0x08) != 0; }
  int Version() const override { return 0; }

 private:
  std::array<std::uint8_t, LogicIDV0Length> b_;
};

LogicID NewLogicIDv0(bool persistent, bool ephemeral, bool interactive, bool assetlogic, std::uint16_t edition,
                     const Address& addr);

}  // namespace common
