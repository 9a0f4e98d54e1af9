/*
 * Supplies the operations the VM runs on booleans. Each function takes its operands from a
 * register set, the receiver in slot 0 and a second operand, if there is one, in slot 1, and wraps
 * a single result. kMethods ties the functions to method codes and to their argument and result
 * types, and BoolMethods hands out the finished table.
 */
#include "volm/values/method.h"
#include "volm/values/methods_common.h"
#include "volm/values/string.h"

namespace volm::values {
namespace {

using datatypes::PrimitiveCode;
using methods::Result;
using methods::Scalar;
using opcode::MethodCode;

// Joining two booleans is their logical and.
Expected<RegisterSet> join(const RegisterSet& in) { return Result(Scalar<Bool>(in, 0).And(Scalar<Bool>(in, 1))); }

Expected<RegisterSet> eq(const RegisterSet& in) { return Result(Bool(Scalar<Bool>(in, 0) == Scalar<Bool>(in, 1))); }

// The receiver is already a Bool, so it is its own truth value.
Expected<RegisterSet> truth(const RegisterSet& in) { return Result(Scalar<Bool>(in, 0)); }

Expected<RegisterSet> str(const RegisterSet& in) {
  return Result(NewString(Scalar<Bool>(in, 0).Value() ? "true" : "false"));
}

// No __lt__ or __gt__: booleans are not ordered.
constexpr ValueMethod kMethods[] = {
    SpecialMethod(MethodCode::Join, 20, {{"other", PrimitiveCode::Bool}}, {{"result", PrimitiveCode::Bool}}, join),
    SpecialMethod(MethodCode::Eq, 10, {{"other", PrimitiveCode::Bool}}, {{"result", PrimitiveCode::Bool}}, eq),
    SpecialMethod(MethodCode::Bool, 10, {}, {{"result", PrimitiveCode::Bool}}, truth),
    SpecialMethod(MethodCode::Str, 10, {}, {{"result", PrimitiveCode::String}}, str),
};

constexpr MethodTable kTable(OwnerOf<PrimitiveCode::Bool>, kMethods);

}  // namespace

const MethodTable& BoolMethods() { return kTable; }

}  // namespace volm::values
