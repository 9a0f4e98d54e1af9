#pragma once
// Envelope and DER builders shared by the signature tests.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "support/hostvalue.h"

namespace common::crypto::sigtest {

// The parts one after another. (Built by appending to a reserved vector:
// g++ 12 reports false array-bounds hits for insert into a small vector.)
inline support::Bytes Concat(std::initializer_list<support::Bytes> parts) {
  std::size_t n = 0;
  for (const auto& p : parts) n += p.size();
  support::Bytes out;
  out.reserve(n);
  for (const auto& p : parts) {
    for (auto b : p) out.push_back(b);
  }
  return out;
}

inline support::Bytes Envelope(std::uint8_t kind, const support::Bytes& digest, const support::Bytes& extra = {}) {
  return Concat({{kind, static_cast<std::uint8_t>(digest.size())}, digest, extra});
}

inline support::Bytes Der(const support::Bytes& r, const support::Bytes& s) {
  return Concat({{0x30, static_cast<std::uint8_t>(4 + r.size() + s.size()), 0x02, static_cast<std::uint8_t>(r.size())},
                 r,
                 {0x02, static_cast<std::uint8_t>(s.size())},
                 s});
}

inline support::Bytes Text(std::string_view s) { return {s.begin(), s.end()}; }

inline support::Bytes FromHexDigits(std::string_view digits) {
  support::Bytes out;
  for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
    out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(digits.substr(i, 2)), nullptr, 16)));
  }
  return out;
}

}  // namespace common::crypto::sigtest
