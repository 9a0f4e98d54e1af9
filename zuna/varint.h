#pragma once
// Unsigned LEB128 as ZUNA frames it: writers emit the minimal form, readers
// take at most ten bytes and accept non-minimal forms.
#include <cstddef>
#include <cstdint>

#include "support/error.h"

namespace zuna {

extern const support::Sentinel errVarintTerminated;  // "varint terminated prematurely"
extern const support::Sentinel errVarintOverflow;    // "varint overflows 64-bit integer"

inline constexpr std::size_t kMaxVarintLen = 10;

inline constexpr std::size_t varintLen(std::uint64_t v) {
  std::size_t n = 1;
  while (v >= 0x80) {
    v >>= 7;
    ++n;
  }
  return n;
}

// Writes the minimal varint of v at out (room for kMaxVarintLen bytes) and
// answers its length.
inline std::size_t putVarint(std::uint8_t* out, std::uint64_t v) {
  if (v < 0x80) {
    out[0] = static_cast<std::uint8_t>(v);
    return 1;
  }
  if (v < 0x4000) {
    out[0] = static_cast<std::uint8_t>(v | 0x80);
    out[1] = static_cast<std::uint8_t>(v >> 7);
    return 2;
  }
  std::size_t n = 0;
  while (v >= 0x80) {
    out[n++] = static_cast<std::uint8_t>(v | 0x80);
    v >>= 7;
  }
  out[n++] = static_cast<std::uint8_t>(v);
  return n;
}

// Appends the minimal varint of v to any byte container with push_back.
template <class Buffer>
void appendVarint(Buffer& buffer, std::uint64_t v) {
  std::uint8_t tmp[kMaxVarintLen];
  const std::size_t n = putVarint(tmp, v);
  for (std::size_t i = 0; i < n; ++i) buffer.push_back(tmp[i]);
}

struct VarintRead {
  std::uint64_t value = 0;
  std::size_t consumed = 0;  // 0 on failure
  const support::Sentinel* error = nullptr;
};

// Reads one varint from [p, end). Never reads an eleventh byte.
inline VarintRead consumeVarint(const std::uint8_t* p, const std::uint8_t* end) {
  if (p < end && *p < 0x80) return {*p, 1, nullptr};
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < kMaxVarintLen; ++i) {
    if (p + i >= end) return {0, 0, &errVarintTerminated};
    const std::uint8_t b = p[i];
    if (i == kMaxVarintLen - 1 && b > 1) return {0, 0, &errVarintOverflow};
    v |= static_cast<std::uint64_t>(b & 0x7f) << (7 * i);
    if (b < 0x80) return {v, i + 1, nullptr};
  }
  return {0, 0, &errVarintOverflow};  // unreachable: the tenth byte ends above
}

}  // namespace zuna
