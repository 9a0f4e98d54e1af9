#pragma once
// Helpers shared by the runners of the builtin method tables (the
// *_methods.cpp files): reading validated inputs and making the result set.
#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "support/hostvalue.h"
#include "support/invariant.h"
#include "volm/datatypes/datatype.h"
#include "volm/exception/exception.h"
#include "volm/values/registerset.h"
#include "volm/values/uint256.h"

namespace volm::values::methods {

inline const datatypes::DatatypePtr& Prim(datatypes::PrimitiveCode code) { return datatypes::PrimitiveType(code); }

// The heap value of type T at an input slot. The engine validates inputs
// before a runner runs, so another type here is a bug.
template <class T>
const T& Arg(const RegisterSet& in, std::uint8_t slot) {
  const T* v = in.Get(slot).As<T>();
  support::Check(v != nullptr, "a method runner got an input of another type");
  return *v;
}

// The inline value (Bool, U64 or I64) at an input slot.
template <class T>
T Scalar(const RegisterSet& in, std::uint8_t slot) {
  const Register& r = in.Get(slot);
  if constexpr (std::is_same_v<T, Bool>) {
    support::Check(r.GetTag() == Register::Tag::Bool, "a method runner got an input of another type");
    return r.AsBool();
  } else if constexpr (std::is_same_v<T, U64>) {
    support::Check(r.GetTag() == Register::Tag::U64, "a method runner got an input of another type");
    return r.AsU64();
  } else {
    static_assert(std::is_same_v<T, I64>);
    support::Check(r.GetTag() == Register::Tag::I64, "a method runner got an input of another type");
    return r.AsI64();
  }
}

// The input at a slot as the number type T: inline for U64 and I64, the
// heap value for U256 and I256.
template <class T>
decltype(auto) Number(const RegisterSet& in, std::uint8_t slot) {
  if constexpr (std::is_same_v<T, U64> || std::is_same_v<T, I64>) {
    return Scalar<T>(in, slot);
  } else {
    return Arg<T>(in, slot);
  }
}

// The 32 bytes of v, big-endian.
inline support::Bytes32 BigEndian(const Uint256& v) {
  support::Bytes32 out;
  for (int i = 0; i < 32; ++i) out[31 - i] = static_cast<std::uint8_t>(v.Word(i / 8) >> (8 * (i % 8)));
  return out;
}

// v big-endian without leading zero bytes; empty for 0.
inline support::Bytes MinimalBigEndian(const Uint256& v) {
  const support::Bytes32 all = BigEndian(v);
  const auto first = std::find_if(all.begin(), all.end(), [](std::uint8_t b) { return b != 0; });
  return support::Bytes(first, all.end());
}

// The set of one result, at output slot 0.
template <class V>
RegisterSet Result(V&& v) {
  RegisterSet out;
  out.Set(0, Register(std::forward<V>(v)));
  return out;
}

// Runners the four integer tables share; T is U64, I64, U256 or I256.

template <class T>
Expected<RegisterSet> Join(const RegisterSet& in) {
  auto r = Number<T>(in, 0).Add(Number<T>(in, 1));
  if (!r) return exception::Raise(std::move(r.error()));
  return Result(std::move(*r));
}

template <class T>
Expected<RegisterSet> Lt(const RegisterSet& in) {
  return Result(Number<T>(in, 0).Lt(Number<T>(in, 1)));
}

template <class T>
Expected<RegisterSet> Gt(const RegisterSet& in) {
  return Result(Number<T>(in, 0).Gt(Number<T>(in, 1)));
}

// I256 compares the 256-bit patterns, which is the same as the numbers.
template <class T>
Expected<RegisterSet> Eq(const RegisterSet& in) {
  return Result(Number<T>(in, 0).Eq(Number<T>(in, 1)));
}

}  // namespace volm::values::methods
