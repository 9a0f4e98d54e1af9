#include "volm/values/uint256.h"

#include <iterator>
#include <vector>

#include <boost/multiprecision/cpp_int.hpp>

namespace volm::values {
namespace {

using u128 = unsigned __int128;
// Significant words of a 4-word number.
int Words(const std::uint64_t* x) {
  int n = 4;
  while (n > 0 && x[n - 1] == 0) --n;
  return n;
}

// Knuth's algorithm D on 64-bit digits: q = u / v, r = u % v, for a divisor
// of at least two significant words and u >= v.
void KnuthDivide(const std::uint64_t* u, const std::uint64_t* v, std::uint64_t* q, std::uint64_t* r) {
  const int n = Words(v);
  const int m = Words(u) - n;
  const int s = __builtin_clzll(v[n - 1]);

  // Normalise so that the divisor's top digit has its high bit set.
  std::uint64_t vn[4] = {0, 0, 0, 0};
  std::uint64_t un[5] = {0, 0, 0, 0, 0};
  for (int i = n - 1; i > 0; --i) vn[i] = (v[i] << s) | (s ? v[i - 1] >> (64 - s) : 0);
  vn[0] = v[0] << s;
  un[m + n] = s ? u[m + n - 1] >> (64 - s) : 0;
  for (int i = m + n - 1; i > 0; --i) un[i] = (u[i] << s) | (s ? u[i - 1] >> (64 - s) : 0);
  un[0] = u[0] << s;

  for (int j = m; j >= 0; --j) {
    const u128 num = (static_cast<u128>(un[j + n]) << 64) | un[j + n - 1];
    u128 qhat = num / vn[n - 1];
    u128 rhat = num % vn[n - 1];
    while (qhat >> 64 != 0 || qhat * vn[n - 2] > ((rhat << 64) | un[j + n - 2])) {
      --qhat;
      rhat += vn[n - 1];
      if (rhat >> 64 != 0) break;
    }
    // Multiply and subtract.
    __int128 k = 0;
    __int128 t = 0;
    for (int i = 0; i < n; ++i) {
      const u128 p = qhat * vn[i];
      t = static_cast<__int128>(un[i + j]) - k - static_cast<__int128>(static_cast<std::uint64_t>(p));
      un[i + j] = static_cast<std::uint64_t>(t);
      k = static_cast<__int128>(p >> 64) - (t >> 64);
    }
    t = static_cast<__int128>(un[j + n]) - k;
    un[j + n] = static_cast<std::uint64_t>(t);
    q[j] = static_cast<std::uint64_t>(qhat);
    if (t < 0) {
      // Subtracted too much: add the divisor back once.
      --q[j];
      u128 c = 0;
      for (int i = 0; i < n; ++i) {
        c = static_cast<u128>(un[i + j]) + vn[i] + static_cast<std::uint64_t>(c >> 64);
        un[i + j] = static_cast<std::uint64_t>(c);
      }
      un[j + n] += static_cast<std::uint64_t>(c >> 64);
    }
  }
  // Unnormalise the remainder.
  for (int i = 0; i < n; ++i) r[i] = (un[i] >> s) | (s ? un[i + 1] << (64 - s) : 0);
}

}  // namespace

Uint256 Uint256::FromBig(const support::BigInt& v) {
  static const support::BigInt kMod = support::BigInt(1) << 256;
  support::BigInt n = v % kMod;
  if (n < 0) n += kMod;
  // Words of the magnitude, most significant first.
  std::vector<std::uint64_t> words;
  boost::multiprecision::export_bits(n, std::back_inserter(words), 64);
  std::uint64_t w[4] = {0, 0, 0, 0};
  for (std::size_t k = 0; k < words.size() && k < 4; ++k) w[k] = words[words.size() - 1 - k];
  return Uint256(w[3], w[2], w[1], w[0]);
}

support::BigInt Uint256::ToBig() const {
  const std::uint64_t words[4] = {w_[3], w_[2], w_[1], w_[0]};
  support::BigInt out;
  boost::multiprecision::import_bits(out, std::begin(words), std::end(words), 64);
  return out;
}

bool MulOverflow(const Uint256& a, const Uint256& b, Uint256& r) {
  std::uint64_t out[4] = {0, 0, 0, 0};
  bool over = false;
  const int nb = Words(b.w_.data());
  for (int i = 0; i < 4; ++i) {
    if (a.w_[i] == 0) continue;
    std::uint64_t carry = 0;
    for (int j = 0; j < nb && i + j < 4; ++j) {
      const u128 t = static_cast<u128>(a.w_[i]) * b.w_[j] + out[i + j] + carry;
      out[i + j] = static_cast<std::uint64_t>(t);
      carry = static_cast<std::uint64_t>(t >> 64);
    }
    // The row's carry goes to the word after it (still untouched: earlier
    // rows end lower); past word 3 it, or any non-zero word of b whose
    // product with a.w_[i] starts there, is overflow.
    if (i + nb < 4) {
      out[i + nb] = carry;
    } else if (carry != 0) {
      over = true;
    }
    for (int j = 4 - i; j < 4; ++j) over |= b.w_[j] != 0;
  }
  r = Uint256(out[3], out[2], out[1], out[0]);
  return over;
}

void DivMod(const Uint256& a, const Uint256& b, Uint256& q, Uint256& m) {
  if (b.FitsU64()) {
    // Word by word, most significant first: the usual case of a small divisor.
    const std::uint64_t d = b.w_[0];
    std::uint64_t out[4] = {0, 0, 0, 0};
    u128 rem = 0;
    for (int k = Words(a.w_.data()) - 1; k >= 0; --k) {
      const u128 cur = (rem << 64) | a.w_[k];
      out[k] = static_cast<std::uint64_t>(cur / d);
      rem = cur % d;
    }
    q = Uint256(out[3], out[2], out[1], out[0]);
    m = Uint256(static_cast<std::uint64_t>(rem));
    return;
  }
  if (a < b) {
    q = Uint256();
    m = a;
    return;
  }
  std::uint64_t qw[4] = {0, 0, 0, 0};
  std::uint64_t rw[4] = {0, 0, 0, 0};
  KnuthDivide(a.w_.data(), b.w_.data(), qw, rw);
  q = Uint256(qw[3], qw[2], qw[1], qw[0]);
  m = Uint256(rw[3], rw[2], rw[1], rw[0]);
}

}  // namespace volm::values
