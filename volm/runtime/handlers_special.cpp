// JOIN, LT, GT, EQ, BOOL, STR, ADDR, LEN, AND, OR, NOT.
//
// Each of these calls a special method of its operand's type, a full method
// call with its own frame and charge before the instruction's base charge.
//
// Comparisons and truth values of bool, u64 and i64 are on the interpreter's
// hot path, and their builtin methods never fail, so for those three inline
// types the handlers compute the result in place, without building the
// call's register sets, when the call could not fail either: its frame fits
// on the stack and the fuel pays for it. The method's cost is then charged
// with the instruction's. The engine finds the methods of primitive types in
// the builtin set, which is made from the same method tables that give the
// cost here. Otherwise the full call is made, which fails the way it must.
// (The charge of the calls made in place is a plain integer, not an
// optional: a flag byte read back with the value stalls store forwarding on
// this hot path.)
#include <array>
#include <optional>
#include <string>

#include "volm/runtime/callstack.h"
#include "volm/runtime/handlers.h"
#include "volm/runtime/hotpath.h"
#include "volm/values/address.h"
#include "volm/values/method.h"
#include "volm/values/string.h"

namespace volm::runtime {
namespace {

using opcode::MethodCode;
using Tag = Register::Tag;

// The base charge of every special-method instruction (JUMPI's is its 10
// for a jump), which the fuel must pay besides the methods made in place.
constexpr std::uint64_t kCharge = opcode::Fuel(opcode::OpCode::LT);

// The builtin special methods (codes __lt__ to __bool__) of bool, u64 and i64.
class InlineMethods {
 public:
  static const InlineMethods& Get() {
    static const InlineMethods methods;
    return methods;
  }

  // The method, or nullptr when the type has none with that code (and the
  // full call raises NotImplementedError).
  const values::ValueMethod* Find(Tag tag, MethodCode code) const {
    const int t = row(tag);
    const int c = static_cast<int>(code) - static_cast<int>(MethodCode::Lt);
    return t < 0 || c < 0 || c >= kCodes ? nullptr : methods_[t][c];
  }
  // The text of the type, the scope of the method's frame.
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

}  // namespace

MethodCode specialCodeOf(const Op& op) {
  switch (op.kind == Kind::Branch ? static_cast<Kind>(op.d) : op.kind) {
    case Kind::LT: return MethodCode::Lt;
    case Kind::GT: return MethodCode::Gt;
    case Kind::EQ: return MethodCode::Eq;
    default: return MethodCode::Bool;
  }
}

std::uint64_t InlineCosts(MethodCode code) {
  std::uint64_t packed = 0;
  const Tag tags[] = {Tag::Bool, Tag::U64, Tag::I64};
  for (int row = 2; row >= 0; --row) {
    const values::ValueMethod* m = InlineMethods::Get().Find(tags[row], code);
    packed = (packed << 16) | (m != nullptr && m->cost < kNoInlineCost ? m->cost : kNoInlineCost);
  }
  return packed;
}

// The charge of `calls` calls of a builtin special method of an inline value,
// when the engine would take them all and the instruction's own `charge`
// too: the method's frame fits on the stack and the fuel left pays the
// whole. Then the calls are charged with the instruction, which on the
// engine's one thread consumes what the separate charges would. Otherwise
// kNoInline, and the handler makes the full calls, which charge and fail
// exactly as they should. The method's cost comes with the op.
std::uint64_t inlineCharge(Callscope& scope, const Op* op, Tag tag, std::uint64_t calls, std::uint64_t charge) {
  const std::uint64_t cost = InlineCost(op->imm, tag);
  if (cost == kNoInline) return kNoInline;
  if (scope.frameFits == Callscope::kUnknown) [[unlikely]] {
    // Asked once per run by pushing the method's frame and popping it again.
    const MethodCode code = specialCodeOf(*op);
    const InlineMethods& table = InlineMethods::Get();
    const bool fits = scope.engine.PushCallframe(
        Callframe(table.Scope(tag), table.Find(tag, code)->name, static_cast<std::uint8_t>(code)));
    if (fits) scope.engine.PopCallframe();
    scope.frameFits = fits ? Callscope::kFits : Callscope::kFull;
  }
  if (scope.frameFits != Callscope::kFits) [[unlikely]] return kNoInline;
  const std::uint64_t methods = calls * cost;
  if (scope.engine.FuelLevel() < methods + charge) [[unlikely]] return kNoInline;
  return methods;
}

// __bool__ of bool, u64 and i64.
bool truthOf(const Register& v) {
  switch (v.GetTag()) {
    case Tag::Bool: return v.AsBool().Value();
    case Tag::U64: return v.AsU64().Value() != 0;
    default: return v.AsI64().Value() != 0;
  }
}

namespace {

// BOOL and NOT.
template <bool Negate>
const Op* truthHandler(Callscope& scope, const Op* op) {
  const Register& v = scope.Read(op->b);
  const std::uint64_t calls = inlineCharge(scope, op, v.GetTag(), 1, kCharge);
  if (calls != kNoInline) [[likely]] {
    scope.Write(op->a, values::Bool(truthOf(v) != Negate));
    return scope.Next(op, calls);
  }
  auto r = scope.CallSpecial<bool>(MethodCode::Bool, v);
  if (!r) return scope.Pass(std::move(r.error()), 0);
  scope.Write(op->a, values::Bool(*r != Negate));
  return scope.Next(op);
}

[[gnu::noinline]] const Op* compareSlow(Callscope& scope, const Op* op, MethodCode code) {
  auto sym = scope.GetSymmetricValues(op->b, op->c);
  if (!sym) [[unlikely]]
    return scope.Raise(sym.error());
  auto r = scope.CallSpecial<bool>(code, sym->a, sym->b);
  if (!r) return scope.Pass(std::move(r.error()), 0);
  scope.Write(op->a, values::Bool(*r));
  return scope.Next(op);
}

// LT, GT and EQ. Equal inline tags are equal types.
inline const Op* compare(Callscope& scope, const Op* op, Kind kind, MethodCode code) {
  const Register& a = scope.Read(op->b);
  const Register& b = scope.Read(op->c);
  if (a.GetTag() == b.GetTag()) [[likely]] {
    const std::uint64_t calls = inlineCharge(scope, op, a.GetTag(), 1, kCharge);
    if (calls != kNoInline) [[likely]] {
      scope.Write(op->a, values::Bool(hot::Compare(kind, a, b)));
      return scope.Next(op, calls);
    }
  }
  return compareSlow(scope, op, code);
}

// AND and OR: __bool__ of a, then of b, always both.
template <class Combine>
const Op* logical(Callscope& scope, const Op* op, Combine combine) {
  {
    const Register& a = scope.Read(op->b);
    const Register& b = scope.Read(op->c);
    if (a.GetTag() == b.GetTag()) [[likely]] {
      const std::uint64_t calls = inlineCharge(scope, op, a.GetTag(), 2, kCharge);
      if (calls != kNoInline) [[likely]] {
        scope.Write(op->a, values::Bool(combine(truthOf(a), truthOf(b))));
        return scope.Next(op, calls);
      }
    }
  }
  auto sym = scope.GetSymmetricValues(op->b, op->c);
  if (!sym) [[unlikely]]
    return scope.Raise(sym.error());
  auto x = scope.CallSpecial<bool>(MethodCode::Bool, sym->a);
  if (!x) return scope.Pass(std::move(x.error()), 0);
  auto y = scope.CallSpecial<bool>(MethodCode::Bool, sym->b);
  if (!y) return scope.Pass(std::move(y.error()), 0);
  scope.Write(op->a, values::Bool(combine(*x, *y)));
  return scope.Next(op);
}

}  // namespace

const Op* execJOIN(Callscope& scope, const Op* op) {
  auto sym = scope.GetSymmetricValues(op->b, op->c);
  if (!sym) [[unlikely]]
    return scope.Raise(sym.error());
  auto r = scope.CallSpecial<Register>(MethodCode::Join, sym->a, sym->b);
  if (!r) return scope.Pass(std::move(r.error()), 0);
  scope.Write(op->a, std::move(*r));
  return scope.Next(op);
}

const Op* execLT(Callscope& scope, const Op* op) { return compare(scope, op, Kind::LT, MethodCode::Lt); }
const Op* execGT(Callscope& scope, const Op* op) { return compare(scope, op, Kind::GT, MethodCode::Gt); }
const Op* execEQ(Callscope& scope, const Op* op) { return compare(scope, op, Kind::EQ, MethodCode::Eq); }

const Op* execBOOL(Callscope& scope, const Op* op) { return truthHandler<false>(scope, op); }
const Op* execNOT(Callscope& scope, const Op* op) { return truthHandler<true>(scope, op); }

const Op* execAND(Callscope& scope, const Op* op) {
  return logical(scope, op, [](bool x, bool y) { return x && y; });
}

const Op* execOR(Callscope& scope, const Op* op) {
  return logical(scope, op, [](bool x, bool y) { return x || y; });
}

const Op* execSTR(Callscope& scope, const Op* op) {
  auto r = scope.CallSpecial<std::string>(MethodCode::Str, scope.Read(op->b));
  if (!r) return scope.Pass(std::move(r.error()), 0);
  scope.Write(op->a, values::NewString(std::move(*r)));
  return scope.Next(op);
}

const Op* execADDR(Callscope& scope, const Op* op) {
  auto r = scope.CallSpecial<support::Bytes32>(MethodCode::Addr, scope.Read(op->b));
  if (!r) return scope.Pass(std::move(r.error()), 0);
  scope.Write(op->a, values::NewAddress(*r));
  return scope.Next(op);
}

const Op* execLEN(Callscope& scope, const Op* op) {
  auto r = scope.CallSpecial<std::uint64_t>(MethodCode::Len, scope.Read(op->b));
  if (!r) return scope.Pass(std::move(r.error()), 0);
  scope.Write(op->a, values::U64(*r));
  return scope.Next(op);
}

}  // namespace volm::runtime
