/*
 * Builds the constant method tables of four context classes, whose methods report facts such as
 * the time, the fuel limit or an address. A runner takes the receiver from slot 0, asks its driver
 * for one fact and wraps the answer as a value of the declared result type. Lists pair runners
 * with their signatures, tables bind a list to its owner type, and the functions at the end hand
 * out references to the tables. Nothing here changes between calls.
 */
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
using methods::Result;

// Every runner asks the driver of the receiver in slot 0: the tables are
// constant data, shared by every object of the class.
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
  // msb works on positive numbers only, hence the separate zero test and the abs. The top bit of
  // 2^256 - 1 is 255, which passes; that of 2^256 is 256, which is refused.
  if (!price.is_zero() && boost::multiprecision::msb(boost::multiprecision::abs(price)) >= 256) {
    return exception::Raise(BuiltinException::OverflowError, "conversion overflow error");
  }
  // A price of -1 thus becomes 2^256 - 1.
  return Result(NewU256(Uint256::FromBig(price)));
}

// One body serves both account contexts; T has to be the class of the receiver in slot 0, so each
// table gets its own instance.
template <class T>
Expected<RegisterSet> addr(const RegisterSet& in) {
  return Result(NewAddress(DriverOf(Arg<T>(in, 0).Driver()).Address()));
}

// The owners of the tables, which hold no driver.
const datatypes::DatatypePtr& environmentType() { return Environment().Type(); }
const datatypes::DatatypePtr& interactionType() { return Interaction().Type(); }
const datatypes::DatatypePtr& logicContextType() { return LogicContext().Type(); }
const datatypes::DatatypePtr& participantContextType() { return ParticipantContext().Type(); }

// The empty braces leave out the receiver. The declared result must agree with what the runner
// wraps: an I64 for timestamp, a string for clusterID.
constexpr ValueMethod kEnvironmentList[] = {
    NamedMethod(16, "Timestamp", 10, {}, {{"result", PrimitiveCode::I64}}, timestamp),
    NamedMethod(17, "ClusterID", 10, {}, {{"result", PrimitiveCode::String}}, clusterID),
};
constexpr ValueMethod kInteractionList[] = {
    NamedMethod(16, "Kind", 10, {}, {{"result", PrimitiveCode::String}}, kind),
    NamedMethod(17, "FuelLimit", 10, {}, {{"result", PrimitiveCode::U64}}, fuelLimit),
    NamedMethod(18, "FuelPrice", 10, {}, {{"result", PrimitiveCode::U256}}, fuelPrice),
};
template <class T>
constexpr ValueMethod kAccountList[] = {
    SpecialMethod(opcode::MethodCode::Addr, 10, {}, {{"result", PrimitiveCode::Address}}, addr<T>),
};

// The owner is given as a function, so the type is looked up at run time while the table stays a
// compile-time constant.
constexpr MethodTable kEnvironmentTable(environmentType, kEnvironmentList);
constexpr MethodTable kInteractionTable(interactionType, kInteractionList);
constexpr MethodTable kLogicContextTable(logicContextType, kAccountList<LogicContext>);
constexpr MethodTable kParticipantContextTable(participantContextType, kAccountList<ParticipantContext>);

}  // namespace

const MethodTable& EnvironmentMethods() { return kEnvironmentTable; }

const MethodTable& InteractionMethods() { return kInteractionTable; }

const MethodTable& LogicContextMethods() { return kLogicContextTable; }

const MethodTable& ParticipantContextMethods() { return kParticipantContextTable; }

}  // namespace volm::values
