// INCR, DECR, ADD, SUB, MUL, DIV, MOD, BXOR, BAND, BOR, BNOT.
//
// These dispatch on the operand type themselves, with no method call. u64
// and i64 live inline in the register handle, so their path is a tag test
// and the checked machine operation (hotpath.h, which the loop inlines); the
// 256-bit types and every failure go through the general path out of line.
#include <string_view>
#include <type_traits>

#include "volm/runtime/handlers.h"
#include "volm/runtime/hotpath.h"
#include "volm/values/int256.h"

namespace volm::runtime {
namespace {

using opcode::OpCode;
using Tag = Register::Tag;


// Stores an operation's result in dst. A raising operation charges the
// instruction's full base as well: the work was done. The destination keeps
// its old value.
template <OpCode Code, class R>
[[gnu::always_inline]] inline const Op* store(Callscope& scope, const Op* op, std::uint8_t dst, R&& result) {
  if constexpr (hot::isExpected<std::remove_cvref_t<R>>::value) {
    if (!result) [[unlikely]]
      return scope.Raise(result.error(), opcode::Fuel(Code));
    scope.Write(dst, Register(std::move(*result)));
  } else {
    scope.Write(dst, Register(std::forward<R>(result)));
  }
  return scope.Next(op);
}

// The 256-bit values and the refusals of a two-operand operation.
template <OpCode Code, class F>
[[gnu::noinline]] const Op* binarySlow(Callscope& scope, const Op* op, std::string_view word, F f) {
  auto sym = scope.GetSymmetricValues(op->b, op->c);
  if (!sym) [[unlikely]]
    return scope.Raise(sym.error());
  const Register& a = sym->a;
  const Register& b = sym->b;
  switch (a.GetTag()) {
    case Tag::U64: return store<Code>(scope, op, op->a, f(a.AsU64(), b.AsU64()));
    case Tag::I64: return store<Code>(scope, op, op->a, f(a.AsI64(), b.AsI64()));
    case Tag::Heap:
      if (const auto* x = a.As<values::U256>(); x != nullptr && b.As<values::U256>() != nullptr) {
        return store<Code>(scope, op, op->a, f(*x, *b.As<values::U256>()));
      }
      if (const auto* x = a.As<values::I256>(); x != nullptr && b.As<values::I256>() != nullptr) {
        return store<Code>(scope, op, op->a, f(*x, *b.As<values::I256>()));
      }
      break;
    default: break;
  }
  return scope.Raise(exception::InvalidOperationForType(word, *a.Type()));
}

// $a := f($b, $c). Two u64 or i64 values that do not overflow take the path
// that the loop inlines (hotpath.h); the general one does the rest.
template <OpCode Code, class F>
[[gnu::always_inline]] inline const Op* binary(Callscope& scope, const Op* op, std::string_view word, F f) {
  if (hot::Binary(scope.memory.Data(), op, f)) [[likely]]
    return scope.Next(op);
  return binarySlow<Code>(scope, op, word, f);
}

// $dst := f($src); INCR and DECR pass their one register as both.
template <OpCode Code, class F>
[[gnu::always_inline]] inline const Op* unary(Callscope& scope, const Op* op, std::uint8_t dst, std::uint8_t src,
                                              std::string_view word, F f) {
  if (hot::Unary(scope.memory.Data(), dst, src, f)) [[likely]]
    return scope.Next(op);
  const Register& v = scope.Read(src);
  switch (v.GetTag()) {
    case Tag::U64: return store<Code>(scope, op, dst, f(v.AsU64()));
    case Tag::I64: return store<Code>(scope, op, dst, f(v.AsI64()));
    case Tag::Heap:
      if (const auto* x = v.As<values::U256>()) return store<Code>(scope, op, dst, f(*x));
      if (const auto* x = v.As<values::I256>()) return store<Code>(scope, op, dst, f(*x));
      break;
    default: break;
  }
  return scope.Raise(exception::InvalidOperationForType(word, *v.Type()));
}

}  // namespace

const Op* execINCR(Callscope& scope, const Op* op) {
  return unary<OpCode::INCR>(scope, op, op->a, op->a, "increment", [](const auto& x) { return x.Incr(); });
}

const Op* execDECR(Callscope& scope, const Op* op) {
  return unary<OpCode::DECR>(scope, op, op->a, op->a, "decrement", [](const auto& x) { return x.Decr(); });
}

const Op* execADD(Callscope& scope, const Op* op) {
  return binary<OpCode::ADD>(scope, op, "add", [](const auto& x, const auto& y) { return x.Add(y); });
}

const Op* execSUB(Callscope& scope, const Op* op) {
  return binary<OpCode::SUB>(scope, op, "subtract", [](const auto& x, const auto& y) { return x.Sub(y); });
}

const Op* execMUL(Callscope& scope, const Op* op) {
  return binary<OpCode::MUL>(scope, op, "multiply", [](const auto& x, const auto& y) { return x.Mul(y); });
}

const Op* execDIV(Callscope& scope, const Op* op) {
  return binary<OpCode::DIV>(scope, op, "divide", [](const auto& x, const auto& y) { return x.Div(y); });
}

const Op* execMOD(Callscope& scope, const Op* op) {
  return binary<OpCode::MOD>(scope, op, "modulo divide", [](const auto& x, const auto& y) { return x.Mod(y); });
}

const Op* execBXOR(Callscope& scope, const Op* op) {
  return binary<OpCode::BXOR>(scope, op, "bxor", [](const auto& x, const auto& y) { return x.Bxor(y); });
}

const Op* execBAND(Callscope& scope, const Op* op) {
  return binary<OpCode::BAND>(scope, op, "band", [](const auto& x, const auto& y) { return x.Band(y); });
}

const Op* execBOR(Callscope& scope, const Op* op) {
  return binary<OpCode::BOR>(scope, op, "bor", [](const auto& x, const auto& y) { return x.Bor(y); });
}

const Op* execBNOT(Callscope& scope, const Op* op) {
  return unary<OpCode::BNOT>(scope, op, op->a, op->b, "bnot", [](const auto& x) { return x.Bnot(); });
}

}  // namespace volm::runtime
