// CONST, LDPTR1-8, ISNULL, ZERO, CLEAR, SAME, COPY, SWAP, SERIAL, DESERIAL,
// MAKE, PMAKE, VMAKE, TYPEOF.
#include "volm/runtime/handlers.h"
#include "volm/runtime/hotpath.h"
#include "support/format.h"
#include "volm/runtime/constant.h"
#include "volm/values/budget.h"
#include "volm/values/bytes.h"
#include "volm/values/collection.h"
#include "volm/values/decode.h"
#include "volm/values/string.h"

namespace volm::runtime {
namespace {

using exception::BuiltinException;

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

const Op* execCONST(Callscope& scope, const Op* op) {
  auto ptr = scope.GetPtrValue(op->b);
  if (!ptr) [[unlikely]]
    return scope.Raise(ptr.error());
  auto constant = scope.engine.GetConstant(*ptr);
  if (!constant) {
    return scope.Raise(exception::NewExceptionf(BuiltinException::ReferenceError, "constant {} not found: {}",
                                                support::HexUint(*ptr), constant.error().Message()));
  }
  auto value = (*constant)->Value();
  if (!value) return scope.Raise(value.error());
  scope.Write(op->a, std::move(*value));
  return scope.Next(op);
}

// The pointer was read from the instruction's word when it was decoded.
const Op* execLDPTR(Callscope& scope, const Op* op) { return Hot<Kind::LDPTR1>(CodeOf(scope), op); }

const Op* execISNULL(Callscope& scope, const Op* op) {
  scope.Write(op->a, values::Bool(values::IsNull(scope.Read(op->b))));
  return scope.Next(op);
}

const Op* execZERO(Callscope& scope, const Op* op) {
  auto zero = zeroOf(scope.Read(op->a).Type());
  if (!zero) return scope.Raise(zero.error());
  scope.Write(op->a, std::move(*zero));
  return scope.Next(op);
}

const Op* execCLEAR(Callscope& scope, const Op* op) {
  scope.memory.Unset(op->a);
  return scope.Next(op);
}

const Op* execSAME(Callscope& scope, const Op* op) {
  scope.Write(op->a, values::Bool(values::SameType(scope.Read(op->b), scope.Read(op->c))));
  return scope.Next(op);
}

const Op* execCOPY(Callscope& scope, const Op* op) {
  auto copy = values::CopyWithin(scope.Read(op->b));
  if (!copy) [[unlikely]]
    return scope.Raise(copy.error());
  scope.Write(op->a, std::move(*copy));
  return scope.Next(op);
}

// $b := a copy of the old $a, then $a := a copy of the old $b.
const Op* execSWAP(Callscope& scope, const Op* op) {
  auto oldA = values::CopyWithin(scope.Read(op->a));
  if (!oldA) [[unlikely]]
    return scope.Raise(oldA.error());
  auto oldB = values::CopyWithin(scope.Read(op->b));
  if (!oldB) [[unlikely]]
    return scope.Raise(oldB.error());
  scope.Write(op->b, std::move(*oldA));
  scope.Write(op->a, std::move(*oldB));
  return scope.Next(op);
}

// An empty register gives the null value's one byte 00.
const Op* execSERIAL(Callscope& scope, const Op* op) {
  const Register& value = scope.Read(op->b);
  if (auto room = values::ReserveData(value); !room) return scope.Raise(room.error());
  scope.Write(op->a, values::NewBytes(value.Data()));
  return scope.Next(op);
}

// $dst's current value only gives the type to decode.
const Op* execDESERIAL(Callscope& scope, const Op* op) {
  const Register src = scope.Read(op->b);
  const auto* bytes = src.As<values::Bytes>();
  if (bytes == nullptr) return scope.Raise(exception::InvalidDatatype("bytes", op->b));
  const Register& dst = scope.Read(op->a);
  if (values::IsNull(dst)) return scope.Raise(exception::NullRegister(op->a));
  auto value = values::NewRegister(dst.Type(), bytes->View());
  if (!value) {
    return scope.Raise(
        exception::NewException(BuiltinException::TypeError, "register value not created " + value.error().Message()));
  }
  scope.Write(op->a, std::move(*value));
  return scope.Next(op);
}

const Op* execMAKE(Callscope& scope, const Op* op) {
  auto ptr = scope.GetPtrValue(op->b);
  if (!ptr) [[unlikely]]
    return scope.Raise(ptr.error());
  auto type = scope.engine.GetTypedef(*ptr);
  if (!type) return scope.Raise(typedefNotFound(*ptr, type.error()));
  auto zero = zeroOf(*type);
  if (!zero) return scope.Raise(zero.error());
  scope.Write(op->a, std::move(*zero));
  return scope.Next(op);
}

// Codes 1 to 8: the types a manifest may declare.
const Op* execPMAKE(Callscope& scope, const Op* op) {
  const std::uint8_t code = op->b;
  if (code == 0 || code > 8) {
    return scope.Raise(exception::NewExceptionf(BuiltinException::TypeError, "undeclarable primitive type: {}",
                                                support::HexUint(code)));
  }
  auto zero = zeroOf(datatypes::PrimitiveType(static_cast<datatypes::PrimitiveCode>(code)));
  if (!zero) return scope.Raise(zero.error());
  scope.Write(op->a, std::move(*zero));
  return scope.Next(op);
}

const Op* execVMAKE(Callscope& scope, const Op* op) {
  auto ptr = scope.GetPtrValue(op->b);
  if (!ptr) [[unlikely]]
    return scope.Raise(ptr.error());
  auto type = scope.engine.GetTypedef(*ptr);
  if (!type) return scope.Raise(typedefNotFound(*ptr, type.error()));
  if ((*type)->Kind() != datatypes::Kind::Varray) {
    return scope.Raise(
        exception::NewExceptionf(BuiltinException::TypeError, "typedef {} is not a varray", support::HexUint(*ptr)));
  }
  const Register& size = scope.Read(op->c);
  if (size.GetTag() != Register::Tag::U64) return scope.Raise(exception::InvalidDatatype("u64", op->c));
  const std::uint64_t n = size.AsU64().Value();
  const std::uint64_t charge = perElement(n, opcode::OpCode::VMAKE);
  // A charge the fuel cannot pay ends the call with "fuel exhausted" once the
  // loop charges it; the array is not made first only to be dropped.
  if (!affordable(scope, opcode::OpCode::VMAKE, charge)) return scope.Next(op, charge);
  if (auto room = values::ReserveMemory(values::kSlotBytes * n); !room) return scope.Raise(room.error());
  auto list = values::NewVarray(*type);
  if (!list) return scope.Raise(exception::NewException(BuiltinException::TypeError, list.error().Message()));
  if (auto grown = (*list)->Grow(values::U64(n)); !grown) {
    return scope.Raise(exception::NewException(BuiltinException::ValueError, grown.error().Message()));
  }
  scope.Write(op->a, Register(std::move(*list)));
  return scope.Next(op, charge);
}

const Op* execTYPEOF(Callscope& scope, const Op* op) {
  scope.Write(op->a, values::NewString(scope.Read(op->b).Type()->String()));
  return scope.Next(op);
}

}  // namespace volm::runtime
