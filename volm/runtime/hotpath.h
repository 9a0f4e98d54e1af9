#pragma once
// The common cases of the instructions that loops are made of, written to be
// inlined into the interpreter loop: u64 and i64 arithmetic that does not
// overflow, pointer loads, jumps to a DEST, comparisons of bool, u64 and
// i64, and the moves of a call's inputs, outputs and call-argument values. Hot<K> answers the Op to run next when its case applies and nullptr
// otherwise; the kind's handler, which starts with the same Hot<K>, then
// does the rest (other types, raises). So both paths run one piece of code.
#include <cstdint>
#include <type_traits>

#include "volm/runtime/callscope.h"
#include "volm/runtime/program.h"
#include "volm/values/class.h"

namespace volm::runtime {

// What the common cases work on: the run's registers and its decoded code
// (none when single instructions run on their own).
struct Code {
  Register* regs;
  const Op* ops;
  std::uint64_t len;
};

inline Code CodeOf(Callscope& scope) {
  const Program* p = scope.program;
  return {scope.memory.Data(), p != nullptr ? p->Ops() : nullptr, p != nullptr ? p->Len() : 0};
}

namespace hot {

using Tag = Register::Tag;

template <class T>
struct isExpected : std::false_type {};
template <class T>
struct isExpected<Expected<T>> : std::true_type {};

// Stores an operation's result unless it failed (an Expected without value).
template <class R>
[[gnu::always_inline]] inline bool Store(Register& dst, R&& r) {
  if constexpr (isExpected<std::remove_cvref_t<R>>::value) {
    if (!r) [[unlikely]] return false;
    dst = *r;
  } else {
    dst = r;
  }
  return true;
}

// $a := f($b, $c) for two u64 or two i64 values, when f does not fail.
template <class F>
[[gnu::always_inline]] inline bool Binary(Register* regs, const Op* op, F f) {
  const Register& x = regs[op->b];
  const Register& y = regs[op->c];
  if (x.GetTag() != y.GetTag()) return false;
  if (x.GetTag() == Tag::U64) return Store(regs[op->a], f(x.AsU64(), y.AsU64()));
  if (x.GetTag() == Tag::I64) return Store(regs[op->a], f(x.AsI64(), y.AsI64()));
  return false;
}

// $dst := f($src) for a u64 or an i64 value, when f does not fail.
template <class F>
[[gnu::always_inline]] inline bool Unary(Register* regs, std::uint8_t dst, std::uint8_t src, F f) {
  const Register& x = regs[src];
  if (x.GetTag() == Tag::U64) return Store(regs[dst], f(x.AsU64()));
  if (x.GetTag() == Tag::I64) return Store(regs[dst], f(x.AsI64()));
  return false;
}

template <class T>
[[gnu::always_inline]] inline bool compareValues(Kind kind, T x, T y) {
  switch (kind) {
    case Kind::LT: return x < y;
    case Kind::GT: return x > y;
    default: return x == y;
  }
}

// LT, GT or EQ (by kind) of two bool, u64 or i64 values of one tag.
[[gnu::always_inline]] inline bool Compare(Kind kind, const Register& a, const Register& b) {
  switch (a.GetTag()) {
    case Tag::Bool: return compareValues(kind, a.AsBool().Value(), b.AsBool().Value());
    case Tag::U64: return compareValues(kind, a.AsU64().Value(), b.AsU64().Value());
    default: return compareValues(kind, a.AsI64().Value(), b.AsI64().Value());
  }
}

// The DEST that the pointer in register reg names, or nullptr when the
// register holds no pointer or the line is no DEST of the code.
[[gnu::always_inline]] inline const Op* Target(const Code& code, std::uint8_t reg) {
  const Register& p = code.regs[reg];
  if (p.GetTag() != Tag::Ptr) return nullptr;
  const std::uint64_t line = p.AsPointer().Value();
  if (line >= code.len) return nullptr;
  const Op* dest = code.ops + line;
  return dest->kind == Kind::DEST ? dest : nullptr;
}

inline constexpr auto kAdd = [](const auto& x, const auto& y) { return x.Add(y); };
inline constexpr auto kSub = [](const auto& x, const auto& y) { return x.Sub(y); };
inline constexpr auto kIncr = [](const auto& x) { return x.Incr(); };
inline constexpr auto kDecr = [](const auto& x) { return x.Decr(); };

}  // namespace hot

template <Kind K>
[[gnu::always_inline]] inline const Op* Hot(const Code&, const Op*) {
  return nullptr;
}
template <>
[[gnu::always_inline]] inline const Op* Hot<Kind::ADD>(const Code& code, const Op* op) {
  return hot::Binary(code.regs, op, hot::kAdd) ? op + 1 : nullptr;
}
template <>
[[gnu::always_inline]] inline const Op* Hot<Kind::SUB>(const Code& code, const Op* op) {
  return hot::Binary(code.regs, op, hot::kSub) ? op + 1 : nullptr;
}
template <>
[[gnu::always_inline]] inline const Op* Hot<Kind::INCR>(const Code& code, const Op* op) {
  return hot::Unary(code.regs, op->a, op->a, hot::kIncr) ? op + 1 : nullptr;
}
template <>
[[gnu::always_inline]] inline const Op* Hot<Kind::DECR>(const Code& code, const Op* op) {
  return hot::Unary(code.regs, op->a, op->a, hot::kDecr) ? op + 1 : nullptr;
}
// Every LDPTR kind: the pointer was read when the code was decoded.
template <>
[[gnu::always_inline]] inline const Op* Hot<Kind::LDPTR1>(const Code& code, const Op* op) {
  code.regs[op->a] = values::Pointer(op->imm);
  return op + 1;
}
template <>
[[gnu::always_inline]] inline const Op* Hot<Kind::JUMP>(const Code& code, const Op* op) {
  return hot::Target(code, op->a);
}
// A call-argument value that only the register holds is emptied for the
// new one: no holder can tell the two apart, and its slots go as they
// would when the register let go of it.
template <>
[[gnu::always_inline]] inline const Op* Hot<Kind::CARGS>(const Code& code, const Op* op) {
  auto* args = code.regs[op->a].As<values::Callargs>();
  if (args == nullptr || args->Shared()) return nullptr;
  args->Registers().Clear();
  return op + 1;
}
// The fields of a call-argument value, its slots.
template <>
[[gnu::always_inline]] inline const Op* Hot<Kind::GETFLD>(const Code& code, const Op* op) {
  const auto* args = code.regs[op->b].As<values::Callargs>();
  if (args == nullptr) return nullptr;
  // Copied first: $a may be the register that holds the value.
  Register field = args->Registers().Get(op->c);
  code.regs[op->a] = std::move(field);
  return op + 1;
}
template <>
[[gnu::always_inline]] inline const Op* Hot<Kind::SETFLD>(const Code& code, const Op* op) {
  auto* args = code.regs[op->a].As<values::Callargs>();
  if (args == nullptr) return nullptr;
  args->Registers().Set(op->b, code.regs[op->c]);
  return op + 1;
}

// The same for the kinds whose common case also needs the level's inputs
// or outputs.
template <Kind K>
[[gnu::always_inline]] inline const Op* Hot(const Code& code, const Op* op, Callscope&) {
  return Hot<K>(code, op);
}
// A register that holds nothing reads as Null, and is stored as Null.
template <>
[[gnu::always_inline]] inline const Op* Hot<Kind::OBTAIN>(const Code& code, const Op* op, Callscope& scope) {
  code.regs[op->a] = scope.inputs.Get(op->b);
  return op + 1;
}
template <>
[[gnu::always_inline]] inline const Op* Hot<Kind::YIELD>(const Code& code, const Op* op, Callscope& scope) {
  scope.outputs.Set(op->b, code.regs[op->a]);
  return op + 1;
}

}  // namespace volm::runtime
