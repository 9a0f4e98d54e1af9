// JOIN, LT, GT, EQ, BOOL, STR, ADDR, LEN, AND, OR, NOT.
//
// Each of these calls a special method of its operand's type, a full method
// call with its own frame and charge before the handler's charge of 10.
//
// Comparisons and truth values of bool, u64 and i64 are on the interpreter's
// hot path, and their builtin methods never fail, so for those three inline
// types the handlers do what the call would do without building its register
// sets: push the method's frame, charge its cost, pop the frame, compute the
// result in place. The engine finds the methods of primitive types in the
// builtin set, which is made from the same method tables that give the cost
// here. When the engine refuses the frame or the charge, nothing has changed
// and the full call is made, which fails the same way with its exception.
#include <array>
#include <optional>
#include <string>

#include "volm/runtime/callstack.h"
#include "volm/runtime/handlers.h"
#include "volm/values/address.h"
#include "volm/values/method.h"
#include "volm/values/string.h"

namespace volm::runtime {
namespace {

using opcode::MethodCode;
using Tag = Register::Tag;

constexpr std::uint64_t kCharge = 10;

// The builtin special methods (codes __lt__ to __bool__) of bool, u64 and i64.
class InlineMethods {
 public:
  static const InlineMethods& Get() {
    static const InlineMethods methods;
    return methods;
  }

  // The method and its frame scope, or nullptr when the type has no such
  // method (and the full call raises NotImplementedError).
  const values::ValueMethod* Find(Tag tag, MethodCode code) const {
    const int t = row(tag);
    const int c = static_cast<int>(code) - static_cast<int>(MethodCode::Lt);
    return t < 0 || c < 0 || c >= kCodes ? nullptr : methods_[t][c];
  }
  std::string_view Scope(Tag tag) const { return scopes_[row(tag)]; }

 private:
  static constexpr int kCodes = 4;  // __lt__, __gt__, __eq__, __bool__

  InlineMethods() {
    const values::MethodTable* tables[] = {&values::BoolMethods(), &values::U64Methods(), &values::I64Methods()};
    for (int t = 0; t < 3; ++t) {
      for (int c = 0; c < kCodes; ++c) {
        methods_[t][c] = tables[t]->Lookup(static_cast<MethodCode>(static_cast<int>(MethodCode::Lt) + c));
      }
    }
    scopes_ = {values::Bool().Type()->String(), values::U64().Type()->String(), values::I64().Type()->String()};
  }

  static int row(Tag tag) {
    switch (tag) {
      case Tag::Bool: return 0;
      case Tag::U64: return 1;
      case Tag::I64: return 2;
      default: return -1;
    }
  }

  std::array<std::array<const values::ValueMethod*, kCodes>, 3> methods_{};
  std::array<std::string, 3> scopes_;
};

// The frame and charge of a builtin method of an inline value; false, with
// nothing changed, when the engine refuses either.
bool chargeInline(Engine& engine, Tag tag, MethodCode code) {
  const InlineMethods& table = InlineMethods::Get();
  const values::ValueMethod* method = table.Find(tag, code);
  if (method == nullptr) return false;
  if (!engine.PushCallframe(Callframe(table.Scope(tag), method->Name, static_cast<std::uint8_t>(code)))) {
    return false;
  }
  const bool paid = engine.FuelBurn(method->Cost);
  engine.PopCallframe();
  return paid;
}

// The truth value by __bool__ of the value's type.
Expected<bool> truth(Callscope& scope, const Register& v) {
  switch (v.GetTag()) {
    case Tag::Bool:
      if (chargeInline(scope.engine, Tag::Bool, MethodCode::Bool)) return v.AsBool().Value();
      break;
    case Tag::U64:
      if (chargeInline(scope.engine, Tag::U64, MethodCode::Bool)) return v.AsU64().Value() != 0;
      break;
    case Tag::I64:
      if (chargeInline(scope.engine, Tag::I64, MethodCode::Bool)) return v.AsI64().Value() != 0;
      break;
    default: break;
  }
  return scope.callMethodBool(v);
}

template <class T>
bool compareValues(MethodCode code, T x, T y) {
  switch (code) {
    case MethodCode::Lt: return x < y;
    case MethodCode::Gt: return x > y;
    default: return x == y;
  }
}

// The comparison of two inline values of one type, when it could be made
// in place.
std::optional<bool> compareInline(Engine& engine, MethodCode code, const Register& a, const Register& b) {
  if (a.GetTag() != b.GetTag() || !chargeInline(engine, a.GetTag(), code)) return std::nullopt;
  switch (a.GetTag()) {
    case Tag::Bool: return compareValues(code, a.AsBool().Value(), b.AsBool().Value());
    case Tag::U64: return compareValues(code, a.AsU64().Value(), b.AsU64().Value());
    default: return compareValues(code, a.AsI64().Value(), b.AsI64().Value());
  }
}

[[gnu::noinline]] Continuity compareSlow(Callscope& scope, Args args, MethodCode code) {
  auto sym = scope.getSymmetricValues(args[1], args[2]);
  if (!sym) [[unlikely]] return scope.raise(sym.error());
  auto r = scope.callMethodCompare(code, sym->a, sym->b);
  if (!r) return continueException(0, std::move(r.error()));
  scope.write(args[0], values::Bool(*r));
  return continueOk(kCharge);
}

inline Continuity compare(Callscope& scope, Args args, MethodCode code) {
  if (auto r = compareInline(scope.engine, code, scope.read(args[1]), scope.read(args[2]))) [[likely]] {
    scope.write(args[0], values::Bool(*r));
    return continueOk(kCharge);
  }
  return compareSlow(scope, args, code);
}

// AND and OR: __bool__ of a, then of b, always both.
template <class Combine>
Continuity logical(Callscope& scope, Args args, Combine combine) {
  auto sym = scope.getSymmetricValues(args[1], args[2]);
  if (!sym) [[unlikely]] return scope.raise(sym.error());
  auto x = truth(scope, sym->a);
  if (!x) return continueException(0, std::move(x.error()));
  auto y = truth(scope, sym->b);
  if (!y) return continueException(0, std::move(y.error()));
  scope.write(args[0], values::Bool(combine(*x, *y)));
  return continueOk(kCharge);
}

}  // namespace

Continuity opJOIN(Callscope& scope, Args args) {
  auto sym = scope.getSymmetricValues(args[1], args[2]);
  if (!sym) [[unlikely]] return scope.raise(sym.error());
  auto r = scope.callMethodJoin(sym->a, sym->b);
  if (!r) return continueException(0, std::move(r.error()));
  scope.write(args[0], std::move(*r));
  return continueOk(kCharge);
}

Continuity opLT(Callscope& scope, Args args) { return compare(scope, args, MethodCode::Lt); }
Continuity opGT(Callscope& scope, Args args) { return compare(scope, args, MethodCode::Gt); }
Continuity opEQ(Callscope& scope, Args args) { return compare(scope, args, MethodCode::Eq); }

Continuity opBOOL(Callscope& scope, Args args) {
  auto r = truth(scope, scope.read(args[1]));
  if (!r) return continueException(0, std::move(r.error()));
  scope.write(args[0], values::Bool(*r));
  return continueOk(kCharge);
}

Continuity opNOT(Callscope& scope, Args args) {
  auto r = truth(scope, scope.read(args[1]));
  if (!r) return continueException(0, std::move(r.error()));
  scope.write(args[0], values::Bool(!*r));
  return continueOk(kCharge);
}

Continuity opAND(Callscope& scope, Args args) {
  return logical(scope, args, [](bool x, bool y) { return x && y; });
}

Continuity opOR(Callscope& scope, Args args) {
  return logical(scope, args, [](bool x, bool y) { return x || y; });
}

Continuity opSTR(Callscope& scope, Args args) {
  auto r = scope.callMethodStr(scope.read(args[1]));
  if (!r) return continueException(0, std::move(r.error()));
  scope.write(args[0], values::NewString(std::move(*r)));
  return continueOk(kCharge);
}

Continuity opADDR(Callscope& scope, Args args) {
  auto r = scope.callMethodAddr(scope.read(args[1]));
  if (!r) return continueException(0, std::move(r.error()));
  scope.write(args[0], values::NewAddress(*r));
  return continueOk(kCharge);
}

Continuity opLEN(Callscope& scope, Args args) {
  auto r = scope.callMethodLen(scope.read(args[1]));
  if (!r) return continueException(0, std::move(r.error()));
  scope.write(args[0], values::U64(*r));
  return continueOk(kCharge);
}

}  // namespace volm::runtime
