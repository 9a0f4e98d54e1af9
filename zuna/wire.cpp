/*
 * Holds the error sentinels and turns wire types and messages into readable error text. The three
 * kind constructors share kindError, which joins the sentinel's text and the caller's message and
 * keeps the sentinel in the resulting error. IncompatibleWireType and UnsupportedTypeError return
 * plain strings, so a caller must wrap them to get an error.
 */
#include "zuna/wire.h"

#include "zuna/varint.h"

namespace zuna {

const support::Sentinel KindMalformedTag{"malformed tag"};
const support::Sentinel KindIncompatibleWire{"incompatible wire"};
const support::Sentinel KindIncompatibleValue{"incompatible value error"};

const support::Sentinel ErrNullPack{"null pack element"};
const support::Sentinel ErrInsufficientWire{"insufficient data in wire for decode"};
const support::Sentinel ErrMaxDepth{"maximum nesting depth exceeded"};
const support::Sentinel ErrLoadOffsets{"load offsets decrease or pass the end of the body"};

const support::Sentinel errVarintTerminated{"varint terminated prematurely"};
const support::Sentinel errVarintOverflow{"varint overflows 64-bit integer"};

std::string_view WireType::String() const {
  // Indexed by the wire value, so the five "reserved" entries must stay to keep "document" at 13.
  static constexpr std::string_view kNames[16] = {
      "null",     "false",    "true",     "posint",   "negint",   "raw",
      "word",     "float",    "reserved", "reserved", "reserved", "reserved",
      "reserved", "document", "pack",     "load"};
  // A WireType can hold any byte, so the bound check keeps 16 and up from reading past the table.
  return v_ < 16 ? kNames[v_] : "unknown";
}

namespace {
support::Error kindError(const support::Sentinel& kind, std::string_view message) {
  std::string text;
  // The 2 is for ": "; "malformed tag" with "bad" reserves 13 + 2 + 3 = 18 bytes.
  text.reserve(kind.text.size() + 2 + message.size());
  text.append(kind.text).append(": ").append(message);
  return support::Error(kind, std::move(text));
}
}  // namespace

support::Error MalformedTagError(std::string_view m) { return kindError(KindMalformedTag, m); }
support::Error IncompatibleWireError(std::string_view m) { return kindError(KindIncompatibleWire, m); }
support::Error IncompatibleValueError(std::string_view m) { return kindError(KindIncompatibleValue, m); }

std::string IncompatibleWireType(WireType actual, std::initializer_list<WireType> expected) {
  std::string s = "unexpected wiretype '";
  s.append(actual.String()).append("'. expected one of: {");
  bool first = true;
  for (WireType w : expected) {
    // The separator goes before each name but the first, so an empty list ends as "{}".
    if (!first) s.append(", ");
    first = false;
    s.append(w.String());
  }
  s.append("}");
  return s;
}

std::string UnsupportedTypeError(std::string_view type, std::string_view kind) {
  std::string s = "unsupported type: ";
  s.append(type).append(" [").append(kind).append("]");
  return s;
}

}  // namespace zuna
