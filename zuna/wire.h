#pragma once
// ZUNA wire types and the error kinds shared by the encoder and the decoder.
//
// +--------------------------------------------------------------------------+
// | ZUNA bytes                                                               |
// |                                                                          |
// | Varint: unsigned LEB128, seven bits a byte, low group first, high bit    |
// |   set while more follow. Writers use the shortest form (143 = 8F 01);    |
// |   readers take at most ten bytes and accept longer forms (80 00 = 0).    |
// |                                                                          |
// | Tag: varint of (offset << 4) | wire. The low four bits are the wire      |
// |   type, the rest the offset of the element's data in its parent's body.  |
// |     0 null  1 false  2 true  3 posint  4 negint  5 raw  6 word  7 float  |
// |     8-12 reserved  13 document  14 pack  15 load (opens a load only)     |
// |                                                                          |
// | Element: a wire type and data bytes. The data's length is not written:   |
// |   an element ends where the next one starts. Standalone, an element is   |
// |   its wire type byte (offset 0) and then its data to the end; null alone |
// |   is 00.                                                                 |
// |                                                                          |
// | Data: posint, negint: big-endian magnitude without leading zero bytes    |
// |   (none for 0); float: IEEE-754, 4 or 8 bytes, big-endian; word: the     |
// |   bytes as they are; raw: a standalone encoding, kept opaque; null,      |
// |   false, true: none.                                                     |
// |                                                                          |
// | Load: the data of a pack (14) or document (13) element:                  |
// |     load tag   varint of (H << 4) | 15, H = length of the head           |
// |     head       H bytes: the tags of the elements held, in order          |
// |     body       their data, one after the other, to the end of the load   |
// |   Element k runs from its tag's offset to element k+1's offset; the last |
// |   runs to the end of the body. The empty pack is 0E 0F.                  |
// |   A pack holds list items, map keys and values in turn, or record        |
// |   fields; a document holds, per entry in ascending key order, a word     |
// |   (the key) and a raw element (the value's standalone bytes).            |
// |                                                                          |
// | Example: the pack [300, "hi", {"a": 5}]                                  |
// |     0E                     pack                                          |
// |     3F                     load tag: head of 3 bytes                     |
// |     03 26 4D               tags: posint @0, word @2, document @4         |
// |     01 2C                  body @0: 300                                  |
// |     68 69                  body @2: "hi"                                 |
// |     2F 06 15 61 03 05      body @4: the document's load: head 06 15      |
// |                            (word @0, raw @1), key 61 "a", value 03 05    |
// +--------------------------------------------------------------------------+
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
