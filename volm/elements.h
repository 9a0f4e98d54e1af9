#pragma once
// The data of the six VOLM manifest element kinds ("state", "typedef",
// "constant", "routine", "method", "class"), as a manifest carries them under
// "data", in its three encodings.
//
// ZUNA: a record is a pack of its fields in field order (a typedef is one
// word); kinds are words holding their names; a null payload leaves the
// record empty. JSON and YAML: objects keyed by the lower-case keys of the
// Schema() tables below, every key written; unknown keys are ignored and
// missing keys leave zero values.
//
// Absent and empty are kept apart for every list and byte string: an absent
// one is written as null, an empty one as an empty list or word. The code
// forms rely on it: "executes": {"asm": []} is code without instructions,
// "executes": {} is no code at all.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engineio/engine.h"
#include "engineio/json.h"
#include "engineio/kinds.h"
#include "support/error.h"
#include "support/hostvalue.h"
#include "zuna/record.h"

namespace zuna {
class Dezunarizer;
class Zunarizer;
}  // namespace zuna

namespace volm {

// The element kinds of a VOLM manifest.
inline constexpr std::string_view kStateElement = "state";
inline constexpr std::string_view kTypedefElement = "typedef";
inline constexpr std::string_view kConstantElement = "constant";
inline constexpr std::string_view kRoutineElement = "routine";
inline constexpr std::string_view kMethodElement = "method";
inline constexpr std::string_view kClassElement = "class";

// Bytecode in the "bin" code form. JSON: an array of byte values ([16,0,1]),
// read also from a base64 string; YAML: a sequence of integers 0 to 255;
// ZUNA: a word. Absent is null in all three.
struct BinInstructs {
  std::optional<support::Bytes> code;

  engineio::Json ToJSON() const;
  support::Status FromJSON(const engineio::Json& j);
  YAML::Node ToYAML() const;
  support::Status FromYAML(const YAML::Node& n);
  support::Status Zunarize(zuna::Zunarizer& z) const;
  support::Status Dezunarize(zuna::Dezunarizer& d);

  friend bool operator==(const BinInstructs&, const BinInstructs&) = default;
};

// One field of a state, a class, or a routine's inputs or outputs.
struct TypefieldSchema {
  std::uint8_t slot = 0;
  std::string label;
  std::string type;  // a type expression; may name classes of the manifest

  static constexpr auto Schema() {
    return zuna::Record("TypefieldSchema", zuna::Field("slot", &TypefieldSchema::slot),
                        zuna::Field("label", &TypefieldSchema::label), zuna::Field("type", &TypefieldSchema::type));
  }
  support::Status Zunarize(zuna::Zunarizer& z) const;
  support::Status Dezunarize(zuna::Dezunarizer& d);
  friend bool operator==(const TypefieldSchema&, const TypefieldSchema&) = default;
};

// One entry of a class's method table.
struct MethodFieldSchema {
  std::uint64_t ptr = 0;   // the method element
  std::uint64_t code = 0;  // the method code; only its low 8 bits count

  static constexpr auto Schema() {
    return zuna::Record("MethodFieldSchema", zuna::Field("ptr", &MethodFieldSchema::ptr),
                        zuna::Field("code", &MethodFieldSchema::code));
  }
  support::Status Zunarize(zuna::Zunarizer& z) const;
  support::Status Dezunarize(zuna::Dezunarizer& d);
  friend bool operator==(const MethodFieldSchema&, const MethodFieldSchema&) = default;
};

// The code of a routine or method in one of three forms.
struct InstructionsSchema {
  BinInstructs bin;
  std::string hex;                                   // hex digits, optionally prefixed "0x"
  std::optional<std::vector<std::string>> asmLines;  // one instruction per line

  static constexpr auto Schema() {
    return zuna::Record("InstructionsSchema", zuna::Field("bin", &InstructionsSchema::bin),
                        zuna::Field("hex", &InstructionsSchema::hex),
                        zuna::Field("asm", &InstructionsSchema::asmLines));
  }
  support::Status Zunarize(zuna::Zunarizer& z) const;
  support::Status Dezunarize(zuna::Dezunarizer& d);
  friend bool operator==(const InstructionsSchema&, const InstructionsSchema&) = default;
};

using FieldList = std::optional<std::vector<TypefieldSchema>>;
using MethodList = std::optional<std::vector<MethodFieldSchema>>;
using TextList = std::optional<std::vector<std::string>>;

// The element data objects. Each writes and reads its three forms through
// the table of its Schema().
template <class Derived>
class SchemaElement : public engineio::ManifestElementObject {
 public:
  support::Status Dezunarize(zuna::Dezunarizer& d) override;
  support::Status Zunarize(zuna::Zunarizer& z) const override;
  support::Status FromJSON(const engineio::Json& j) override;
  support::Result<engineio::Json> ToJSON() const override;
  support::Status FromYAML(const YAML::Node& n) override;
  support::Result<YAML::Node> ToYAML() const override;
};

class StateSchema final : public SchemaElement<StateSchema> {
 public:
  engineio::ContextStateKind kind;
  FieldList fields;

  static constexpr auto Schema() {
    return zuna::Record("StateSchema", zuna::Field("kind", &StateSchema::kind),
                        zuna::Field("fields", &StateSchema::fields));
  }
};

class ConstantSchema final : public SchemaElement<ConstantSchema> {
 public:
  std::string type;   // a primitive type expression
  std::string value;  // hex of the value's ZUNA bytes, optionally prefixed "0x"

  static constexpr auto Schema() {
    return zuna::Record("ConstantSchema", zuna::Field("type", &ConstantSchema::type),
                        zuna::Field("value", &ConstantSchema::value));
  }
};

class RoutineSchema final : public SchemaElement<RoutineSchema> {
 public:
  std::string name;  // the callsite name of a non-local routine
  engineio::CallsiteKind kind;
  FieldList accepts;
  FieldList returns;
  InstructionsSchema executes;
  TextList catches;  // carried, not used by the VM

  static constexpr auto Schema() {
    return zuna::Record(
        "RoutineSchema", zuna::Field("name", &RoutineSchema::name), zuna::Field("kind", &RoutineSchema::kind),
        zuna::Field("accepts", &RoutineSchema::accepts), zuna::Field("returns", &RoutineSchema::returns),
        zuna::Field("executes", &RoutineSchema::executes), zuna::Field("catches", &RoutineSchema::catches));
  }
  bool IsLocal() const { return kind == engineio::LocalCallsite; }
};

class MethodSchema final : public SchemaElement<MethodSchema> {
 public:
  std::string name;       // special methods carry their special name ("__str__")
  std::string className;  // the class the method belongs to
  FieldList accepts;      // the first is "self"
  FieldList returns;
  InstructionsSchema executes;
  TextList catches;

  static constexpr auto Schema() {
    return zuna::Record(
        "MethodSchema", zuna::Field("name", &MethodSchema::name), zuna::Field("class", &MethodSchema::className),
        zuna::Field("accepts", &MethodSchema::accepts), zuna::Field("returns", &MethodSchema::returns),
        zuna::Field("executes", &MethodSchema::executes), zuna::Field("catches", &MethodSchema::catches));
  }
};

class ClassSchema final : public SchemaElement<ClassSchema> {
 public:
  std::string name;
  FieldList fields;
  MethodList methods;

  static constexpr auto Schema() {
    return zuna::Record("ClassSchema", zuna::Field("name", &ClassSchema::name),
                        zuna::Field("fields", &ClassSchema::fields), zuna::Field("methods", &ClassSchema::methods));
  }
};

extern template class SchemaElement<StateSchema>;
extern template class SchemaElement<ConstantSchema>;
extern template class SchemaElement<RoutineSchema>;
extern template class SchemaElement<MethodSchema>;
extern template class SchemaElement<ClassSchema>;

// A typedef is one type expression: a JSON string, a YAML scalar, a ZUNA
// word; not a record.
class TypedefSchema final : public engineio::ManifestElementObject {
 public:
  std::string type;

  support::Status Dezunarize(zuna::Dezunarizer& d) override;
  support::Status Zunarize(zuna::Zunarizer& z) const override;
  support::Status FromJSON(const engineio::Json& j) override;
  support::Result<engineio::Json> ToJSON() const override;
  support::Status FromYAML(const YAML::Node& n) override;
  support::Result<YAML::Node> ToYAML() const override;
};

// The maker of empty element data of one kind (exact text), or none for a
// kind that VOLM manifests do not have.
std::optional<engineio::ManifestElementGenerator> GetElementGenerator(std::string_view kind);

}  // namespace volm
