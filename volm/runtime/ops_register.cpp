// CONST, LDPTR1-8, ISNULL, ZERO, CLEAR, SAME, COPY, SWAP, SERIAL, DESERIAL,
// MAKE, PMAKE, VMAKE, TYPEOF.
#include <limits>
#include <optional>

#include "volm/runtime/handlers.h"
#include "support/format.h"
#include "volm/runtime/constant.h"
#include "volm/values/bytes.h"
#include "volm/values/collection.h"
#include "volm/values/decode.h"
#include "volm/values/string.h"

namespace volm::runtime {
namespace {

using exception::BuiltinException;

// The pointer word of LDPTR: big-endian, right-aligned in 64 bits, no bytes
// giving 0; nothing for more than 8 bytes.
std::optional<std::uint64_t> ptrdecode(Args word) {
  if (word.size() > 8) return std::nullopt;
  std::uint64_t v = 0;
  for (std::uint8_t b : word) v = (v << 8) | b;
  return v;
}

// The zero value of a type. Types without one (null, ptr, cargs, the builtin
// classes) and types too large to make raise a TypeError with the value
// constructor's reason instead of ending the process.
Expected<Register> zeroOf(const datatypes::DatatypePtr& type) {
  auto v = values::NewRegister(type);
  if (!v) return std::unexpected(exception::NewException(BuiltinException::TypeError, v.error().Message()));
  return std::move(*v);
}

[[gnu::cold]] Exception typedefNotFound(std::uint64_t ptr, const support::Error& cause) {
  return exception::NewExceptionf(BuiltinException::ReferenceError, "typedef {} not found: {}", support::HexUint(ptr),
                                  cause.Message());
}

}  // namespace

Continuity execCONST(Callscope& scope, Args args) {
  auto ptr = scope.getPtrValue(args[1]);
  if (!ptr) [[unlikely]] return scope.raise(ptr.error());
  auto constant = scope.engine.GetConstant(*ptr);
  if (!constant) {
    return scope.raise(exception::NewExceptionf(BuiltinException::ReferenceError, "constant {} not found: {}",
                                                support::HexUint(*ptr), constant.error().Message()));
  }
  auto value = (*constant)->Value();
  if (!value) return scope.raise(value.error());
  scope.write(args[0], std::move(*value));
  return continueOk(0);
}

Continuity execLDPTR(Callscope& scope, Args args) {
  const auto ptr = ptrdecode(args.subspan(1));
  if (!ptr) [[unlikely]] {
    return scope.raise(exception::NewException(BuiltinException::OverflowError, "pointer value exceeds 8 bytes"));
  }
  scope.write(args[0], values::Pointer(*ptr));
  return continueOk(0);
}

Continuity execISNULL(Callscope& scope, Args args) {
  scope.write(args[0], values::Bool(values::IsNull(scope.read(args[1]))));
  return continueOk(0);
}

Continuity execZERO(Callscope& scope, Args args) {
  auto zero = zeroOf(scope.read(args[0]).Type());
  if (!zero) return scope.raise(zero.error());
  scope.write(args[0], std::move(*zero));
  return continueOk(0);
}

Continuity execCLEAR(Callscope& scope, Args args) {
  scope.memory.Unset(args[0]);
  return continueOk(0);
}

Continuity execSAME(Callscope& scope, Args args) {
  scope.write(args[0], values::Bool(values::SameType(scope.read(args[1]), scope.read(args[2]))));
  return continueOk(0);
}

Continuity execCOPY(Callscope& scope, Args args) {
  scope.write(args[0], scope.read(args[1]).Copy());
  return continueOk(0);
}

// $b := a copy of the old $a, then $a := a copy of the old $b.
Continuity execSWAP(Callscope& scope, Args args) {
  Register oldA = scope.read(args[0]).Copy();
  Register oldB = scope.read(args[1]).Copy();
  scope.write(args[1], std::move(oldA));
  scope.write(args[0], std::move(oldB));
  return continueOk(0);
}

// An empty register gives the null value's one byte 00.
Continuity execSERIAL(Callscope& scope, Args args) {
  scope.write(args[0], values::NewBytes(scope.read(args[1]).Data()));
  return continueOk(0);
}

// $dst's current value only gives the type to decode.
Continuity execDESERIAL(Callscope& scope, Args args) {
  const Register src = scope.read(args[1]);
  const auto* bytes = src.As<values::Bytes>();
  if (bytes == nullptr) return scope.raise(exception::InvalidDatatype("bytes", args[1]));
  const Register& dst = scope.read(args[0]);
  if (values::IsNull(dst)) return scope.raise(exception::NullRegister(args[0]));
  auto value = values::NewRegister(dst.Type(), bytes->View());
  if (!value) {
    return scope.raise(exception::NewException(BuiltinException::TypeError,
                                               "register value not created " + value.error().Message()));
  }
  scope.write(args[0], std::move(*value));
  return continueOk(0);
}

Continuity execMAKE(Callscope& scope, Args args) {
  auto ptr = scope.getPtrValue(args[1]);
  if (!ptr) [[unlikely]] return scope.raise(ptr.error());
  auto type = scope.engine.GetTypedef(*ptr);
  if (!type) return scope.raise(typedefNotFound(*ptr, type.error()));
  auto zero = zeroOf(*type);
  if (!zero) return scope.raise(zero.error());
  scope.write(args[0], std::move(*zero));
  return continueOk(0);
}

// Codes 1 to 8: the types a manifest may declare.
Continuity execPMAKE(Callscope& scope, Args args) {
  const std::uint8_t code = args[1];
  if (code == 0 || code > 8) {
    return scope.raise(exception::NewExceptionf(BuiltinException::TypeError, "undeclarable primitive type: {}",
                                                support::HexUint(code)));
  }
  auto zero = zeroOf(datatypes::PrimitiveType(static_cast<datatypes::PrimitiveCode>(code)));
  if (!zero) return scope.raise(zero.error());
  scope.write(args[0], std::move(*zero));
  return continueOk(0);
}

Continuity execVMAKE(Callscope& scope, Args args) {
  auto ptr = scope.getPtrValue(args[1]);
  if (!ptr) [[unlikely]] return scope.raise(ptr.error());
  auto type = scope.engine.GetTypedef(*ptr);
  if (!type) return scope.raise(typedefNotFound(*ptr, type.error()));
  if ((*type)->Kind() != datatypes::Kind::Varray) {
    return scope.raise(exception::NewExceptionf(BuiltinException::TypeError, "typedef {} is not a varray",
                                                support::HexUint(*ptr)));
  }
  const Register& size = scope.read(args[2]);
  if (size.GetTag() != Register::Tag::U64) return scope.raise(exception::InvalidDatatype("u64", args[2]));
  const std::uint64_t n = size.AsU64().Value();
  const std::uint64_t charge = perElement(n, opcode::OpCode::VMAKE);
  // A charge the fuel cannot pay ends the call with "fuel exhausted" once the
  // loop charges it; the array is not made first only to be dropped.
  if (!affordable(scope, opcode::OpCode::VMAKE, charge)) return continueOk(charge);
  auto list = values::NewVarray(*type);
  if (!list) return scope.raise(exception::NewException(BuiltinException::TypeError, list.error().Message()));
  if (auto grown = (*list)->Grow(values::U64(n)); !grown) {
    return scope.raise(exception::NewException(BuiltinException::ValueError, grown.error().Message()));
  }
  scope.write(args[0], Register(std::move(*list)));
  return continueOk(charge);
}

Continuity execTYPEOF(Callscope& scope, Args args) {
  scope.write(args[0], values::NewString(scope.read(args[1]).Type()->String()));
  return continueOk(0);
}

}  // namespace volm::runtime
