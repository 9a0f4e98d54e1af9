/*
 * Converts between "0x" hex text and numbers or byte strings. Number text goes through
 * numberDigits, which settles prefix, leading zeros, length and digits, so the loops after it only
 * fold four bits a digit. The UnmarshalText methods write their field after the last check, which
 * is what keeps the old value on failure. The UnmarshalJSON methods let readJSON take off the
 * quotes and call back into UnmarshalText, and readJSON rewrites decode errors as JSON type
 * errors.
 */
#include "common/hexutil/hexutil.h"

#include <functional>
#include <limits>

#include <fmt/format.h>

#include "support/format.h"

namespace common::hexutil {
namespace {

// The -1 must be ruled out before the result is shifted into a value; numberDigits does that for
// numbers, Bytes::UnmarshalText for each pair.
int digitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool hasPrefix(std::string_view s) { return s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X'); }

// The digits of a number text after the prefix, leading-zero and size checks;
// empty input is the caller's case (it reads as zero).
support::Result<std::string_view> numberDigits(std::string_view input, std::size_t max_digits,
                                               const support::Sentinel& too_long) {
  if (!hasPrefix(input)) return support::Fail(ErrMissingPrefix);
  std::string_view digits = input.substr(2);
  if (digits.empty()) return support::Fail(ErrEmptyNumber);
  // A lone "0" passes, so "0x0" reads as zero while "0x00" and "0x0f" fail.
  if (digits.size() > 1 && digits[0] == '0') return support::Fail(ErrLeadingZero);
  // Before any digit is looked at, so an overlong text is a range error.
  if (digits.size() > max_digits) return support::Fail(too_long);
  for (char c : digits) {
    if (digitValue(c) < 0) return support::Fail(ErrSyntax);
  }
  // The view points into input, so the caller's text must outlive it.
  return digits;
}

support::Result<std::uint64_t> readUint64(std::string_view input) {
  // Settled before numberDigits, which would report a missing prefix for empty text.
  if (input.empty()) return 0;
  auto digits = numberDigits(input, 16, ErrUint64Range);
  if (!digits) return std::unexpected(digits.error());
  std::uint64_t v = 0;
  // Sixteen digits of four bits fill 64 bits exactly, so the shift drops nothing. "0x2a" gives 2,
  // then 2 << 4 | 10 = 42.
  for (char c : *digits) v = v << 4 | static_cast<std::uint64_t>(digitValue(c));
  return v;
}

// Reads a number of at most `max`; every overflow is ErrUintRange.
support::Result<std::uint64_t> readUintUpTo(std::string_view input, std::uint64_t max) {
  auto v = readUint64(input);
  if (!v) {
    // Text of 17 digits or more fails here and a shorter value above max fails below; both must
    // end as the same sentinel. For Uint8 those are "0x" with 17 digits and "0x100".
    if (v.error().Is(ErrUint64Range)) return support::Fail(ErrUintRange);
    return v;
  }
  if (*v > max) return support::Fail(ErrUintRange);
  return v;
}

// The JSON readers take a JSON string at face value: the bytes between the
// quotes, escapes unresolved, go to the text reader.
support::Status readJSON(std::string_view input, std::string_view type,
                         const std::function<support::Status(std::string_view)>& read_text) {
  const auto type_error = [&](std::string_view what) {
    return support::Failf("json: cannot unmarshal {} into value of type hexutil.{}", what, type);
  };
  // The size test comes first: a lone quote is both front and back, and size() - 2 would wrap
  // around for it.
  if (input.size() < 2 || input.front() != '"' || input.back() != '"') return type_error("non-string");
  auto st = read_text(input.substr(1, input.size() - 2));
  // Other errors pass through unchanged; a decode error lives on as the text inside the type
  // error.
  if (!st && IsDecodeError(st.error())) return type_error(st.error().Message());
  return st;
}

}  // namespace

bool IsDecodeError(const support::Error& e) {
  // A new reader error has to join this list, or readJSON returns it without the type message. The
  // two 64-bit range errors read alike but are separate values, so both are listed.
  for (const support::Sentinel* s : {&ErrSyntax, &ErrMissingPrefix, &ErrOddLength, &ErrEmptyNumber,
                                     &ErrLeadingZero, &ErrUint64Range, &ErrBig256Range, &ErrUintRange}) {
    if (e.Is(*s)) return true;
  }
  return false;
}

std::string EncodeBig(const support::BigInt& v) {
  // The loop below yields no digits for zero, which would leave a bare "0x".
  if (v.is_zero()) return "0x0";
  // The digits are taken from the magnitude; the sign is put back in front of the prefix at the
  // end.
  support::BigInt mag = v.sign() < 0 ? support::BigInt(-v) : v;
  std::string digits;
  while (!mag.is_zero()) {
    // The lowest digit comes out first, hence the reversed copy below: 26 pushes 'a', then '1',
    // and is written "0x1a".
    digits.push_back("0123456789abcdef"[static_cast<unsigned>(mag & 0xf)]);
    mag >>= 4;
  }
  return (v.sign() < 0 ? "-0x" : "0x") + std::string(digits.rbegin(), digits.rend());
}

support::Status Big::UnmarshalText(std::string_view input) {
  if (input.empty()) {
    v_ = 0;
    return {};
  }
  // 64 digits of four bits are the 256-bit limit.
  auto digits = numberDigits(input, 64, ErrBig256Range);
  if (!digits) return std::unexpected(digits.error());
  support::BigInt v = 0;
  for (char c : *digits) v = v << 4 | digitValue(c);
  v_ = std::move(v);
  return {};
}

support::Status Big::UnmarshalJSON(std::string_view input) {
  return readJSON(input, "Big", [this](std::string_view s) { return UnmarshalText(s); });
}

std::string Bytes::String() const { return support::HexPrefixed(b_); }

support::Status Bytes::UnmarshalText(std::string_view input) {
  if (input.empty()) {
    b_.clear();
    return {};
  }
  if (!hasPrefix(input)) return support::Fail(ErrMissingPrefix);
  // Leading zeros count as data here, and "0x" alone is zero pairs, so it reads as no bytes.
  std::string_view digits = input.substr(2);
  if (digits.size() % 2 != 0) return support::Fail(ErrOddLength);
  // Decoded aside, because a bad digit may turn up after good pairs and b_ must then still hold
  // its old bytes.
  support::Bytes out(digits.size() / 2);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const int hi = digitValue(digits[2 * i]), lo = digitValue(digits[2 * i + 1]);
    if (hi < 0 || lo < 0) return support::Fail(ErrSyntax);
    out[i] = static_cast<std::uint8_t>(hi << 4 | lo);
  }
  b_ = std::move(out);
  return {};
}

support::Status Bytes::UnmarshalJSON(std::string_view input) {
  return readJSON(input, "Bytes", [this](std::string_view s) { return UnmarshalText(s); });
}

std::string Uint64::String() const { return support::HexUint(v_); }

support::Status Uint64::UnmarshalText(std::string_view input) {
  auto v = readUint64(input);
  if (!v) return std::unexpected(v.error());
  v_ = *v;
  return {};
}

support::Status Uint64::UnmarshalJSON(std::string_view input) {
  return readJSON(input, "Uint64", [this](std::string_view s) { return UnmarshalText(s); });
}

std::string Uint::String() const { return support::HexUint(v_); }

support::Status Uint::UnmarshalText(std::string_view input) {
  auto v = readUintUpTo(input, std::numeric_limits<std::uint64_t>::max());
  if (!v) return std::unexpected(v.error());
  v_ = *v;
  return {};
}

support::Status Uint::UnmarshalJSON(std::string_view input) {
  return readJSON(input, "Uint", [this](std::string_view s) { return UnmarshalText(s); });
}

std::string Uint16::String() const { return support::HexUint(v_); }

support::Status Uint16::UnmarshalText(std::string_view input) {
  auto v = readUintUpTo(input, std::numeric_limits<std::uint16_t>::max());
  if (!v) return std::unexpected(v.error());
  // Cannot cut bits off: readUintUpTo has refused anything above 0xffff.
  v_ = static_cast<std::uint16_t>(*v);
  return {};
}

support::Status Uint16::UnmarshalJSON(std::string_view input) {
  return readJSON(input, "Uint16", [this](std::string_view s) { return UnmarshalText(s); });
}

std::string Uint8::String() const { return support::HexUint(v_); }

support::Status Uint8::UnmarshalText(std::string_view input) {
  auto v = readUintUpTo(input, std::numeric_limits<std::uint8_t>::max());
  if (!v) return std::unexpected(v.error());
  // The limit of 255 was checked above, so the value fits.
  v_ = static_cast<std::uint8_t>(*v);
  return {};
}

support::Status Uint8::UnmarshalJSON(std::string_view input) {
  return readJSON(input, "Uint8", [this](std::string_view s) { return UnmarshalText(s); });
}

}  // namespace common::hexutil
