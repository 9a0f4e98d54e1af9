#pragma once
// Helpers of the collection, class and decoding tests: datatypes by name,
// ZUNA bytes as spaced hex, and the class and text of a raised exception.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "support/format.h"
#include "volm/datatypes/datatype.h"
#include "volm/datatypes/named.h"
#include "volm/values/register.h"
#include "volm/values/string.h"

namespace volm::values::testing {

inline const datatypes::DatatypePtr& P(datatypes::PrimitiveCode code) { return datatypes::PrimitiveType(code); }
inline const datatypes::DatatypePtr& U64T() { return P(datatypes::PrimitiveCode::U64); }
inline const datatypes::DatatypePtr& StringT() { return P(datatypes::PrimitiveCode::String); }

// "0E 3F 00" -> bytes; spaces are ignored.
inline support::Bytes Bytes(std::string_view spaced) {
  std::string hex;
  for (char c : spaced) {
    if (c != ' ') hex += c;
  }
  return support::HexDecode(hex).value();
}

// Bytes as upper-case hex pairs separated by blanks.
inline std::string Spaced(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (std::uint8_t b : bytes) {
    if (!out.empty()) out += ' ';
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

inline Register Str(const char* text) { return Register(NewString(text)); }
inline Register U(std::uint64_t v) { return Register(U64(v)); }

// "builtin.TypeError: text", the form failures are compared in.
inline std::string Raised(const Exception& e) { return e.Class() + ": " + e.Error(); }
template <class T>
std::string Raised(const Expected<T>& r) {
  return r ? std::string("no exception") : Raised(r.error());
}

inline datatypes::DatatypePtr ClassOf(std::string name, std::vector<datatypes::TypeField> fields) {
  return datatypes::NewClass(std::move(name), datatypes::NewFields(std::move(fields)).value());
}

}  // namespace volm::values::testing
