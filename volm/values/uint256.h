#pragma once
// A fixed-width 256-bit unsigned number as four 64-bit words, least
// significant first. Arithmetic wraps modulo 2^256; the checked operations
// report the carry, the borrow or a product past 256 bits, which is how the
// VM's values detect overflow. Written out rather than taken from
// Boost.Multiprecision because the generic cpp_int add costs several times a
// four-word add with carries, and every 256-bit instruction pays it.
#include <array>
#include <compare>
#include <cstdint>

#include "support/hostvalue.h"

namespace volm::values {

class Uint256 {
 public:
  constexpr Uint256() = default;
  constexpr Uint256(std::uint64_t v) : w_{v, 0, 0, 0} {}  // NOLINT: numbers convert implicitly
  constexpr Uint256(std::uint64_t w3, std::uint64_t w2, std::uint64_t w1, std::uint64_t w0) : w_{w0, w1, w2, w3} {}

  // The number modulo 2^256 (a negative number in two's complement).
  static Uint256 FromBig(const support::BigInt& v);
  support::BigInt ToBig() const;

  // Word k, k = 0 the least significant.
  constexpr std::uint64_t Word(int k) const { return w_[k]; }
  constexpr bool IsZero() const { return (w_[0] | w_[1] | w_[2] | w_[3]) == 0; }
  constexpr bool Bit(int n) const { return (w_[n >> 6] >> (n & 63)) & 1; }
  // Index of the highest set bit; -1 for zero.
  constexpr int Msb() const {
    for (int k = 3; k >= 0; --k) {
      if (w_[k] != 0) return k * 64 + 63 - __builtin_clzll(w_[k]);
    }
    return -1;
  }
  constexpr bool FitsU64() const { return (w_[1] | w_[2] | w_[3]) == 0; }

  friend constexpr bool operator==(const Uint256&, const Uint256&) = default;
  friend constexpr std::strong_ordering operator<=>(const Uint256& a, const Uint256& b) {
    for (int k = 3; k >= 0; --k) {
      if (a.w_[k] != b.w_[k]) return a.w_[k] <=> b.w_[k];
    }
    return std::strong_ordering::equal;
  }

  // r = a + b; true on a carry out of 256 bits.
  friend constexpr bool AddOverflow(const Uint256& a, const Uint256& b, Uint256& r) {
    unsigned __int128 t = 0;
    for (int k = 0; k < 4; ++k) {
      t = static_cast<unsigned __int128>(a.w_[k]) + b.w_[k] + static_cast<std::uint64_t>(t >> 64);
      r.w_[k] = static_cast<std::uint64_t>(t);
    }
    return (t >> 64) != 0;
  }
  // r = a - b; true on a borrow (b > a).
  friend constexpr bool SubOverflow(const Uint256& a, const Uint256& b, Uint256& r) {
    std::uint64_t borrow = 0;
    for (int k = 0; k < 4; ++k) {
      const std::uint64_t x = a.w_[k], y = b.w_[k];
      const std::uint64_t d = x - y - borrow;
      borrow = (x < y) || (x == y && borrow) ? 1 : 0;
      r.w_[k] = d;
    }
    return borrow != 0;
  }
  // r = a * b mod 2^256; true when the true product needs more than 256 bits.
  friend bool MulOverflow(const Uint256& a, const Uint256& b, Uint256& r);
  // q = a / b, m = a % b; b must not be zero.
  friend void DivMod(const Uint256& a, const Uint256& b, Uint256& q, Uint256& m);

  friend constexpr Uint256 operator+(const Uint256& a, const Uint256& b) {
    Uint256 r;
    AddOverflow(a, b, r);
    return r;
  }
  friend constexpr Uint256 operator-(const Uint256& a, const Uint256& b) {
    Uint256 r;
    SubOverflow(a, b, r);
    return r;
  }
  friend constexpr Uint256 operator~(const Uint256& a) { return Uint256(~a.w_[3], ~a.w_[2], ~a.w_[1], ~a.w_[0]); }
  friend constexpr Uint256 operator^(const Uint256& a, const Uint256& b) {
    return Uint256(a.w_[3] ^ b.w_[3], a.w_[2] ^ b.w_[2], a.w_[1] ^ b.w_[1], a.w_[0] ^ b.w_[0]);
  }
  friend constexpr Uint256 operator&(const Uint256& a, const Uint256& b) {
    return Uint256(a.w_[3] & b.w_[3], a.w_[2] & b.w_[2], a.w_[1] & b.w_[1], a.w_[0] & b.w_[0]);
  }
  friend constexpr Uint256 operator|(const Uint256& a, const Uint256& b) {
    return Uint256(a.w_[3] | b.w_[3], a.w_[2] | b.w_[2], a.w_[1] | b.w_[1], a.w_[0] | b.w_[0]);
  }
  // Two's-complement negation.
  constexpr Uint256 Negate() const { return ~*this + Uint256(1); }

 private:
  std::array<std::uint64_t, 4> w_{};
};

}  // namespace volm::values
