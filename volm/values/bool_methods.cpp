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

Expected<RegisterSet> truth(const RegisterSet& in) { return Result(Scalar<Bool>(in, 0)); }

Expected<RegisterSet> str(const RegisterSet& in) {
  return Result(NewString(Scalar<Bool>(in, 0).Value() ? "true" : "false"));
}

}  // namespace

// No __lt__ or __gt__: booleans are not ordered.
const MethodTable& BoolMethods() {
  static const MethodTable table = [] {
    const auto& boolean = methods::Prim(PrimitiveCode::Bool);
    MethodTable::Builder b(boolean);
    b.Add(MethodCode::Join, 20, {{"other", boolean}}, {{"result", boolean}}, join);
    b.Add(MethodCode::Eq, 10, {{"other", boolean}}, {{"result", boolean}}, eq);
    b.Add(MethodCode::Bool, 10, {}, {{"result", boolean}}, truth);
    b.Add(MethodCode::Str, 10, {}, {{"result", methods::Prim(PrimitiveCode::String)}}, str);
    return std::move(b).Build();
  }();
  return table;
}

}  // namespace volm::values
