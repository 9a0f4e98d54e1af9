#pragma once
// Helpers shared by the runners of the builtin method tables (the
// *_methods.cpp files): reading validated inputs and making the result set.
#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "support/hostvalue.h"
#include "support/invariant.h"
#include "volm/datatypes/datatype.h"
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

}  // namespace volm::values::methods
