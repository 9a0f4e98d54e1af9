// CONST, LDPTR1-8, ISNULL, ZERO, CLEAR, SAME, COPY, SWAP, SERIAL, DESERIAL,
// MAKE, PMAKE, VMAKE, TYPEOF.
#include <optional>

#include "volm/runtime/handlers.h"
#include "volm/values/bytes.h"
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

}  // namespace

Continuity opLDPTR(Callscope& scope, Args args) {
  const auto ptr = ptrdecode(args.subspan(1));
  if (!ptr) [[unlikely]] {
    return scope.raise(exception::NewException(BuiltinException::OverflowError, "pointer value exceeds 8 bytes"));
  }
  scope.write(args[0], values::Pointer(*ptr));
  return continueOk(2 * args.size() + 6);
}

Continuity opISNULL(Callscope& scope, Args args) {
  scope.write(args[0], values::Bool(values::IsNull(scope.read(args[1]))));
  return continueOk(5);
}

Continuity opCLEAR(Callscope& scope, Args args) {
  scope.memory.Unset(args[0]);
  return continueOk(5);
}

Continuity opSAME(Callscope& scope, Args args) {
  scope.write(args[0], values::Bool(values::SameType(scope.read(args[1]), scope.read(args[2]))));
  return continueOk(5);
}

Continuity opCOPY(Callscope& scope, Args args) {
  scope.write(args[0], scope.read(args[1]).Copy());
  return continueOk(5);
}

// $b := a copy of the old $a, then $a := a copy of the old $b.
Continuity opSWAP(Callscope& scope, Args args) {
  Register oldA = scope.read(args[0]).Copy();
  Register oldB = scope.read(args[1]).Copy();
  scope.write(args[1], std::move(oldA));
  scope.write(args[0], std::move(oldB));
  return continueOk(5);
}

// An empty register gives the null value's one byte 00.
Continuity opSERIAL(Callscope& scope, Args args) {
  scope.write(args[0], values::NewBytes(scope.read(args[1]).Data()));
  return continueOk(20);
}

Continuity opTYPEOF(Callscope& scope, Args args) {
  scope.write(args[0], values::NewString(scope.read(args[1]).Type()->String()));
  return continueOk(20);
}

}  // namespace volm::runtime
