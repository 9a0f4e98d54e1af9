#pragma once
// U256 and I256: 256-bit integers, unsigned and two's-complement signed, held
// in fixed width (four 64-bit words, uint256.h). Values are immutable heap values; every
// operation makes a new one. Unsigned arithmetic raises on carry, borrow or
// a product past 256 bits. Signed Add, Sub and Mul work on signs and
// magnitudes and refuse every result whose magnitude reaches 2^255-1
// (MaxI256), although the type could hold 2^255-1 and -2^255: the VM's
// results stay within -(2^255-2) .. 2^255-2.
#include <cstdint>

#include "support/error.h"
#include "volm/values/register.h"
#include "volm/values/uint256.h"

namespace zuna {
class Dezunarizer;
class Zunarizer;
}  // namespace zuna

namespace volm::values {

// Zero, and the largest I256 number 2^255-1 (0x7f then 31 bytes 0xff): the
// bound of every signed range test.
inline constexpr Uint256 Zero256{0};
inline constexpr Uint256 MaxI256{0x7fffffffffffffff, ~0ull, ~0ull, ~0ull};

class I256;

// While one lives, a U256 or I256 decodes from ZUNA only when its number
// lies in the type's range (0 .. 2^256-1, -2^255 .. 2^255-1) instead of
// being wrapped into it, on this thread. Call arguments are checked so: -1
// given for a u256 is a mistake, never 2^256-1.
class ExactIntegers {
 public:
  ExactIntegers();
  ExactIntegers(const ExactIntegers&) = delete;
  ExactIntegers& operator=(const ExactIntegers&) = delete;
  ~ExactIntegers();

 private:
  bool previous_;
};

class U256 final : public HeapValue, public Pooled<U256> {
 public:
  static constexpr HeapKind kKind = HeapKind::U256;

  explicit U256(Uint256 v = 0) : HeapValue(kKind), v_(v) {}
  const Uint256& Value() const { return v_; }

  Expected<Ref<U256>> Add(const U256& y) const;
  Expected<Ref<U256>> Sub(const U256& y) const;
  Expected<Ref<U256>> Mul(const U256& y) const;
  Expected<Ref<U256>> Div(const U256& y) const;
  Expected<Ref<U256>> Mod(const U256& y) const;
  Expected<Ref<U256>> Incr() const;
  Expected<Ref<U256>> Decr() const;
  Ref<U256> Bxor(const U256& y) const;
  Ref<U256> Band(const U256& y) const;
  Ref<U256> Bor(const U256& y) const;
  Ref<U256> Bnot() const;
  Bool Gt(const U256& y) const { return Bool(v_ > y.v_); }
  Bool Lt(const U256& y) const { return Bool(v_ < y.v_); }
  Bool Eq(const U256& y) const { return Bool(v_ == y.v_); }
  // The same number as an I256; from 2^255-1 up raises "conversion overflow".
  Expected<Ref<values::I256>> I256() const;

  Register Copy() const override;
  support::Bytes Data() const override;
  support::HostValue Norm() const override;
  const datatypes::DatatypePtr& Type() const override;
  const MethodTable* Methods() const override;

  // ZUNA hooks: one posint element. Dezunarize fills a fresh value.
  support::Status Zunarize(zuna::Zunarizer& z) const;
  support::Status Dezunarize(zuna::Dezunarizer& d);

 private:
  Uint256 v_;
};

class I256 final : public HeapValue, public Pooled<I256> {
 public:
  static constexpr HeapKind kKind = HeapKind::I256;

  // `bits` is the two's-complement pattern.
  explicit I256(Uint256 bits = 0) : HeapValue(kKind), v_(bits) {}
  const Uint256& Value() const { return v_; }

  // 0, -1 or 1.
  int Sign() const;
  // |x| as an unsigned number; -2^255 gives 2^255.
  Uint256 Magnitude() const;

  Expected<Ref<I256>> Add(const I256& y) const;
  Expected<Ref<I256>> Sub(const I256& y) const;
  Expected<Ref<I256>> Mul(const I256& y) const;
  Expected<Ref<I256>> Div(const I256& y) const;
  Expected<Ref<I256>> Mod(const I256& y) const;
  Expected<Ref<I256>> Incr() const;
  Expected<Ref<I256>> Decr() const;
  Ref<I256> Bxor(const I256& y) const;
  Ref<I256> Band(const I256& y) const;
  Ref<I256> Bor(const I256& y) const;
  Ref<I256> Bnot() const;
  Bool Gt(const I256& y) const;
  Bool Lt(const I256& y) const;
  Bool Eq(const I256& y) const { return Bool(v_ == y.v_); }
  // The same number as a U256; a negative number raises "conversion overflow".
  Expected<Ref<values::U256>> U256() const;

  Register Copy() const override;
  support::Bytes Data() const override;
  support::HostValue Norm() const override;
  const datatypes::DatatypePtr& Type() const override;
  const MethodTable* Methods() const override;

  // ZUNA hooks: posint of the value, negint of the magnitude.
  support::Status Zunarize(zuna::Zunarizer& z) const;
  support::Status Dezunarize(zuna::Dezunarizer& d);

 private:
  Uint256 v_;
};

inline Ref<U256> NewU256(Uint256 v) { return MakeRef<U256>(v); }
inline Ref<I256> NewI256(Uint256 bits) { return MakeRef<I256>(bits); }

// The method tables, each built once (int256_methods.cpp).
const MethodTable& U256Methods();
const MethodTable& I256Methods();

}  // namespace volm::values
