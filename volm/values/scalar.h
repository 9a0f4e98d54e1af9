#pragma once
// The values that live inside a Register handle: Null, Pointer, Bool, U64
// and I64. Each is a plain immutable value; every operation returns a new
// one. Integer arithmetic never wraps: a result out of range raises
// OverflowError, a zero divisor DivideByZeroError. The arithmetic is inline
// so that the interpreter's loop compiles down to the checked machine
// operation; the exceptions are built out of line.
#include <cstdint>
#include <limits>

#include "support/hostvalue.h"
#include "volm/datatypes/datatype.h"
#include "volm/exception/exception.h"

namespace volm::values {

class MethodTable;

namespace detail {
// Cold builders of the arithmetic exceptions.
[[gnu::cold]] exception::Exception Overflow(const char* what);      // OverflowError "<what> overflow"
[[gnu::cold]] exception::Exception DivideByZero(const char* what);  // "<what> by zero"
}  // namespace detail

// The value of nothing.
struct Null {
  support::Bytes Data() const { return {0x00}; }
  support::HostValue Norm() const { return {}; }
  const datatypes::DatatypePtr& Type() const;
};

// An element pointer of the manifest (loaded by LDPTRn).
class Pointer {
 public:
  constexpr explicit Pointer(std::uint64_t v) : v_(v) {}
  constexpr std::uint64_t Value() const { return v_; }

  support::Bytes Data() const;
  support::HostValue Norm() const { return v_; }
  const datatypes::DatatypePtr& Type() const;

 private:
  std::uint64_t v_;
};

class Bool {
 public:
  constexpr explicit Bool(bool v = false) : v_(v) {}
  constexpr bool Value() const { return v_; }

  constexpr Bool And(Bool o) const { return Bool(v_ && o.v_); }
  constexpr Bool Or(Bool o) const { return Bool(v_ || o.v_); }
  constexpr Bool Not() const { return Bool(!v_); }

  Bool Copy() const { return *this; }
  // 01 for false, 02 for true.
  support::Bytes Data() const;
  support::HostValue Norm() const { return v_; }
  const datatypes::DatatypePtr& Type() const;
  const MethodTable& Methods() const;

  friend constexpr bool operator==(Bool, Bool) = default;

 private:
  bool v_;
};

class I64;

class U64 {
 public:
  constexpr explicit U64(std::uint64_t v = 0) : v_(v) {}
  constexpr std::uint64_t Value() const { return v_; }

  exception::Expected<U64> Add(U64 y) const {
    std::uint64_t r;
    if (__builtin_add_overflow(v_, y.v_, &r)) [[unlikely]] return std::unexpected(detail::Overflow("addition"));
    return U64(r);
  }
  exception::Expected<U64> Sub(U64 y) const {
    if (y.v_ > v_) [[unlikely]] return std::unexpected(detail::Overflow("subtraction"));
    return U64(v_ - y.v_);
  }
  exception::Expected<U64> Mul(U64 y) const {
    std::uint64_t r;
    if (__builtin_mul_overflow(v_, y.v_, &r)) [[unlikely]] return std::unexpected(detail::Overflow("multiplication"));
    return U64(r);
  }
  exception::Expected<U64> Div(U64 y) const {
    if (y.v_ == 0) [[unlikely]] return std::unexpected(detail::DivideByZero("division"));
    return U64(v_ / y.v_);
  }
  exception::Expected<U64> Mod(U64 y) const {
    if (y.v_ == 0) [[unlikely]] return std::unexpected(detail::DivideByZero("modulo division"));
    return U64(v_ % y.v_);
  }
  exception::Expected<U64> Incr() const {
    if (v_ == std::numeric_limits<std::uint64_t>::max()) [[unlikely]] return std::unexpected(detail::Overflow("increment"));
    return U64(v_ + 1);
  }
  exception::Expected<U64> Decr() const {
    if (v_ == 0) [[unlikely]] return std::unexpected(detail::Overflow("decrement"));
    return U64(v_ - 1);
  }
  constexpr U64 Bxor(U64 y) const { return U64(v_ ^ y.v_); }
  constexpr U64 Band(U64 y) const { return U64(v_ & y.v_); }
  constexpr U64 Bor(U64 y) const { return U64(v_ | y.v_); }
  constexpr U64 Bnot() const { return U64(~v_); }
  constexpr Bool Gt(U64 y) const { return Bool(v_ > y.v_); }
  constexpr Bool Lt(U64 y) const { return Bool(v_ < y.v_); }
  constexpr Bool Eq(U64 y) const { return Bool(v_ == y.v_); }
  // The same number as an I64; above 2^63-1 raises "conversion overflow".
  exception::Expected<values::I64> I64() const;

  U64 Copy() const { return *this; }
  support::Bytes Data() const;
  support::HostValue Norm() const { return v_; }
  const datatypes::DatatypePtr& Type() const;
  const MethodTable& Methods() const;

  friend constexpr bool operator==(U64, U64) = default;

 private:
  std::uint64_t v_;
};

class I64 {
 public:
  static constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  static constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

  constexpr explicit I64(std::int64_t v = 0) : v_(v) {}
  constexpr std::int64_t Value() const { return v_; }

  exception::Expected<I64> Add(I64 y) const {
    std::int64_t r;
    if (__builtin_add_overflow(v_, y.v_, &r)) [[unlikely]] return std::unexpected(detail::Overflow("addition"));
    return I64(r);
  }
  exception::Expected<I64> Sub(I64 y) const {
    std::int64_t r;
    if (__builtin_sub_overflow(v_, y.v_, &r)) [[unlikely]] return std::unexpected(detail::Overflow("subtraction"));
    return I64(r);
  }
  exception::Expected<I64> Mul(I64 y) const {
    std::int64_t r;
    if (__builtin_mul_overflow(v_, y.v_, &r)) [[unlikely]] return std::unexpected(detail::Overflow("multiplication"));
    return I64(r);
  }
  // Truncates toward zero.
  exception::Expected<I64> Div(I64 y) const {
    if (y.v_ == 0) [[unlikely]] return std::unexpected(detail::DivideByZero("division"));
    if (v_ == kMin && y.v_ == -1) [[unlikely]] return std::unexpected(detail::Overflow("division"));
    return I64(v_ / y.v_);
  }
  // The remainder has the sign of x; kMin % -1 raises although 0 would fit.
  exception::Expected<I64> Mod(I64 y) const {
    if (y.v_ == 0) [[unlikely]] return std::unexpected(detail::DivideByZero("modulo division"));
    if (v_ == kMin && y.v_ == -1) [[unlikely]] return std::unexpected(detail::Overflow("modulo division"));
    return I64(v_ % y.v_);
  }
  exception::Expected<I64> Incr() const {
    if (v_ == kMax) [[unlikely]] return std::unexpected(detail::Overflow("increment"));
    return I64(v_ + 1);
  }
  exception::Expected<I64> Decr() const {
    if (v_ == kMin) [[unlikely]] return std::unexpected(detail::Overflow("decrement"));
    return I64(v_ - 1);
  }
  constexpr I64 Bxor(I64 y) const { return I64(v_ ^ y.v_); }
  constexpr I64 Band(I64 y) const { return I64(v_ & y.v_); }
  constexpr I64 Bor(I64 y) const { return I64(v_ | y.v_); }
  constexpr I64 Bnot() const { return I64(~v_); }
  constexpr Bool Gt(I64 y) const { return Bool(v_ > y.v_); }
  constexpr Bool Lt(I64 y) const { return Bool(v_ < y.v_); }
  constexpr Bool Eq(I64 y) const { return Bool(v_ == y.v_); }
  // The same number as a U64; a negative number raises "conversion overflow".
  exception::Expected<values::U64> U64() const {
    if (v_ < 0) [[unlikely]] return std::unexpected(detail::Overflow("conversion"));
    return values::U64(static_cast<std::uint64_t>(v_));
  }

  I64 Copy() const { return *this; }
  support::Bytes Data() const;
  support::HostValue Norm() const { return v_; }
  const datatypes::DatatypePtr& Type() const;
  const MethodTable& Methods() const;

  friend constexpr bool operator==(I64, I64) = default;

 private:
  std::int64_t v_;
};

inline exception::Expected<I64> U64::I64() const {
  if (v_ > static_cast<std::uint64_t>(values::I64::kMax)) [[unlikely]] {
    return std::unexpected(detail::Overflow("conversion"));
  }
  return values::I64(static_cast<std::int64_t>(v_));
}

// The method tables of the inline types, each built once (bool_methods.cpp,
// int64_methods.cpp).
const MethodTable& BoolMethods();
const MethodTable& U64Methods();
const MethodTable& I64Methods();

}  // namespace volm::values
