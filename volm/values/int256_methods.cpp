/*
 * Builds the builtin method tables of the two 256-bit integer types as compile-time constants,
 * together with the runners they point to. A runner reads its receiver from slot 0, works on the
 * 256-bit pattern or on the magnitude, and answers a new set with one result or raises
 * OverflowError. Runners that treat both types alike are templates, while those that depend on
 * sign or on error wording are written per type and passed to layout, which files them under their
 * method codes.
 */
#include <string>

#include "volm/values/address.h"
#include "volm/values/bytes.h"
#include "volm/values/int256.h"
#include "volm/values/method.h"
#include "volm/values/methods_common.h"
#include "volm/values/string.h"

namespace volm::values {
namespace {

using datatypes::PrimitiveCode;
using exception::BuiltinException;
using methods::Arg;
using methods::Result;
using opcode::MethodCode;

// The two tables word their conversion failures differently; both are kept.
std::unexpected<Exception> Overflow(const char* text) {
  return exception::Raise(BuiltinException::OverflowError, text);
}

// The largest I64 as a 256-bit number, so that both ToI64 runners compare the whole number before
// they narrow it to its low word.
constexpr Uint256 kMaxI64{static_cast<std::uint64_t>(I64::kMax)};

// Takes v as unsigned, so a signed caller passes the magnitude and adds the minus sign itself.
std::string Decimal(const Uint256& v) { return v.ToBig().str(); }

// Runners shared by the two tables; T is U256 or I256.

template <class T>
Expected<RegisterSet> truth(const RegisterSet& in) {
  return Result(Bool(!Arg<T>(in, 0).Value().IsZero()));
}

// From the pattern, so every negative I256 gives 32 bytes.
template <class T>
Expected<RegisterSet> toBytes(const RegisterSet& in) {
  return Result(NewBytes(methods::MinimalBigEndian(Arg<T>(in, 0).Value())));
}

// ---- U256 only -------------------------------------------------------------

Expected<RegisterSet> strU256(const RegisterSet& in) { return Result(NewString(Decimal(Arg<U256>(in, 0).Value()))); }

// Leading zero bytes are kept: an address is always 32 bytes.
Expected<RegisterSet> addrU256(const RegisterSet& in) {
  return Result(NewAddress(methods::BigEndian(Arg<U256>(in, 0).Value())));
}

// Numbers never change, so self is its own absolute value.
Expected<RegisterSet> absU256(const RegisterSet& in) { return Result(in.Get(0)); }

// The range test must precede Word(0), which drops the upper words: 2^64 has a low word of 0 and
// would come out as 0.
Expected<RegisterSet> u256ToU64(const RegisterSet& in) {
  const Uint256& x = Arg<U256>(in, 0).Value();
  if (!x.FitsU64()) return Overflow("U64 overflow");
  return Result(U64(x.Word(0)));
}

// The bound is tighter than FitsU64: 2^63 fits one word, but the cast would turn it into a
// negative number.
Expected<RegisterSet> u256ToI64(const RegisterSet& in) {
  const Uint256& x = Arg<U256>(in, 0).Value();
  if (x > kMaxI64) return Overflow("I64 overflow");
  return Result(I64(static_cast<std::int64_t>(x.Word(0))));
}

// Unlike U256.I256(), 2^255-1 itself converts.
Expected<RegisterSet> toI256(const RegisterSet& in) {
  const Uint256& x = Arg<U256>(in, 0).Value();
  // Up to 2^255-1 the top bit is clear and the pattern means the same number in both types. 2^255
  // has it set and would read as -2^255.
  if (x > MaxI256) return Overflow("I256 overflow");
  return Result(NewI256(x));
}

// ---- I256 only -------------------------------------------------------------

Expected<RegisterSet> strI256(const RegisterSet& in) {
  const I256& x = Arg<I256>(in, 0);
  // Printing the pattern of -1 would give 2^256-1, hence the magnitude. It is unsigned, so -2^255
  // prints correctly too.
  std::string digits = Decimal(x.Magnitude());
  return Result(NewString(x.Sign() < 0 ? "-" + digits : std::move(digits)));
}

// The magnitude of -2^255 is 2^255, whose pattern is -2^255 again.
Expected<RegisterSet> absI256(const RegisterSet& in) { return Result(NewI256(Arg<I256>(in, 0).Magnitude())); }

Expected<RegisterSet> i256ToU64(const RegisterSet& in) {
  const I256& x = Arg<I256>(in, 0);
  if (x.Sign() < 0 || !x.Value().FitsU64()) return Overflow("U64 overflow error");
  return Result(U64(x.Value().Word(0)));
}

// Tests the magnitude, so -2^63 is refused although an I64 could hold it.
Expected<RegisterSet> i256ToI64(const RegisterSet& in) {
  const I256& x = Arg<I256>(in, 0);
  const Uint256 mag = x.Magnitude();
  if (mag > kMaxI64) return Overflow("I64 overflow error");
  // The test above leaves m at most 2^63-1, so neither the cast nor the negation can overflow.
  const auto m = static_cast<std::int64_t>(mag.Word(0));
  return Result(I64(x.Sign() < 0 ? -m : m));
}

// A number that is not negative has the same pattern in both types, so the sign is the only thing
// to test.
Expected<RegisterSet> toU256(const RegisterSet& in) {
  const I256& x = Arg<I256>(in, 0);
  if (x.Sign() < 0) return Overflow("U256 overflow error");
  return Result(NewU256(x.Value()));
}

// The layout the two tables share, in which code 20 converts to the other
// 256-bit type. Only U256 has __addr__: Addr is its runner, or nullptr.
template <class T, std::size_t N>
constexpr std::array<ValueMethod, N> layout(PrimitiveCode own, MethodRunner str, MethodRunner addr, MethodRunner abs,
                                            MethodRunner toU64, MethodRunner toI64, PrimitiveCode other,
                                            std::string_view convertName, MethodRunner convert) {
  constexpr FieldType kBool = PrimitiveCode::Bool;
  std::array<ValueMethod, N> out{};
  std::size_t n = 0;
  out[n++] = SpecialMethod(MethodCode::Join, 20, {{"other", own}}, {{"result", own}}, methods::Join<T>);
  out[n++] = SpecialMethod(MethodCode::Lt, 10, {{"other", own}}, {{"result", kBool}}, methods::Lt<T>);
  out[n++] = SpecialMethod(MethodCode::Gt, 10, {{"other", own}}, {{"result", kBool}}, methods::Gt<T>);
  out[n++] = SpecialMethod(MethodCode::Eq, 10, {{"other", own}}, {{"result", kBool}}, methods::Eq<T>);
  out[n++] = SpecialMethod(MethodCode::Bool, 10, {}, {{"result", kBool}}, truth<T>);
  out[n++] = SpecialMethod(MethodCode::Str, 10, {}, {{"result", PrimitiveCode::String}}, str);
  // Without a runner n does not advance, so the later entries move up and leave no gap. Positions
  // in the list may differ between the tables because MethodTable finds methods by code.
  if (addr != nullptr) out[n++] = SpecialMethod(MethodCode::Addr, 10, {}, {{"result", PrimitiveCode::Address}}, addr);
  out[n++] = NamedMethod(16, "Abs", 10, {}, {{"result", own}}, abs);
  out[n++] = NamedMethod(17, "ToBytes", 10, {}, {{"result", PrimitiveCode::Bytes}}, toBytes<T>);
  out[n++] = NamedMethod(18, "ToU64", 10, {}, {{"result", PrimitiveCode::U64}}, toU64);
  out[n++] = NamedMethod(19, "ToI64", 10, {}, {{"result", PrimitiveCode::I64}}, toI64);
  out[n++] = NamedMethod(20, convertName, 10, {}, {{"result", other}}, convert);
  // N is chosen by the caller but the count depends on addr: twelve entries with it, eleven
  // without. A wrong N stops the build here instead of leaving a default entry without a runner.
  if (n != N) detail::BadMethodTable("a 256-bit table of another length");
  return out;
}

constexpr auto kU256List = layout<U256, 12>(PrimitiveCode::U256, strU256, addrU256, absU256, u256ToU64, u256ToI64,
                                            PrimitiveCode::I256, "ToI256", toI256);
constexpr auto kI256List = layout<I256, 11>(PrimitiveCode::I256, strI256, nullptr, absI256, i256ToU64, i256ToI64,
                                            PrimitiveCode::U256, "ToU256", toU256);
// MethodTable keeps a span over the list, not a copy, so the list must live as long as the table.
// Both are therefore constants at namespace scope.
constexpr MethodTable kU256Table(OwnerOf<PrimitiveCode::U256>, kU256List);
constexpr MethodTable kI256Table(OwnerOf<PrimitiveCode::I256>, kI256List);

}  // namespace

const MethodTable& U256Methods() { return kU256Table; }

const MethodTable& I256Methods() { return kI256Table; }

}  // namespace volm::values
