/*
 * Supplies the out-of-line parts of the inline scalars: ZUNA encodings, datatypes, method tables
 * and the exceptions their checked arithmetic returns.
 */
#include "volm/values/scalar.h"

#include <string>

#include "zuna/encoder.h"

namespace volm::values {
namespace {

using datatypes::PrimitiveCode;
using datatypes::PrimitiveType;

}  // namespace

namespace detail {

// Returned, not thrown: the arithmetic wraps it in std::unexpected. U64 0 minus 1 passes
// "subtraction" and gets "subtraction overflow".
exception::Exception Overflow(const char* what) {
  return exception::NewException(exception::BuiltinException::OverflowError, std::string(what) + " overflow");
}

exception::Exception DivideByZero(const char* what) {
  // Mod passes "modulo division", giving "modulo division by zero".
  return exception::NewException(exception::BuiltinException::DivideByZeroError, std::string(what) + " by zero");
}

}  // namespace detail

const datatypes::DatatypePtr& Null::Type() const { return PrimitiveType(PrimitiveCode::Null); }

support::Bytes Pointer::Data() const {
  zuna::Zunarizer z;
  // Encoded by the same call as a U64, so pointer 5 and U64 5 give equal bytes; only the datatype
  // tells them apart.
  z.ZunarizeUint(v_);
  return z.Bytes();
}

const datatypes::DatatypePtr& Pointer::Type() const { return PrimitiveType(PrimitiveCode::Ptr); }

support::Bytes Bool::Data() const {
  zuna::Zunarizer z;
  z.ZunarizeBool(v_);
  return z.Bytes();
}

const datatypes::DatatypePtr& Bool::Type() const { return PrimitiveType(PrimitiveCode::Bool); }
const MethodTable& Bool::Methods() const { return BoolMethods(); }

support::Bytes U64::Data() const {
  zuna::Zunarizer z;
  z.ZunarizeUint(v_);
  return z.Bytes();
}

const datatypes::DatatypePtr& U64::Type() const { return PrimitiveType(PrimitiveCode::U64); }
const MethodTable& U64::Methods() const { return U64Methods(); }

support::Bytes I64::Data() const {
  zuna::Zunarizer z;
  // The signed call keeps the sign; passed as unsigned, -1 would become 2^64-1.
  z.ZunarizeInt(v_);
  return z.Bytes();
}

const datatypes::DatatypePtr& I64::Type() const { return PrimitiveType(PrimitiveCode::I64); }
const MethodTable& I64::Methods() const { return I64Methods(); }

}  // namespace volm::values
