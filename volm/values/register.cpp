/*
 * Answers for a register's encoding, host form, datatype and method table by tag: inline tags are
 * settled within the switch, while the heap tag leaves it for a virtual call on the shared value.
 */
#include "volm/values/register.h"

#include "volm/values/method.h"

namespace volm::values {

support::Bytes Register::Data() const {
  switch (tag_) {
    case Tag::Absent:
    case Tag::Null: return Null{}.Data();
    case Tag::Bool: return AsBool().Data();
    case Tag::U64: return AsU64().Data();
    case Tag::I64: return AsI64().Data();
    case Tag::Ptr: return AsPointer().Data();
    // Only this tag may reach the call below; any other payload would be read as a pointer, so a
    // new inline tag needs its own case.
    case Tag::Heap: break;
  }
  return h_->Data();
}

support::HostValue Register::Norm() const {
  switch (tag_) {
    case Tag::Absent:
    case Tag::Null: return {};
    case Tag::Bool: return AsBool().Norm();
    case Tag::U64: return AsU64().Norm();
    case Tag::I64: return AsI64().Norm();
    case Tag::Ptr: return AsPointer().Norm();
    case Tag::Heap: break;
  }
  return h_->Norm();
}

const datatypes::DatatypePtr& Register::Type() const {
  switch (tag_) {
    case Tag::Absent:
    case Tag::Null: return Null{}.Type();
    case Tag::Bool: return AsBool().Type();
    case Tag::U64: return AsU64().Type();
    case Tag::I64: return AsI64().Type();
    case Tag::Ptr: return AsPointer().Type();
    case Tag::Heap: break;
  }
  return h_->Type();
}

const MethodTable* Register::Methods() const {
  switch (tag_) {
    case Tag::Absent:
    case Tag::Null:
    case Tag::Ptr: return nullptr;
    case Tag::Bool: return &BoolMethods();
    case Tag::U64: return &U64Methods();
    case Tag::I64: return &I64Methods();
    case Tag::Heap: break;
  }
  return h_->Methods();
}

bool SameType(const Register& a, const Register& b) {
  // Absent folds into Null, so an unset register and a stored Null match.
  const auto inlineTag = [](Register::Tag t) { return t == Register::Tag::Absent ? Register::Tag::Null : t; };
  const Register::Tag ta = inlineTag(a.GetTag());
  const Register::Tag tb = inlineTag(b.GetTag());
  // Unless both sides are heap values, the tags decide: U64 against I64 is false.
  if (ta != Register::Tag::Heap || tb != Register::Tag::Heap) return ta == tb;
  return datatypes::Equal(a.Type(), b.Type());
}

const Register& RegisterSet::NullRegister() {
  // Built on first use and kept, so getters can return a reference to it.
  static const Register kNull{Null{}};
  return kNull;
}

}  // namespace volm::values
