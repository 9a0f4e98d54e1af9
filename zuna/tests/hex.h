/*
 * Converts between bytes and the hex text the tests compare; Hex writes capitals with single
 * spaces between bytes.
 */
#pragma once
// Test helper: bytes from spaced hex ("0E 2F 03") and back.
#include <cstdint>
#include <string>
#include <string_view>

#include "support/hostvalue.h"

namespace zuna::testing {

inline support::Bytes H(std::string_view hex) {
  support::Bytes out;
  // Holds the first digit of a pair, or -1 between pairs. Other characters are skipped, so "0E2F"
  // and "0e 2f" read alike.
  int hi = -1;
  for (char c : hex) {
    int v;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    else continue;
    if (hi < 0) {
      hi = v;
    } else {
      out.push_back(static_cast<std::uint8_t>(hi << 4 | v));
      hi = -1;
    }
  }
  return out;
}

inline std::string Hex(const support::Bytes& b) {
  static const char* d = "0123456789ABCDEF";
  std::string s;
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (i) s += ' ';
    s += d[b[i] >> 4];
    s += d[b[i] & 15];
  }
  return s;
}

}  // namespace zuna::testing
