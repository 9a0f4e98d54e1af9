/*
 * Implements the 32-byte address value and the methods that VM code can call on it. The class
 * members handle right-aligned writes, copying and the wire form; the free functions below adapt
 * them to the calling convention, with the receiver in register 0, an argument in register 1 and
 * the answer wrapped by Result. A constant table ties each function to its method code, fields and
 * cost-like number, and Address::Methods hands that table out. Apart from Dezunarize, which fills
 * b_ from the wire, nothing here changes an existing address.
 */
#include "volm/values/address.h"

#include <algorithm>

#include "support/format.h"
#include "support/invariant.h"
#include "volm/values/bytes.h"
#include "volm/values/bytes_text_common.h"
#include "volm/values/int256.h"
#include "volm/values/method.h"
#include "volm/values/methods_common.h"
#include "zuna/decoder.h"
#include "zuna/encoder.h"

namespace volm::values {

using datatypes::PrimitiveCode;
using datatypes::PrimitiveType;

Ref<String> Address::ToHex() const { return NewString(support::HexEncode(b_)); }

Ref<Address> Address::SetBytes(std::span<const std::uint8_t> b) const {
  // Keeps the copy below inside the array: with 33 bytes the start would lie one before
  // out.begin(). After the cut, a 2-byte b lands in bytes 30 and 31.
  if (b.size() > b_.size()) b = b.last(b_.size());
  support::Bytes32 out = b_;
  std::copy(b.begin(), b.end(), out.end() - static_cast<std::ptrdiff_t>(b.size()));
  return NewAddress(out);
}

Ref<Address> AddressFromBytes(std::span<const std::uint8_t> bytes) {
  // SetBytes would silently drop leading bytes of a longer input, so the length is checked first.
  // Shorter input is padded on the left by the zero address it is written into.
  support::Check(bytes.size() <= ZeroAddress.size(), "an address is made of more than 32 bytes");
  return Address().SetBytes(bytes);
}

// Immutable, so the value itself is an independent copy.
Register Address::Copy() const { return Register(Ref<Address>(this)); }

support::Bytes Address::Data() const {
  support::Bytes out;
  out.reserve(b_.size() + 1);
  // The lead byte makes the result 33 bytes long. Lists embed Data() as a ready-made element, so
  // this layout must remain a valid ZUNA element.
  out.push_back(0x06);
  out.insert(out.end(), b_.begin(), b_.end());
  return out;
}

const datatypes::DatatypePtr& Address::Type() const { return PrimitiveType(PrimitiveCode::Address); }

const MethodTable* Address::Methods() const { return &AddressMethods(); }

support::Status Address::Zunarize(zuna::Zunarizer& z) const {
  z.ZunarizeBytes(b_);
  return {};
}

support::Status Address::Dezunarize(zuna::Dezunarizer& d) { return d.Dezunarize(b_); }

// ---- methods ---------------------------------------------------------------

namespace {

using methods::Arg;
using methods::Result;

const Address& Self(const RegisterSet& in) { return Arg<Address>(in, 0); }

Expected<RegisterSet> eq(const RegisterSet& in) { return Result(Bool(Self(in).Value() == Arg<Address>(in, 1).Value())); }
Expected<RegisterSet> truth(const RegisterSet& in) { return Result(Bool(!Self(in).IsZero())); }
Expected<RegisterSet> str(const RegisterSet& in) { return Result(Self(in).ToHex()); }
Expected<RegisterSet> addr(const RegisterSet& in) { return Result(Self(in).Copy()); }
Expected<RegisterSet> len(const RegisterSet& in) { return Result(U64(Self(in).Value().size())); }
Expected<RegisterSet> toBytes(const RegisterSet& in) { return Result(NewBytes(Self(in).Value())); }
// Reads the first byte as the most significant, so 31 zero bytes followed by 0x05 become the
// number 5.
Expected<RegisterSet> toU256(const RegisterSet& in) {
  return Result(NewU256(detail::Uint256FromBigEndian(Self(in).Value())));
}

using opcode::MethodCode;
constexpr FieldType kAddress = PrimitiveCode::Address;

// The input lists leave out the receiver: Eq declares just "other", which eq then finds in
// register 1.
constexpr ValueMethod kMethods[] = {
    SpecialMethod(MethodCode::Eq, 10, {{"other", kAddress}}, {{"result", PrimitiveCode::Bool}}, eq),
    SpecialMethod(MethodCode::Bool, 10, {}, {{"result", PrimitiveCode::Bool}}, truth),
    SpecialMethod(MethodCode::Str, 10, {}, {{"result", PrimitiveCode::String}}, str),
    SpecialMethod(MethodCode::Addr, 10, {}, {{"result", kAddress}}, addr),
    SpecialMethod(MethodCode::Len, 10, {}, {{"length", PrimitiveCode::U64}}, len),
    NamedMethod(16, "ToBytes", 10, {}, {{"result", PrimitiveCode::Bytes}}, toBytes),
    NamedMethod(17, "ToU256", 10, {}, {{"result", PrimitiveCode::U256}}, toU256),
};

constexpr MethodTable kTable(OwnerOf<PrimitiveCode::Address>, kMethods);

}  // namespace

const MethodTable& AddressMethods() { return kTable; }

}  // namespace volm::values
