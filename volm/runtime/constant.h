#pragma once
// A compiled constant element: a primitive type and the value's ZUNA bytes.
// Its ZUNA form (the compiled element data) is pack [type code as an
// integer, data as a word].
#include <cstdint>
#include <span>

#include "support/error.h"
#include "support/hostvalue.h"
#include "volm/datatypes/datatype.h"
#include "volm/exception/exception.h"
#include "volm/values/register.h"

namespace zuna {
class Dezunarizer;
class Zunarizer;
}  // namespace zuna

namespace volm::runtime {

struct Constant {
  datatypes::PrimitiveCode Type = datatypes::PrimitiveCode::Null;
  support::Bytes Data;

  // A new value of the type from the bytes; ValueError "malformed constant:
  // <cause>" (without a trace) when they do not decode.
  exception::Expected<values::Register> Value() const;

  support::Status Zunarize(zuna::Zunarizer& z) const;
  // Refuses a type code outside the primitives (-2 to 8).
  support::Status Dezunarize(zuna::Dezunarizer& d);

  friend bool operator==(const Constant&, const Constant&) = default;
};

support::Result<support::Bytes> EncodeConstant(const Constant& constant);
support::Result<Constant> DecodeConstant(std::span<const std::uint8_t> data);

}  // namespace volm::runtime
