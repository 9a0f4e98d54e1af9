// SIZEOF, GETFLD, SETFLD, GETIDX, SETIDX, GROW, SLICE, APPEND, POPEND,
// HASKEY, MERGE.
//
// The element and field rules belong to the value types; these handlers pick
// the operation by the operand's kind and pass the value's answer on.
// Composite values change in place, so every holder of the same value sees
// the change; the changing handlers also store the value back into their own
// register. A register is read into a handle of its own before anything is
// written, since a write may move the registers that a read refers to.
#include <limits>

#include "volm/runtime/handlers.h"
#include "volm/runtime/hotpath.h"
#include "volm/runtime/hotpath.h"
#include "volm/values/budget.h"
#include "volm/values/class.h"
#include "volm/values/collection.h"

namespace volm::runtime {
namespace {

using exception::BuiltinException;

// The class values and call-argument values that GETFLD and SETFLD address
// by slot; nullptr for any other value (the context objects are slotted
// too, but not for these instructions).
values::Slotted* fieldsOf(const Register& v) {
  if (v.As<values::Class>() != nullptr || v.As<values::Callargs>() != nullptr) return v.AsSlotted();
  return nullptr;
}

const Op* notA(Callscope& scope, std::string_view what, std::uint8_t reg) {
  return scope.Raise(exception::InvalidDatatype(what, reg));
}

// The kind text of the type, for the operands of SLICE and MERGE that are
// neither arrays nor variable arrays nor mappings.
const Op* notAKind(Callscope& scope, const Register& v, std::uint8_t reg) {
  return notA(scope, datatypes::String(v.Type()->Kind()), reg);
}

}  // namespace

const Op* execSIZEOF(Callscope& scope, const Op* op) {
  const Register& v = scope.Read(op->b);
  if (values::IsNull(v)) return scope.Raise(exception::NullRegister(op->b));
  std::uint64_t size;
  if (const values::Collection* c = v.AsCollection()) {
    size = c->Size().Value();
  } else if (const auto* obj = v.As<values::Class>()) {
    // All fields of the class, written or not; a class may have 256.
    size = obj->Size().Value();
  } else {
    return notA(scope, "sizeable", op->b);
  }
  scope.Write(op->a, values::U64(size));
  return scope.Next(op);
}

// Call-argument values, read and filled around every call, take the short
// way to their slots; neither way raises for them.
const Op* execGETFLD(Callscope& scope, const Op* op) {
  if (const Op* next = Hot<Kind::GETFLD>(CodeOf(scope), op)) [[likely]] return next;
  values::Slotted* obj = fieldsOf(scope.Read(op->b));
  if (obj == nullptr) return notA(scope, "class", op->b);
  auto field = obj->Get(op->c);
  if (!field) return scope.Pass(std::move(field.error()), 0);
  scope.Write(op->a, std::move(*field));
  return scope.Next(op);
}

const Op* execSETFLD(Callscope& scope, const Op* op) {
  if (const Op* next = Hot<Kind::SETFLD>(CodeOf(scope), op)) [[likely]] return next;
  Register obj = scope.Read(op->a);
  values::Slotted* fields = fieldsOf(obj);
  if (fields == nullptr) return notA(scope, "class", op->a);
  if (auto done = fields->Set(op->b, scope.Read(op->c)); !done) {
    return scope.Pass(std::move(done.error()), 0);
  }
  scope.Write(op->a, std::move(obj));
  return scope.Next(op);
}

const Op* execGETIDX(Callscope& scope, const Op* op) {
  values::Collection* col = scope.Read(op->b).AsCollection();
  if (col == nullptr) return notA(scope, "collection", op->b);
  auto elem = col->Get(scope.Read(op->c));
  if (!elem) return scope.Pass(std::move(elem.error()), 0);
  scope.Write(op->a, std::move(*elem));
  return scope.Next(op);
}

const Op* execSETIDX(Callscope& scope, const Op* op) {
  Register col = scope.Read(op->a);
  values::Collection* elems = col.AsCollection();
  if (elems == nullptr) return notA(scope, "collection", op->a);
  if (auto done = elems->Set(scope.Read(op->b), scope.Read(op->c)); !done) {
    return scope.Pass(std::move(done.error()), 0);
  }
  scope.Write(op->a, std::move(col));
  return scope.Next(op);
}

const Op* execGROW(Callscope& scope, const Op* op) {
  Register arr = scope.Read(op->a);
  auto* list = arr.As<values::Varray>();
  if (list == nullptr) return notA(scope, "varray", op->a);
  const Register& size = scope.Read(op->b);
  if (size.GetTag() != Register::Tag::U64) return notA(scope, "u64", op->b);
  const std::uint64_t n = size.AsU64().Value();
  const std::uint64_t charge = perElement(n, opcode::OpCode::GROW);
  // A charge the fuel cannot pay ends the call with "fuel exhausted" once the
  // loop charges it; the elements are not made first only to be dropped.
  if (!affordable(scope, opcode::OpCode::GROW, charge)) return scope.Next(op, charge);
  if (auto room = values::ReserveMemory(values::kSlotBytes * n); !room) return scope.Raise(room.error());
  if (auto grown = list->Grow(values::U64(n)); !grown) {
    return scope.Raise(exception::NewException(BuiltinException::ValueError, grown.error().Message()));
  }
  scope.Write(op->a, std::move(arr));
  return scope.Next(op, charge);
}

const Op* execSLICE(Callscope& scope, const Op* op) {
  const Register& list = scope.Read(op->b);
  if (values::IsNull(list)) return scope.Raise(exception::NullRegister(op->b));
  const Register& start = scope.Read(op->c);
  const Register& stop = scope.Read(op->d);
  Expected<values::Ref<values::Varray>> part;
  if (const auto* arr = list.As<values::Array>()) {
    part = arr->Slice(start, stop);
  } else if (const auto* varr = list.As<values::Varray>()) {
    part = varr->Slice(start, stop);
  } else {
    return notAKind(scope, list, op->b);
  }
  if (!part) return scope.Raise(part.error());
  scope.Write(op->a, std::move(*part));
  return scope.Next(op);
}

const Op* execAPPEND(Callscope& scope, const Op* op) {
  Register arr = scope.Read(op->a);
  auto* list = arr.As<values::Varray>();
  if (list == nullptr) return notA(scope, "varray", op->a);
  if (auto done = list->Append(scope.Read(op->b)); !done) {
    return scope.Raise(exception::NewException(BuiltinException::TypeError, done.error().Message()));
  }
  scope.Write(op->a, std::move(arr));
  return scope.Next(op);
}

const Op* execPOPEND(Callscope& scope, const Op* op) {
  Register arr = scope.Read(op->b);
  auto* list = arr.As<values::Varray>();
  if (list == nullptr) return notA(scope, "varray", op->b);
  auto last = list->Popend();
  if (!last) return scope.Raise(exception::NewException(BuiltinException::ValueError, last.error().Message()));
  // The array first: when both operands name one register, the element wins.
  scope.Write(op->b, std::move(arr));
  scope.Write(op->a, std::move(*last));
  return scope.Next(op);
}

const Op* execHASKEY(Callscope& scope, const Op* op) {
  const auto* map = scope.Read(op->b).As<values::Mapping>();
  if (map == nullptr) return notA(scope, "mapping", op->b);
  auto has = map->Has(scope.Read(op->c));
  if (!has) return scope.Raise(has.error());
  scope.Write(op->a, *has);
  return scope.Next(op);
}

const Op* execMERGE(Callscope& scope, const Op* op) {
  auto sym = scope.GetSymmetricValues(op->b, op->c);
  if (!sym) return scope.Raise(sym.error());
  // The result copies the first operand and holds the second's elements.
  const Register& b = sym->b;
  const std::uint64_t inserted = b.AsCollection() != nullptr ? b.AsCollection()->Size().Value() : 0;
  if (auto room = values::ReserveCopy(sym->a, values::kEntryBytes * inserted); !room) {
    return scope.Raise(room.error());
  }
  Register merged;
  if (const auto* a = sym->a.As<values::Varray>()) {
    merged = a->Merge(*sym->b.As<values::Varray>());
  } else if (const auto* m = sym->a.As<values::Mapping>()) {
    merged = m->Merge(*sym->b.As<values::Mapping>());
  } else {
    return notAKind(scope, sym->a, op->b);
  }
  scope.Write(op->a, std::move(merged));
  return scope.Next(op);
}

}  // namespace volm::runtime
