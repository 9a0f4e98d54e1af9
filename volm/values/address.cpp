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
  if (b.size() > b_.size()) b = b.last(b_.size());
  support::Bytes32 out = b_;
  std::copy(b.begin(), b.end(), out.end() - static_cast<std::ptrdiff_t>(b.size()));
  return NewAddress(out);
}

Ref<Address> AddressFromBytes(std::span<const std::uint8_t> bytes) {
  support::Check(bytes.size() <= ZeroAddress.size(), "an address is made of more than 32 bytes");
  return Address().SetBytes(bytes);
}

// Immutable, so the value itself is an independent copy.
Register Address::Copy() const { return Register(Ref<Address>(this)); }

support::Bytes Address::Data() const {
  support::Bytes out;
  out.reserve(b_.size() + 1);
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
using methods::Prim;
using methods::Result;

const Address& Self(const RegisterSet& in) { return Arg<Address>(in, 0); }

Expected<RegisterSet> eq(const RegisterSet& in) { return Result(Bool(Self(in).Value() == Arg<Address>(in, 1).Value())); }
Expected<RegisterSet> truth(const RegisterSet& in) { return Result(Bool(!Self(in).IsZero())); }
Expected<RegisterSet> str(const RegisterSet& in) { return Result(Self(in).ToHex()); }
Expected<RegisterSet> addr(const RegisterSet& in) { return Result(Self(in).Copy()); }
Expected<RegisterSet> len(const RegisterSet& in) { return Result(U64(Self(in).Value().size())); }
Expected<RegisterSet> toBytes(const RegisterSet& in) { return Result(NewBytes(Self(in).Value())); }
Expected<RegisterSet> toU256(const RegisterSet& in) {
  return Result(NewU256(detail::Uint256FromBigEndian(Self(in).Value())));
}

}  // namespace

const MethodTable& AddressMethods() {
  static const MethodTable table = [] {
    using opcode::MethodCode;
    const auto& address = Prim(PrimitiveCode::Address);
    const auto& boolean = Prim(PrimitiveCode::Bool);
    MethodTable::Builder b(address);
    b.Add(MethodCode::Eq, 10, {{"other", address}}, {{"result", boolean}}, eq);
    b.Add(MethodCode::Bool, 10, {}, {{"result", boolean}}, truth);
    b.Add(MethodCode::Str, 10, {}, {{"result", Prim(PrimitiveCode::String)}}, str);
    b.Add(MethodCode::Addr, 10, {}, {{"result", address}}, addr);
    b.Add(MethodCode::Len, 10, {}, {{"length", Prim(PrimitiveCode::U64)}}, len);
    b.Add(16, "ToBytes", 10, {}, {{"result", Prim(PrimitiveCode::Bytes)}}, toBytes);
    b.Add(17, "ToU256", 10, {}, {{"result", Prim(PrimitiveCode::U256)}}, toU256);
    return std::move(b).Build();
  }();
  return table;
}

}  // namespace volm::values
