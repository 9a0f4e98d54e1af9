/*
 * Turns a constant into a register value, and to and from its ZUNA bytes. EncodeConstant and
 * DecodeConstant wrap the two member methods, which must keep the same field order: type code,
 * then data.
 */
#include "volm/runtime/constant.h"

#include "volm/values/decode.h"
#include "zuna/decoder.h"
#include "zuna/encoder.h"
#include "zuna/wire.h"

namespace volm::runtime {

exception::Expected<values::Register> Constant::Value() const {
  auto v = values::NewRegister(datatypes::PrimitiveType(Type), std::span<const std::uint8_t>(Data));
  if (!v) {
    return std::unexpected(exception::NewException(exception::BuiltinException::ValueError,
                                                   "malformed constant: " + v.error().Message()));
  }
  return std::move(*v);
}

support::Status Constant::Zunarize(zuna::Zunarizer& z) const {
  z.ZunarizeInt(static_cast<std::int64_t>(Type));
  z.ZunarizeBytes(Data);
  return {};
}

support::Status Constant::Dezunarize(zuna::Dezunarizer& d) {
  auto pack = d.DezunarizePacked();
  if (!pack) {
    // A null pack is no error: the fields keep what they held, which in DecodeConstant is type
    // Null with no data.
    if (pack.error().Is(zuna::ErrNullPack)) return {};
    return std::unexpected(std::move(pack.error()));
  }
  if (pack->Done()) return {};
  auto code = pack->DezunarizeInt();
  if (!code) return std::unexpected(std::move(code.error()));
  // Tested on the decoded integer before the cast, so a code such as 9 never reaches Type.
  if (*code < datatypes::kMinPrimitiveCode || *code > datatypes::kMaxPrimitiveCode) {
    return support::Failf("invalid primitive type value: {}", *code);
  }
  Type = static_cast<datatypes::PrimitiveCode>(*code);
  // A pack may end after the type; Data then stays as it was.
  if (pack->Done()) return {};
  auto data = pack->DezunarizeBytes();
  if (!data) return std::unexpected(std::move(data.error()));
  // A null word is stored as empty bytes.
  Data = *data ? std::move(**data) : support::Bytes{};
  return {};
}

support::Result<support::Bytes> EncodeConstant(const Constant& constant) {
  zuna::Zunarizer z;
  if (auto st = z.Zunarize(constant); !st) return std::unexpected(std::move(st.error()));
  return z.Bytes();
}

support::Result<Constant> DecodeConstant(std::span<const std::uint8_t> data) {
  Constant c;
  if (auto st = zuna::Dezunarize(c, data); !st) return std::unexpected(std::move(st.error()));
  return c;
}

}  // namespace volm::runtime
