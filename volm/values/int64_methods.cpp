/*
 * Builds the builtin method tables of the two 64-bit integer types as compile-time constants, with
 * the runners they point to. Conversions between the two types use the scalar's own checked
 * conversion and pass its exception on. Conversions to 256 bits widen the number here, and of
 * these only a negative I64 asked for as a U256 is refused. Both tables have the same eleven
 * entries, so one template lays them out and only the types, one name and the runners differ.
 */
#include <string>

#include "volm/values/bytes.h"
#include "volm/values/int256.h"
#include "volm/values/method.h"
#include "volm/values/methods_common.h"
#include "volm/values/string.h"

namespace volm::values {
namespace {

using datatypes::PrimitiveCode;
using exception::BuiltinException;
using methods::Result;
using methods::Scalar;
using opcode::MethodCode;

// Runners shared by the two tables; T is U64 or I64.

template <class T>
Expected<RegisterSet> truth(const RegisterSet& in) {
  return Result(Bool(Scalar<T>(in, 0).Value() != 0));
}

template <class T>
Expected<RegisterSet> str(const RegisterSet& in) {
  // The overload of to_string follows the type that Value() returns, so one template prints signed
  // and unsigned numbers.
  return Result(NewString(std::to_string(Scalar<T>(in, 0).Value())));
}

// The 64-bit pattern, so every negative I64 gives eight bytes.
template <class T>
Expected<RegisterSet> toBytes(const RegisterSet& in) {
  // The cast fixes the width at 64 bits before the number is widened: -1 becomes 2^64-1 with zero
  // words above it. A sign-extended pattern would give 32 bytes instead of eight.
  const auto bits = static_cast<std::uint64_t>(Scalar<T>(in, 0).Value());
  return Result(NewBytes(methods::MinimalBigEndian(Uint256(bits))));
}

// ---- U64 only --------------------------------------------------------------

Expected<RegisterSet> absU64(const RegisterSet& in) { return Result(Scalar<U64>(in, 0)); }

Expected<RegisterSet> toI64(const RegisterSet& in) {
  auto r = Scalar<U64>(in, 0).I64();
  // The error is moved into a new raise because the conversion's result type holds a scalar, not
  // the register set a runner answers with.
  if (!r) return exception::Raise(std::move(r.error()));
  return Result(*r);
}

Expected<RegisterSet> u64ToU256(const RegisterSet& in) { return Result(NewU256(Scalar<U64>(in, 0).Value())); }

// A U64 is below 2^64, so the top bit of the wider pattern stays clear and no range test is
// needed.
Expected<RegisterSet> u64ToI256(const RegisterSet& in) { return Result(NewI256(Scalar<U64>(in, 0).Value())); }

// ---- I64 only --------------------------------------------------------------

// The least I64 has no positive counterpart and stays as it is.
Expected<RegisterSet> absI64(const RegisterSet& in) {
  const std::int64_t x = Scalar<I64>(in, 0).Value();
  // The least value is kept away from the minus sign because negating it overflows, which C++
  // leaves undefined for signed integers.
  return Result(I64(x < 0 && x != I64::kMin ? -x : x));
}

Expected<RegisterSet> toU64(const RegisterSet& in) {
  auto r = Scalar<I64>(in, 0).U64();
  if (!r) return exception::Raise(std::move(r.error()));
  return Result(*r);
}

Expected<RegisterSet> i64ToU256(const RegisterSet& in) {
  const std::int64_t x = Scalar<I64>(in, 0).Value();
  // This test must come before the cast, which would silently turn -1 into 2^64-1.
  if (x < 0) return exception::Raise(BuiltinException::OverflowError, "negative conversion to U256");
  return Result(NewU256(static_cast<std::uint64_t>(x)));
}

// Sign-extended into the 256-bit two's-complement pattern.
Expected<RegisterSet> i64ToI256(const RegisterSet& in) {
  const std::int64_t x = Scalar<I64>(in, 0).Value();
  // The words go in from the most significant down. For -2 the upper three are all ones and the
  // lowest is 2^64-2, which together read as -2; with zeros above, the result would be the
  // positive number 2^64-2.
  const std::uint64_t ext = x < 0 ? ~0ull : 0;
  return Result(NewI256(Uint256(ext, ext, ext, static_cast<std::uint64_t>(x))));
}

// The layout the two tables share; `own` is the owner type, `other` the type
// of code 18's conversion.
template <class T>
constexpr std::array<ValueMethod, 11> layout(PrimitiveCode own, PrimitiveCode other, std::string_view convertName,
                                             MethodRunner abs, MethodRunner convert, MethodRunner toU256,
                                             MethodRunner toI256) {
  constexpr FieldType kBool = PrimitiveCode::Bool;
  // Codes from 16 up have a meaning only within one table: 18 is ToI64 for a U64 but ToU64 for an
  // I64 and for both 256-bit types.
  return {
      SpecialMethod(MethodCode::Join, 20, {{"other", own}}, {{"result", own}}, methods::Join<T>),
      SpecialMethod(MethodCode::Lt, 10, {{"other", own}}, {{"result", kBool}}, methods::Lt<T>),
      SpecialMethod(MethodCode::Gt, 10, {{"other", own}}, {{"result", kBool}}, methods::Gt<T>),
      SpecialMethod(MethodCode::Eq, 10, {{"other", own}}, {{"result", kBool}}, methods::Eq<T>),
      SpecialMethod(MethodCode::Bool, 10, {}, {{"result", kBool}}, truth<T>),
      SpecialMethod(MethodCode::Str, 10, {}, {{"result", PrimitiveCode::String}}, str<T>),
      NamedMethod(16, "Abs", 10, {}, {{"result", own}}, abs),
      NamedMethod(17, "ToBytes", 10, {}, {{"result", PrimitiveCode::Bytes}}, toBytes<T>),
      NamedMethod(18, convertName, 10, {}, {{"result", other}}, convert),
      NamedMethod(19, "ToU256", 10, {}, {{"result", PrimitiveCode::U256}}, toU256),
      NamedMethod(20, "ToI256", 10, {}, {{"result", PrimitiveCode::I256}}, toI256),
  };
}

// The last four arguments share one type, so a swapped pair would still compile. Their order is
// absolute value, code 18's conversion, to U256, to I256.
constexpr auto kU64List =
    layout<U64>(PrimitiveCode::U64, PrimitiveCode::I64, "ToI64", absU64, toI64, u64ToU256, u64ToI256);
constexpr auto kI64List =
    layout<I64>(PrimitiveCode::I64, PrimitiveCode::U64, "ToU64", absI64, toU64, i64ToU256, i64ToI256);
// The code given to OwnerOf must match the first argument of layout: this one types "self", the
// other types "other" and the results of Join and Abs.
constexpr MethodTable kU64Table(OwnerOf<PrimitiveCode::U64>, kU64List);
constexpr MethodTable kI64Table(OwnerOf<PrimitiveCode::I64>, kI64List);

}  // namespace

const MethodTable& U64Methods() { return kU64Table; }

const MethodTable& I64Methods() { return kI64Table; }

}  // namespace volm::values
