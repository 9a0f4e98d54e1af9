#include <boost/multiprecision/cpp_int.hpp>

#include "volm/values/address.h"
#include "volm/values/context.h"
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

// Every runner asks the driver of the receiver in slot 0: the tables are
// built once, on placeholders without a driver.
using detail::DriverOf;

Expected<RegisterSet> timestamp(const RegisterSet& in) {
  return Result(I64(DriverOf(Arg<Environment>(in, 0).Driver()).Timestamp()));
}

Expected<RegisterSet> clusterID(const RegisterSet& in) {
  return Result(NewString(DriverOf(Arg<Environment>(in, 0).Driver()).ClusterID()));
}

Expected<RegisterSet> kind(const RegisterSet& in) {
  return Result(NewString(DriverOf(Arg<Interaction>(in, 0).Driver()).Kind()));
}

Expected<RegisterSet> fuelLimit(const RegisterSet& in) {
  return Result(U64(DriverOf(Arg<Interaction>(in, 0).Driver()).FuelLimit()));
}

// A price that needs more than 256 bits is refused; a negative one is taken
// in two's complement.
Expected<RegisterSet> fuelPrice(const RegisterSet& in) {
  const support::BigInt price = DriverOf(Arg<Interaction>(in, 0).Driver()).FuelPrice();
  if (!price.is_zero() && boost::multiprecision::msb(boost::multiprecision::abs(price)) >= 256) {
    return exception::Raise(BuiltinException::OverflowError, "conversion overflow error");
  }
  return Result(NewU256(Uint256::FromBig(price)));
}

template <class T>
Expected<RegisterSet> addr(const RegisterSet& in) {
  return Result(NewAddress(DriverOf(Arg<T>(in, 0).Driver()).Address()));
}

template <class T>
MethodTable AccountMethods(const datatypes::DatatypePtr& owner) {
  MethodTable::Builder b(owner);
  b.Add(opcode::MethodCode::Addr, 10, {}, {{"result", Prim(PrimitiveCode::Address)}}, addr<T>);
  return std::move(b).Build();
}

}  // namespace

const MethodTable& EnvironmentMethods() {
  static const MethodTable table = [] {
    MethodTable::Builder b(Environment().Type());
    b.Add(16, "Timestamp", 10, {}, {{"result", Prim(PrimitiveCode::I64)}}, timestamp);
    b.Add(17, "ClusterID", 10, {}, {{"result", Prim(PrimitiveCode::String)}}, clusterID);
    return std::move(b).Build();
  }();
  return table;
}

const MethodTable& InteractionMethods() {
  static const MethodTable table = [] {
    MethodTable::Builder b(Interaction().Type());
    b.Add(16, "Kind", 10, {}, {{"result", Prim(PrimitiveCode::String)}}, kind);
    b.Add(17, "FuelLimit", 10, {}, {{"result", Prim(PrimitiveCode::U64)}}, fuelLimit);
    b.Add(18, "FuelPrice", 10, {}, {{"result", Prim(PrimitiveCode::U256)}}, fuelPrice);
    return std::move(b).Build();
  }();
  return table;
}

const MethodTable& LogicContextMethods() {
  static const MethodTable table = AccountMethods<LogicContext>(LogicContext().Type());
  return table;
}

const MethodTable& ParticipantContextMethods() {
  static const MethodTable table = AccountMethods<ParticipantContext>(ParticipantContext().Type());
  return table;
}

}  // namespace volm::values
