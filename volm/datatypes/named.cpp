/*
 * Gives the two named datatypes deep copies, structural comparison and shared construction. A copy
 * rebuilds the field table and its types, so it shares no table with its source, while the method
 * map is copied as plain values. Comparison checks the kind first, because the downcast that
 * follows is valid only for a matching kind.
 */
#include "volm/datatypes/named.h"

namespace volm::datatypes {
namespace {

// The table is not null here, since both constructors put EmptyFields() in place of a null one.
FieldsPtr CopyFields(const FieldsPtr& fields) {
  return std::make_shared<const TypeFields>(fields->Copy());
}

}  // namespace

DatatypePtr Builtin::Copy() const { return NewBuiltin(name_, CopyFields(fields_)); }

bool Builtin::Equals(const Datatype& other) const {
  if (other.Kind() != Kind::Builtin) return false;
  const auto& o = static_cast<const Builtin&>(other);
  return name_ == o.name_ && fields_->Equals(*o.fields_);
}

DatatypePtr Class::Copy() const { return NewClass(name_, CopyFields(fields_), methods_); }

bool Class::Equals(const Datatype& other) const {
  if (other.Kind() != Kind::Class) return false;
  const auto& o = static_cast<const Class&>(other);
  return name_ == o.name_ && methods_ == o.methods_ && fields_->Equals(*o.fields_);
}

ClassPtr Class::WithMethods(MethodMap methods) const {
  return NewClass(name_, CopyFields(fields_), std::move(methods));
}

std::shared_ptr<const Builtin> NewBuiltin(std::string name, FieldsPtr fields) {
  return std::make_shared<const Builtin>(std::move(name), std::move(fields));
}

ClassPtr NewClass(std::string name, FieldsPtr fields, MethodMap methods) {
  return std::make_shared<const Class>(std::move(name), std::move(fields),
                                       std::move(methods));
}

}  // namespace volm::datatypes
