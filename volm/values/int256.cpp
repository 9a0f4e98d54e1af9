/*
 * Implements checked arithmetic, conversion and ZUNA coding for the unsigned and signed 256-bit
 * integer values. Both hold a 256-bit pattern in v_, which I256 reads as two's complement.
 * Operations leave their operands alone and return a new value, or an error on overflow or
 * division by zero. Signed arithmetic mostly works on sign and magnitude, with Signed checking the
 * range and putting the sign back, while bitwise operations use the pattern directly. Both types
 * are decoded by Read256, which a thread-local switch, set for the lifetime of an ExactIntegers
 * object, makes stricter.
 */
#include "volm/values/int256.h"

#include "volm/values/method.h"
#include "zuna/decoder.h"
#include "zuna/encoder.h"

namespace volm::values {
namespace {

using datatypes::PrimitiveCode;
using datatypes::PrimitiveType;
using support::BigInt;

// Bit 255 is the sign bit in two's complement.
bool Negative(const Uint256& bits) { return bits.Bit(255); }

// Gives 2^256 - x, and 0 for 0. The pattern of 2^255 maps to itself.
Uint256 Neg(const Uint256& x) { return x.Negate(); }

// 2^255: the magnitude of the least I256, and its bit pattern.
constexpr Uint256 kMinI256{0x8000000000000000, 0, 0, 0};

// The signed result of magnitude r with the given sign, if it fits: r must be
// below MaxI256 and the unsigned step must not have carried.
Expected<Ref<I256>> Signed(const Uint256& r, bool negative, bool carried, const char* what) {
  // The bound is exclusive, for both signs: a magnitude equal to MaxI256 is refused too. A carry
  // has to be tested as well, since the wrapped r could look small.
  if (carried || r >= MaxI256) [[unlikely]] return std::unexpected(detail::Overflow(what));
  return NewI256(negative ? Neg(r) : r);
}

// Reads the pattern as unsigned; signed callers pass a magnitude and negate the result themselves.
BigInt ToBig(const Uint256& v) { return v.ToBig(); }

}  // namespace

// ---- U256 ------------------------------------------------------------------

Expected<Ref<U256>> U256::Add(const U256& y) const {
  Uint256 r;
  // On overflow r holds only the wrapped sum, so it is used only when no carry is reported.
  if (AddOverflow(v_, y.v_, r)) [[unlikely]] return std::unexpected(detail::Overflow("addition"));
  return NewU256(r);
}

Expected<Ref<U256>> U256::Sub(const U256& y) const {
  Uint256 r;
  // A borrow means y is larger: 3 - 5 is an error, not 2^256 - 2.
  if (SubOverflow(v_, y.v_, r)) [[unlikely]] return std::unexpected(detail::Overflow("subtraction"));
  return NewU256(r);
}

Expected<Ref<U256>> U256::Mul(const U256& y) const {
  Uint256 r;
  if (MulOverflow(v_, y.v_, r)) [[unlikely]] return std::unexpected(detail::Overflow("multiplication"));
  return NewU256(r);
}

Expected<Ref<U256>> U256::Div(const U256& y) const {
  // DivMod must not be reached with a zero divisor.
  if (y.v_ == Zero256) [[unlikely]] return std::unexpected(detail::DivideByZero("division"));
  Uint256 q, m;
  DivMod(v_, y.v_, q, m);
  return NewU256(q);
}

Expected<Ref<U256>> U256::Mod(const U256& y) const {
  if (y.v_ == Zero256) [[unlikely]] return std::unexpected(detail::DivideByZero("modulo division"));
  Uint256 q, m;
  DivMod(v_, y.v_, q, m);
  return NewU256(m);
}

Expected<Ref<U256>> U256::Incr() const {
  // ~Zero256 is 2^256 - 1, the one value whose increment would wrap to 0; the plain + below
  // reports nothing.
  if (v_ == ~Zero256) [[unlikely]] return std::unexpected(detail::Overflow("increment"));
  return NewU256(v_ + Uint256(1));
}

Expected<Ref<U256>> U256::Decr() const {
  if (v_.IsZero()) [[unlikely]] return std::unexpected(detail::Overflow("decrement"));
  return NewU256(v_ - Uint256(1));
}

// The bitwise operations cannot fail, as each 256-bit pattern is a valid u256.
Ref<U256> U256::Bxor(const U256& y) const { return NewU256(v_ ^ y.v_); }
Ref<U256> U256::Band(const U256& y) const { return NewU256(v_ & y.v_); }
Ref<U256> U256::Bor(const U256& y) const { return NewU256(v_ | y.v_); }
Ref<U256> U256::Bnot() const { return NewU256(~v_); }

Expected<Ref<I256>> U256::I256() const {
  // A larger pattern could have bit 255 set and would then read as negative.
  if (v_ >= MaxI256) [[unlikely]] return std::unexpected(detail::Overflow("conversion"));
  return NewI256(v_);
}

// Shares this object instead of cloning it; arithmetic cannot disturb the sharers because it
// builds new objects.
Register U256::Copy() const { return Register(Ref<U256>(this)); }

support::Bytes U256::Data() const {
  // The status can be ignored because Zunarize below returns success in each case.
  zuna::Zunarizer z;
  (void)Zunarize(z);
  return z.Bytes();
}

support::HostValue U256::Norm() const { return ToBig(v_); }
const datatypes::DatatypePtr& U256::Type() const { return PrimitiveType(PrimitiveCode::U256); }
const MethodTable* U256::Methods() const { return &U256Methods(); }

support::Status U256::Zunarize(zuna::Zunarizer& z) const {
  z.ZunarizeBigInt(ToBig(v_));
  return {};
}

namespace {

// Per thread, so strict decoding on one thread leaves the others as they were.
thread_local bool exactIntegers = false;

// Whether num lies in the range of the u256 (isSigned false) or the i256.
bool inRange(const BigInt& num, const BigInt& mag, bool isSigned) {
  // Only the sign matters here, since Read256 has already refused magnitudes of 2^256 and more.
  if (!isSigned) return num.sign() >= 0;
  // A magnitude below 2^255 fits with either sign.
  if (mag.is_zero() || boost::multiprecision::msb(mag) < 255) return true;
  // Only -2^255 reaches bit 255.
  return num.sign() < 0 && boost::multiprecision::lsb(mag) == 255;
}

// Reads one integer element into a 256-bit pattern: null is 0, posint m is
// m, negint m is 2^256 - m; magnitudes of 2^256 and more are refused, and
// under ExactIntegers every number outside the type's range.
support::Status Read256(zuna::Dezunarizer& d, Uint256& out, bool isSigned) {
  auto n = d.DezunarizeBigInt();
  if (!n) return std::unexpected(std::move(n.error()));
  if (!n->has_value()) {
    out = 0;
    return {};
  }
  const BigInt& num = **n;
  const BigInt mag = boost::multiprecision::abs(num);
  // Zero is tested first because msb is not defined for it.
  if (!mag.is_zero() && boost::multiprecision::msb(mag) >= 256) return support::Fail("overflow for 256-bit numeric");
  // Without the switch, a u256 reads -1 as 2^256 - 1 and an i256 reads 2^256 - 1 as -1. With it,
  // both are refused. A failure leaves out untouched.
  if (exactIntegers && !inRange(num, mag, isSigned)) return support::Fail("number out of range");
  out = Uint256::FromBig(num);
  return {};
}

}  // namespace

// The earlier setting is saved, so nested objects work: the inner one's end leaves the mode on for
// the outer one.
ExactIntegers::ExactIntegers() : previous_(exactIntegers) { exactIntegers = true; }
ExactIntegers::~ExactIntegers() { exactIntegers = previous_; }

// Overwrites v_ in place, so it belongs on a new object that is not shared yet, as in the decoder.
support::Status U256::Dezunarize(zuna::Dezunarizer& d) { return Read256(d, v_, false); }

// ---- I256 ------------------------------------------------------------------

int I256::Sign() const {
  if (v_.IsZero()) return 0;
  return Negative(v_) ? -1 : 1;
}

// For -2^255 this is 2^255, which fits because the result is unsigned.
Uint256 I256::Magnitude() const { return Negative(v_) ? Neg(v_) : v_; }

Expected<Ref<I256>> I256::Add(const I256& y) const {
  const int sx = Sign(), sy = y.Sign();
  const Uint256 ax = Magnitude(), ay = y.Magnitude();
  // With mixed signs the smaller magnitude is taken from the larger, so nothing borrows, and the
  // larger one gives the sign: -7 + 3 is 7 - 3 = 4, negated to -4. Equal magnitudes give 0.
  if (sx < 0 && sy >= 0) return ax > ay ? Signed(ax - ay, true, false, "addition") : Signed(ay - ax, false, false, "addition");
  if (sx >= 0 && sy < 0) return ax < ay ? Signed(ay - ax, true, false, "addition") : Signed(ax - ay, false, false, "addition");
  Uint256 r;
  const bool carried = AddOverflow(ax, ay, r);
  return Signed(r, sx < 0, carried, "addition");
}

Expected<Ref<I256>> I256::Sub(const I256& y) const {
  const int sx = Sign(), sy = y.Sign();
  const Uint256 ax = Magnitude(), ay = y.Magnitude();
  // With different signs the magnitudes add up and x gives the sign: -3 - 4 is -7 and 3 - (-4) is
  // 7.
  if ((sx < 0) != (sy < 0)) {
    Uint256 r;
    const bool carried = AddOverflow(ax, ay, r);
    return Signed(r, sx < 0, carried, "subtraction");
  }
  // Both negative: -7 - (-3) has 7 > 3, so 4 is negated to -4.
  if (sx < 0) {
    return ax > ay ? Signed(ax - ay, true, false, "subtraction") : Signed(ay - ax, false, false, "subtraction");
  }
  return ax < ay ? Signed(ay - ax, true, false, "subtraction") : Signed(ax - ay, false, false, "subtraction");
}

Expected<Ref<I256>> I256::Mul(const I256& y) const {
  const int sx = Sign(), sy = y.Sign();
  if (sx == 0 || sy == 0) return NewI256(0);
  Uint256 r;
  const bool over = MulOverflow(Magnitude(), y.Magnitude(), r);
  // Different signs make the product negative: -3 * 5 is 15, negated.
  return Signed(r, sx != sy, over, "multiplication");
}

Expected<Ref<I256>> I256::Div(const I256& y) const {
  const int sy = y.Sign();
  if (sy == 0) [[unlikely]] return std::unexpected(detail::DivideByZero("division"));
  const Uint256 ax = Magnitude();
  const Uint256 ay = y.Magnitude();
  // -2^255 / -1: the one quotient past the type's range.
  if (Negative(v_) && ax == kMinI256 && sy < 0 && ay == Uint256(1)) [[unlikely]] {
    return std::unexpected(detail::Overflow("division"));
  }
  Uint256 q, m;
  DivMod(ax, ay, q, m);
  // Rounds toward zero: -7 / 2 gives 3, then -3. The magnitude never exceeds ax, so no further
  // range check is needed.
  return NewI256((Sign() < 0) != (sy < 0) ? Neg(q) : q);
}

Expected<Ref<I256>> I256::Mod(const I256& y) const {
  if (y.Sign() == 0) [[unlikely]] return std::unexpected(detail::DivideByZero("modulo division"));
  Uint256 q, r;
  DivMod(Magnitude(), y.Magnitude(), q, r);
  // The remainder takes the sign of the dividend: -7 mod 3 is -1 and 7 mod -3 is 1.
  return NewI256(Negative(v_) ? Neg(r) : r);
}

Expected<Ref<I256>> I256::Incr() const {
  // The bound is on the operand's magnitude.
  const Uint256 ax = Magnitude();
  if (ax >= MaxI256) [[unlikely]] return std::unexpected(detail::Overflow("increment"));
  // A negative number loses one from its magnitude: -5 becomes -4, and -1 becomes 0.
  return NewI256(Negative(v_) ? Neg(ax - Uint256(1)) : v_ + Uint256(1));
}

Expected<Ref<I256>> I256::Decr() const {
  // A positive number only moves toward zero. Zero and negatives gain one in magnitude: 0 becomes
  // -1 and -5 becomes -6.
  if (Sign() > 0) return NewI256(v_ - Uint256(1));
  // The bound is on the result's magnitude.
  return Signed(Magnitude() + Uint256(1), true, false, "decrement");
}

Ref<I256> I256::Bxor(const I256& y) const { return NewI256(v_ ^ y.v_); }
Ref<I256> I256::Band(const I256& y) const { return NewI256(v_ & y.v_); }
Ref<I256> I256::Bor(const I256& y) const { return NewI256(v_ | y.v_); }
// Works on two's complement, so ~0 is -1 and ~5 is -6.
Ref<I256> I256::Bnot() const { return NewI256(~v_); }

namespace {
// Flipping the sign bit maps signed order onto unsigned order.
Uint256 Biased(const Uint256& v) { return v ^ kMinI256; }
}  // namespace

// As raw patterns -1 is above 1; with the top bit flipped, -1 starts with 0 and 1 starts with 1,
// so 1 compares greater.
Bool I256::Gt(const I256& y) const { return Bool(Biased(v_) > Biased(y.v_)); }
Bool I256::Lt(const I256& y) const { return Bool(Biased(v_) < Biased(y.v_)); }

Expected<Ref<U256>> I256::U256() const {
  // A non-negative number has the same pattern in both types, so only the sign needs checking.
  if (Negative(v_)) [[unlikely]] return std::unexpected(detail::Overflow("conversion"));
  return NewU256(v_);
}

Register I256::Copy() const { return Register(Ref<I256>(this)); }

support::Bytes I256::Data() const {
  zuna::Zunarizer z;
  (void)Zunarize(z);
  return z.Bytes();
}

support::HostValue I256::Norm() const {
  // Negating a BigInt may yield an expression object; the BigInt(...) around it gives both
  // branches one type.
  return Negative(v_) ? BigInt(-ToBig(Magnitude())) : ToBig(v_);
}

const datatypes::DatatypePtr& I256::Type() const { return PrimitiveType(PrimitiveCode::I256); }
const MethodTable* I256::Methods() const { return &I256Methods(); }

support::Status I256::Zunarize(zuna::Zunarizer& z) const {
  z.ZunarizeBigInt(Negative(v_) ? BigInt(-ToBig(Magnitude())) : ToBig(v_));
  return {};
}

support::Status I256::Dezunarize(zuna::Dezunarizer& d) { return Read256(d, v_, true); }

}  // namespace volm::values
