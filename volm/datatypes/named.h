#pragma once
// The named datatypes: builtin context types (Environment, Interaction, ...)
// and manifest classes, both carrying a field table; classes also map method
// codes to the manifest elements that implement them.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "volm/datatypes/datatype.h"
#include "volm/datatypes/fields.h"
#include "volm/opcode/opcode.h"

namespace volm::datatypes {

class Builtin final : public Datatype {
 public:
  Builtin(std::string name, FieldsPtr fields)
      : name_(std::move(name)), fields_(fields ? std::move(fields) : EmptyFields()) {}

  DatatypePtr Copy() const override;
  bool Equals(const Datatype& other) const override;
  datatypes::Kind Kind() const override { return Kind::Builtin; }
  std::string String() const override { return "builtin." + name_; }

  const std::string& Name() const { return name_; }
  const TypeFields& Fields() const { return *fields_; }
  const FieldsPtr& SharedFields() const { return fields_; }

 private:
  std::string name_;
  FieldsPtr fields_;
};

// Method code -> element pointer, ordered by code (the encoding writes
// ascending keys).
using MethodMap = std::map<opcode::MethodCode, std::uint64_t>;

class Class final : public Datatype {
 public:
  Class(std::string name, FieldsPtr fields, MethodMap methods = {})
      : name_(std::move(name)),
        fields_(fields ? std::move(fields) : EmptyFields()),
        methods_(std::move(methods)) {}

  DatatypePtr Copy() const override;
  bool Equals(const Datatype& other) const override;
  datatypes::Kind Kind() const override { return Kind::Class; }
  std::string String() const override { return name_; }

  const std::string& Name() const { return name_; }
  const TypeFields& Fields() const { return *fields_; }
  const FieldsPtr& SharedFields() const { return fields_; }
  const MethodMap& Methods() const { return methods_; }
  // A copy of the class (field table copied) carrying these methods.
  std::shared_ptr<const Class> WithMethods(MethodMap methods) const;

 private:
  std::string name_;
  FieldsPtr fields_;
  MethodMap methods_;
};

using ClassPtr = std::shared_ptr<const Class>;

std::shared_ptr<const Builtin> NewBuiltin(std::string name, FieldsPtr fields);
ClassPtr NewClass(std::string name, FieldsPtr fields, MethodMap methods = {});

// Resolves class names for the type-expression parser; the manifest compiler
// implements it.
class ClassProvider {
 public:
  virtual ~ClassProvider() = default;
  // The class of that name, or nullptr when there is none.
  virtual ClassPtr GetClassDatatype(std::string_view name) const = 0;
};

}  // namespace volm::datatypes
