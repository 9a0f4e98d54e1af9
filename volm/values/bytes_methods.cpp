/*
 * Exposes byte strings to the VM: joining, comparing, searching, cutting and converting to text,
 * addresses and integers. Each function reads the receiver from slot 0 and its arguments from slot
 * 1 on, then wraps one result or raises an exception. Work on content is left to the Bytes class,
 * whose Get, Set and Slice results pass through Answer, while the integer conversions read the
 * bytes here as big-endian numbers. kMethods declares the signatures, and BytesMethods returns the
 * table built from them.
 */
#include <string>

#include "volm/values/address.h"
#include "volm/values/bytes.h"
#include "volm/values/budget.h"
#include "volm/values/bytes_text_common.h"
#include "volm/values/collection.h"
#include "volm/values/int256.h"
#include "volm/values/method.h"
#include "volm/values/methods_common.h"
#include "volm/values/string.h"

namespace volm::values {
namespace {

using datatypes::PrimitiveCode;
using exception::BuiltinException;
using methods::Arg;
using methods::Prim;
using methods::Result;
using methods::Scalar;
using opcode::MethodCode;

const Bytes& Self(const RegisterSet& in) { return Arg<Bytes>(in, 0); }

std::unexpected<Exception> Overflow(const char* text) {
  return exception::Raise(BuiltinException::OverflowError, text);
}

// A byte-string operation's value or exception as the runner's answer.
Expected<RegisterSet> Answer(Expected<Ref<Bytes>> r) {
  if (!r) return exception::Raise(std::move(r.error()));
  return Result(std::move(*r));
}

// The joined value is counted before it is made: joining a value with
// itself doubles it for a fixed fuel.
Expected<RegisterSet> join(const RegisterSet& in) {
  const Bytes& other = Arg<Bytes>(in, 1);
  // Joining a 1000-byte value with itself asks for 2000 bytes. The request only checks; the new
  // value's own charge does the counting.
  if (auto room = ReserveMemory(Self(in).Size() + other.Size()); !room) return exception::Raise(std::move(room.error()));
  return Result(Self(in).Concat(other));
}

// Compares content alone, so a null byte string equals an empty one although their Data() differs.
Expected<RegisterSet> eq(const RegisterSet& in) { return Result(Bool(Self(in).Text() == Arg<Bytes>(in, 1).Text())); }

Expected<RegisterSet> truth(const RegisterSet& in) { return Result(Bool(Self(in).Size() != 0)); }

Expected<RegisterSet> str(const RegisterSet& in) { return Result(NewString(Self(in).Text())); }

Expected<RegisterSet> addr(const RegisterSet& in) {
  const Bytes& self = Self(in);
  // Only input that is too long is refused; shorter data goes on to AddressFromBytes.
  if (self.Size() > ZeroAddress.size()) {
    return exception::Raise(BuiltinException::ValueError, "data too long for address");
  }
  return Result(AddressFromBytes(self.View()));
}

Expected<RegisterSet> len(const RegisterSet& in) { return Result(U64(Self(in).Size())); }

// The answer is a byte string of length one, not a number.
Expected<RegisterSet> get(const RegisterSet& in) { return Answer(Self(in).Get(Scalar<U64>(in, 1))); }

Expected<RegisterSet> set(const RegisterSet& in) {
  return Answer(Self(in).Set(Scalar<U64>(in, 1), Arg<Bytes>(in, 2)));
}

Expected<RegisterSet> hasPrefix(const RegisterSet& in) {
  // An empty prefix matches every value, and so do an empty suffix and an empty value in the two
  // methods below.
  return Result(Bool(Self(in).Text().starts_with(Arg<Bytes>(in, 1).Text())));
}

Expected<RegisterSet> hasSuffix(const RegisterSet& in) {
  return Result(Bool(Self(in).Text().ends_with(Arg<Bytes>(in, 1).Text())));
}

Expected<RegisterSet> contains(const RegisterSet& in) {
  return Result(Bool(Self(in).Text().find(Arg<Bytes>(in, 1).Text()) != std::string_view::npos));
}

Expected<RegisterSet> split(const RegisterSet& in) {
  const Bytes& self = Self(in);
  std::vector<Register> pieces;
  // The cuts are offsets into self's text and are all found before any piece is made, so a failure
  // here leaves no pieces behind. Pieces of 16 bytes or more then view self's storage.
  auto cuts = detail::SplitCutsWithin(self.Text(), Arg<Bytes>(in, 1).Text());
  if (!cuts) return exception::Raise(std::move(cuts.error()));
  for (const detail::Cut& c : *cuts) pieces.emplace_back(self.Piece(c.start, c.size));
  return Result(MakeRef<Varray>(datatypes::NewVarray(Prim(PrimitiveCode::Bytes)), std::move(pieces)));
}

Expected<RegisterSet> slice(const RegisterSet& in) {
  return Answer(Self(in).Slice(Scalar<U64>(in, 1), Scalar<U64>(in, 2)));
}

// The bytes as a big-endian number of at most 8 bytes; no sign extension.
std::uint64_t ReadUint64(std::span<const std::uint8_t> b) {
  std::uint64_t v = 0;
  // 01 02 gives (1 << 8) | 2 = 258, and no bytes give 0. A ninth byte would push the first one
  // out, so callers check the length beforehand.
  for (const std::uint8_t x : b) v = (v << 8) | x;
  return v;
}

Expected<RegisterSet> toU64(const RegisterSet& in) {
  const Bytes& self = Self(in);
  // The length includes leading zero bytes: the number 1 written in nine bytes overflows here,
  // while toU256 accepts it.
  if (self.Size() > 8) return Overflow("U64 size overflow");
  return Result(U64(ReadUint64(self.View())));
}

Expected<RegisterSet> toI64(const RegisterSet& in) {
  const Bytes& self = Self(in);
  if (self.Size() > 8) return Overflow("I64 size overflow");
  // Keeps the 64 bits as they are, so eight FF bytes become -1, but a single FF is 255.
  return Result(I64(static_cast<std::int64_t>(ReadUint64(self.View()))));
}

// The bytes without their leading zero bytes, which change no number.
std::span<const std::uint8_t> Significant(std::span<const std::uint8_t> b) {
  std::size_t i = 0;
  while (i < b.size() && b[i] == 0) ++i;
  // Returns a view into b, empty when all the bytes are zero.
  return b.subspan(i);
}

Expected<RegisterSet> toU256(const RegisterSet& in) {
  const auto b = Significant(Self(in).View());
  // Measured after stripping, so 33 bytes that begin with 00 still fit.
  if (b.size() > 32) return Overflow("U256 size overflow");
  return Result(NewU256(detail::Uint256FromBigEndian(b)));
}

Expected<RegisterSet> toI256(const RegisterSet& in) {
  const auto b = Significant(Self(in).View());
  if (b.size() > 32) return Overflow("I256 size overflow");
  const Uint256 v = detail::Uint256FromBigEndian(b);
  // Unlike toI64, a set top bit is an overflow and not a sign: 32 FF bytes raise instead of giving
  // -1. Results here are therefore never negative.
  if (v > MaxI256) return Overflow("I256 size overflow");
  return Result(NewI256(v));
}

constexpr FieldType kBytes = PrimitiveCode::Bytes;
constexpr FieldType kBool = PrimitiveCode::Bool;
constexpr FieldType kU64 = PrimitiveCode::U64;

// Arguments are read by position, so the order declared here must match the slots the functions
// use: for Set, index is slot 1 and value is slot 2.
constexpr ValueMethod kMethods[] = {
    SpecialMethod(MethodCode::Join, 20, {{"other", kBytes}}, {{"result", kBytes}}, join),
    SpecialMethod(MethodCode::Eq, 10, {{"other", kBytes}}, {{"result", kBool}}, eq),
    SpecialMethod(MethodCode::Bool, 10, {}, {{"result", kBool}}, truth),
    SpecialMethod(MethodCode::Str, 10, {}, {{"result", PrimitiveCode::String}}, str),
    SpecialMethod(MethodCode::Addr, 10, {}, {{"address", PrimitiveCode::Address}}, addr),
    SpecialMethod(MethodCode::Len, 10, {}, {{"length", kU64}}, len),
    NamedMethod(16, "Get", 10, {{"index", kU64}}, {{"value", kBytes}}, get),
    NamedMethod(17, "Set", 15, {{"index", kU64}, {"value", kBytes}}, {{"result", kBytes}}, set),
    NamedMethod(18, "HasPrefix", 10, {{"prefix", kBytes}}, {{"ok", kBool}}, hasPrefix),
    NamedMethod(19, "HasSuffix", 10, {{"suffix", kBytes}}, {{"ok", kBool}}, hasSuffix),
    NamedMethod(20, "Contains", 30, {{"value", kBytes}}, {{"ok", kBool}}, contains),
    NamedMethod(21, "Split", 30, {{"delim", kBytes}}, {{"result", FieldType::VarrayOf(PrimitiveCode::Bytes)}}, split),
    NamedMethod(22, "Slice", 30, {{"start", kU64}, {"stop", kU64}}, {{"result", kBytes}}, slice),
    NamedMethod(23, "ToU64", 10, {}, {{"result", kU64}}, toU64),
    NamedMethod(24, "ToI64", 10, {}, {{"result", PrimitiveCode::I64}}, toI64),
    NamedMethod(25, "ToU256", 10, {}, {{"result", PrimitiveCode::U256}}, toU256),
    NamedMethod(32, "ToI256", 10, {}, {{"result", PrimitiveCode::I256}}, toI256),
};

constexpr MethodTable kTable(OwnerOf<PrimitiveCode::Bytes>, kMethods);

}  // namespace

// kTable is a constant with static storage, so the reference stays valid for the whole run.
const MethodTable& BytesMethods() { return kTable; }

}  // namespace volm::values
