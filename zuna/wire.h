#pragma once
// ZUNA wire types and the error kinds shared by the encoder and the decoder.
//
// Every element carries its wire type in the low four bits of its tag; the
// rest of the tag is the offset of its data in the body of the compound that
// holds it.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "support/error.h"

namespace zuna {

class WireType {
 public:
  constexpr WireType() = default;
  constexpr explicit WireType(std::uint8_t v) : v_(v) {}

  constexpr std::uint8_t Value() const { return v_; }
  // "null", "posint", ...; "reserved" for 8 to 12 and "unknown" above 15.
  std::string_view String() const;

  // True for null, the reserved values 8 to 12 and everything above 15.
  constexpr bool IsNull() const { return v_ == 0 || (v_ >= 8 && v_ <= 12) || v_ > 15; }
  constexpr bool IsValid() const { return v_ <= 7 || (v_ >= 13 && v_ <= 15); }
  constexpr bool IsCompound() const { return v_ == 13 || v_ == 14; }

  friend constexpr bool operator==(WireType, WireType) = default;

 private:
  std::uint8_t v_ = 0;
};

inline constexpr WireType WireNull{0};
inline constexpr WireType WireFalse{1};
inline constexpr WireType WireTrue{2};
inline constexpr WireType WirePosInt{3};
inline constexpr WireType WireNegInt{4};
inline constexpr WireType WireRaw{5};
inline constexpr WireType WireWord{6};
inline constexpr WireType WireFloat{7};
inline constexpr WireType WireDoc{13};
inline constexpr WireType WirePack{14};
inline constexpr WireType WireLoad{15};

// Nesting deeper than this is refused by the decoder, so hostile input cannot
// exhaust the stack.
inline constexpr int kMaxDepth = 1024;

// Error kinds. Each error of a kind prints as "<prefix>: <message>" and
// answers Is(Kind...) so callers can tell the kinds apart.
extern const support::Sentinel KindMalformedTag;       // "malformed tag"
extern const support::Sentinel KindIncompatibleWire;   // "incompatible wire"
extern const support::Sentinel KindIncompatibleValue;  // "incompatible value error"

support::Error MalformedTagError(std::string_view message);
support::Error IncompatibleWireError(std::string_view message);
support::Error IncompatibleValueError(std::string_view message);

// Fixed errors, compared by identity.
extern const support::Sentinel ErrNullPack;          // "null pack element"
extern const support::Sentinel ErrInsufficientWire;  // "insufficient data in wire for decode"
extern const support::Sentinel ErrMaxDepth;          // nesting deeper than kMaxDepth
extern const support::Sentinel ErrLoadOffsets;       // offsets that decrease or pass the body

// "unexpected wiretype 'word'. expected one of: {null, posint}".
std::string IncompatibleWireType(WireType actual, std::initializer_list<WireType> expected);
// "unsupported type: <type> [<kind>]".
std::string UnsupportedTypeError(std::string_view type, std::string_view kind);

}  // namespace zuna
