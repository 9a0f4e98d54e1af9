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

Continuity notA(Callscope& scope, std::string_view what, std::uint8_t reg) {
  return scope.raise(exception::InvalidDatatype(what, reg));
}

// The kind text of the type, for the operands of SLICE and MERGE that are
// neither arrays nor variable arrays nor mappings.
Continuity notAKind(Callscope& scope, const Register& v, std::uint8_t reg) {
  return notA(scope, datatypes::String(v.Type()->Kind()), reg);
}

}  // namespace

Continuity execSIZEOF(Callscope& scope, Args args) {
  const Register& v = scope.read(args[1]);
  if (values::IsNull(v)) return scope.raise(exception::NullRegister(args[1]));
  std::uint64_t size;
  if (const values::Collection* c = v.AsCollection()) {
    size = c->Size().Value();
  } else if (const auto* obj = v.As<values::Class>()) {
    // All fields of the class, written or not; a class may have 256.
    size = obj->Size().Value();
  } else {
    return notA(scope, "sizeable", args[1]);
  }
  scope.write(args[0], values::U64(size));
  return continueOk(0);
}

Continuity execGETFLD(Callscope& scope, Args args) {
  values::Slotted* obj = fieldsOf(scope.read(args[1]));
  if (obj == nullptr) return notA(scope, "class", args[1]);
  auto field = obj->Get(args[2]);
  if (!field) return continueException(0, std::move(field.error()));
  scope.write(args[0], std::move(*field));
  return continueOk(0);
}

Continuity execSETFLD(Callscope& scope, Args args) {
  Register obj = scope.read(args[0]);
  values::Slotted* fields = fieldsOf(obj);
  if (fields == nullptr) return notA(scope, "class", args[0]);
  if (auto done = fields->Set(args[1], scope.read(args[2])); !done) {
    return continueException(0, std::move(done.error()));
  }
  scope.write(args[0], std::move(obj));
  return continueOk(0);
}

Continuity execGETIDX(Callscope& scope, Args args) {
  values::Collection* col = scope.read(args[1]).AsCollection();
  if (col == nullptr) return notA(scope, "collection", args[1]);
  auto elem = col->Get(scope.read(args[2]));
  if (!elem) return continueException(0, std::move(elem.error()));
  scope.write(args[0], std::move(*elem));
  return continueOk(0);
}

Continuity execSETIDX(Callscope& scope, Args args) {
  Register col = scope.read(args[0]);
  values::Collection* elems = col.AsCollection();
  if (elems == nullptr) return notA(scope, "collection", args[0]);
  if (auto done = elems->Set(scope.read(args[1]), scope.read(args[2])); !done) {
    return continueException(0, std::move(done.error()));
  }
  scope.write(args[0], std::move(col));
  return continueOk(0);
}

Continuity execGROW(Callscope& scope, Args args) {
  Register arr = scope.read(args[0]);
  auto* list = arr.As<values::Varray>();
  if (list == nullptr) return notA(scope, "varray", args[0]);
  const Register& size = scope.read(args[1]);
  if (size.GetTag() != Register::Tag::U64) return notA(scope, "u64", args[1]);
  const std::uint64_t n = size.AsU64().Value();
  const std::uint64_t charge = perElement(n, opcode::OpCode::GROW);
  // A charge the fuel cannot pay ends the call with "fuel exhausted" once the
  // loop charges it; the elements are not made first only to be dropped.
  if (!affordable(scope, opcode::OpCode::GROW, charge)) return continueOk(charge);
  if (auto grown = list->Grow(values::U64(n)); !grown) {
    return scope.raise(exception::NewException(BuiltinException::ValueError, grown.error().Message()));
  }
  scope.write(args[0], std::move(arr));
  return continueOk(charge);
}

Continuity execSLICE(Callscope& scope, Args args) {
  const Register& list = scope.read(args[1]);
  if (values::IsNull(list)) return scope.raise(exception::NullRegister(args[1]));
  const Register& start = scope.read(args[2]);
  const Register& stop = scope.read(args[3]);
  Expected<values::Ref<values::Varray>> part;
  if (const auto* arr = list.As<values::Array>()) {
    part = arr->Slice(start, stop);
  } else if (const auto* varr = list.As<values::Varray>()) {
    part = varr->Slice(start, stop);
  } else {
    return notAKind(scope, list, args[1]);
  }
  if (!part) return scope.raise(part.error());
  scope.write(args[0], std::move(*part));
  return continueOk(0);
}

Continuity execAPPEND(Callscope& scope, Args args) {
  Register arr = scope.read(args[0]);
  auto* list = arr.As<values::Varray>();
  if (list == nullptr) return notA(scope, "varray", args[0]);
  if (auto done = list->Append(scope.read(args[1])); !done) {
    return scope.raise(exception::NewException(BuiltinException::TypeError, done.error().Message()));
  }
  scope.write(args[0], std::move(arr));
  return continueOk(0);
}

Continuity execPOPEND(Callscope& scope, Args args) {
  Register arr = scope.read(args[1]);
  auto* list = arr.As<values::Varray>();
  if (list == nullptr) return notA(scope, "varray", args[1]);
  auto last = list->Popend();
  if (!last) return scope.raise(exception::NewException(BuiltinException::ValueError, last.error().Message()));
  // The array first: when both operands name one register, the element wins.
  scope.write(args[1], std::move(arr));
  scope.write(args[0], std::move(*last));
  return continueOk(0);
}

Continuity execHASKEY(Callscope& scope, Args args) {
  const auto* map = scope.read(args[1]).As<values::Mapping>();
  if (map == nullptr) return notA(scope, "mapping", args[1]);
  auto has = map->Has(scope.read(args[2]));
  if (!has) return scope.raise(has.error());
  scope.write(args[0], *has);
  return continueOk(0);
}

Continuity execMERGE(Callscope& scope, Args args) {
  auto sym = scope.getSymmetricValues(args[1], args[2]);
  if (!sym) return scope.raise(sym.error());
  Register merged;
  if (const auto* a = sym->a.As<values::Varray>()) {
    merged = a->Merge(*sym->b.As<values::Varray>());
  } else if (const auto* m = sym->a.As<values::Mapping>()) {
    merged = m->Merge(*sym->b.As<values::Mapping>());
  } else {
    return notAKind(scope, sym->a, args[1]);
  }
  scope.write(args[0], std::move(merged));
  return continueOk(0);
}

}  // namespace volm::runtime
