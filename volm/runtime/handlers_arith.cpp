// INCR, DECR, ADD, SUB, MUL, DIV, MOD, BXOR, BAND, BOR, BNOT.
//
// These dispatch on the operand type themselves, with no method call. u64
// and i64 live inline in the register handle, so their path is a tag test
// and the checked machine operation; the 256-bit types and every failure go
// through the general path out of line.
#include <string_view>
#include <type_traits>

#include "volm/runtime/handlers.h"
#include "volm/values/int256.h"

namespace volm::runtime {
namespace {

using opcode::OpCode;
using Tag = Register::Tag;

template <class T>
struct isExpected : std::false_type {};
template <class T>
struct isExpected<Expected<T>> : std::true_type {};

// Stores an operation's result in dst. A raising operation charges the
// instruction's full base as well: the work was done. The destination keeps
// its old value.
template <OpCode Code, class R>
[[gnu::always_inline]] inline Continuity store(Callscope& scope, std::uint8_t dst, R&& result) {
  if constexpr (isExpected<std::remove_cvref_t<R>>::value) {
    if (!result) [[unlikely]] return scope.raise(result.error(), opcode::Fuel(Code));
    scope.write(dst, Register(std::move(*result)));
  } else {
    scope.write(dst, Register(std::forward<R>(result)));
  }
  return continueOk(0);
}

// The 256-bit values and the refusals of a two-operand operation.
template <OpCode Code, class Op>
[[gnu::noinline]] Continuity binarySlow(Callscope& scope, Args args, std::string_view word, Op op) {
  auto sym = scope.getSymmetricValues(args[1], args[2]);
  if (!sym) [[unlikely]] return scope.raise(sym.error());
  const Register& a = sym->a;
  const Register& b = sym->b;
  switch (a.GetTag()) {
    case Tag::U64: return store<Code>(scope, args[0], op(a.AsU64(), b.AsU64()));
    case Tag::I64: return store<Code>(scope, args[0], op(a.AsI64(), b.AsI64()));
    case Tag::Heap:
      if (const auto* x = a.As<values::U256>(); x != nullptr && b.As<values::U256>() != nullptr) {
        return store<Code>(scope, args[0], op(*x, *b.As<values::U256>()));
      }
      if (const auto* x = a.As<values::I256>(); x != nullptr && b.As<values::I256>() != nullptr) {
        return store<Code>(scope, args[0], op(*x, *b.As<values::I256>()));
      }
      break;
    default: break;
  }
  return scope.raise(exception::InvalidOperationForType(word, *a.Type()));
}

// $dst := op(a, b). Equal inline tags are equal types, so the symmetry test
// of the general path is already answered for them.
template <OpCode Code, class Op>
[[gnu::always_inline]] inline Continuity binary(Callscope& scope, Args args, std::string_view word, Op op) {
  const Register& a = scope.read(args[1]);
  const Register& b = scope.read(args[2]);
  if (a.GetTag() == b.GetTag()) [[likely]] {
    if (a.GetTag() == Tag::U64) return store<Code>(scope, args[0], op(a.AsU64(), b.AsU64()));
    if (a.GetTag() == Tag::I64) return store<Code>(scope, args[0], op(a.AsI64(), b.AsI64()));
  }
  return binarySlow<Code>(scope, args, word, op);
}

// $dst := op($src); INCR and DECR pass their one register as both.
template <OpCode Code, class Op>
[[gnu::always_inline]] inline Continuity unary(Callscope& scope, std::uint8_t dst, std::uint8_t src, std::string_view word, Op op) {
  const Register& v = scope.read(src);
  switch (v.GetTag()) {
    case Tag::U64: return store<Code>(scope, dst, op(v.AsU64()));
    case Tag::I64: return store<Code>(scope, dst, op(v.AsI64()));
    case Tag::Heap:
      if (const auto* x = v.As<values::U256>()) return store<Code>(scope, dst, op(*x));
      if (const auto* x = v.As<values::I256>()) return store<Code>(scope, dst, op(*x));
      break;
    default: break;
  }
  return scope.raise(exception::InvalidOperationForType(word, *v.Type()));
}

}  // namespace

Continuity execINCR(Callscope& scope, Args args) {
  return unary<OpCode::INCR>(scope, args[0], args[0], "increment", [](const auto& x) { return x.Incr(); });
}

Continuity execDECR(Callscope& scope, Args args) {
  return unary<OpCode::DECR>(scope, args[0], args[0], "decrement", [](const auto& x) { return x.Decr(); });
}

Continuity execADD(Callscope& scope, Args args) {
  return binary<OpCode::ADD>(scope, args, "add", [](const auto& x, const auto& y) { return x.Add(y); });
}

Continuity execSUB(Callscope& scope, Args args) {
  return binary<OpCode::SUB>(scope, args, "subtract", [](const auto& x, const auto& y) { return x.Sub(y); });
}

Continuity execMUL(Callscope& scope, Args args) {
  return binary<OpCode::MUL>(scope, args, "multiply", [](const auto& x, const auto& y) { return x.Mul(y); });
}

Continuity execDIV(Callscope& scope, Args args) {
  return binary<OpCode::DIV>(scope, args, "divide", [](const auto& x, const auto& y) { return x.Div(y); });
}

Continuity execMOD(Callscope& scope, Args args) {
  return binary<OpCode::MOD>(scope, args, "modulo divide", [](const auto& x, const auto& y) { return x.Mod(y); });
}

Continuity execBXOR(Callscope& scope, Args args) {
  return binary<OpCode::BXOR>(scope, args, "bxor", [](const auto& x, const auto& y) { return x.Bxor(y); });
}

Continuity execBAND(Callscope& scope, Args args) {
  return binary<OpCode::BAND>(scope, args, "band", [](const auto& x, const auto& y) { return x.Band(y); });
}

Continuity execBOR(Callscope& scope, Args args) {
  return binary<OpCode::BOR>(scope, args, "bor", [](const auto& x, const auto& y) { return x.Bor(y); });
}

Continuity execBNOT(Callscope& scope, Args args) {
  return unary<OpCode::BNOT>(scope, args[0], args[1], "bnot", [](const auto& x) { return x.Bnot(); });
}

}  // namespace volm::runtime
