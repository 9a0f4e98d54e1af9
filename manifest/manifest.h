#pragma once
// A logic's manifest as the compiler builds it: the ordered element payloads,
// each addressed by its position (the element pointer). The syntax version
// and the engine header are constants that the writers add.
//
// Every payload keeps its own dependency list, but the writers put it only
// on the element (see Element), never inside the data.
//
// The lab reads the same data into the element records of volm/elements.h
// (volm::RoutineSchema, ...). These are the builder's own, named Built*, for
// they differ from those: each carries its dependency list, one routine
// record stands for a method too (class_name set), kinds are the compiler's,
// and a code record has exactly one form filled. The round-trip test of
// manifest/tests/ checks the two against each other on every example.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace manifest {

inline constexpr std::string_view kManifestSyntax = "0.1.0";
inline constexpr std::string_view kEngineKind = "VOLM";

// Element pointers.
using Deps = std::vector<std::uint64_t>;

struct BuiltTypefield {
  std::uint8_t slot = 0;
  std::string label;
  std::string type;  // a type expression's text form

  friend bool operator==(const BuiltTypefield&, const BuiltTypefield&) = default;
};

struct BuiltMethodField {
  std::uint64_t ptr = 0;  // the method element's pointer, 0 when it has none
  std::uint8_t code = 0;

  friend bool operator==(const BuiltMethodField&, const BuiltMethodField&) = default;
};

// The code of a routine or method in one of three forms; the builder fills
// exactly one and leaves the others empty.
struct BuiltInstructions {
  std::vector<std::uint8_t> bin;
  std::string hex;
  std::vector<std::string> assembly;  // the "asm" lines

  friend bool operator==(const BuiltInstructions&, const BuiltInstructions&) = default;
};

struct BuiltState {
  std::string kind;  // the state kind's name: "persistent", "ephemeral"
  std::vector<BuiltTypefield> fields;
  Deps deps;

  friend bool operator==(const BuiltState&, const BuiltState&) = default;
};

// A routine, or a method when class_name is not empty.
struct BuiltRoutine {
  std::string name;
  std::string kind;  // the function kind's name; "local" for a method
  std::string class_name;
  std::vector<BuiltTypefield> accepts;
  std::vector<BuiltTypefield> returns;
  BuiltInstructions executes;
  std::vector<std::string> catches;
  Deps deps;

  friend bool operator==(const BuiltRoutine&, const BuiltRoutine&) = default;
};

struct BuiltConstant {
  std::string type;   // "u64", "string", ...
  std::string value;  // "0x" and the hex of the value's ZUNA encoding

  friend bool operator==(const BuiltConstant&, const BuiltConstant&) = default;
};

struct BuiltTypedef {
  std::string type;  // the type expression's text
  Deps deps;

  friend bool operator==(const BuiltTypedef&, const BuiltTypedef&) = default;
};

struct BuiltClass {
  std::string name;
  std::vector<BuiltTypefield> fields;
  std::vector<BuiltMethodField> methods;
  Deps deps;

  friend bool operator==(const BuiltClass&, const BuiltClass&) = default;
};

using ElementData = std::variant<BuiltState, BuiltRoutine, BuiltConstant, BuiltTypedef, BuiltClass>;

struct Manifest {
  std::vector<ElementData> elements;

  friend bool operator==(const Manifest&, const Manifest&) = default;
};

// One element as the writers see it.
struct Element {
  std::optional<std::uint64_t> ptr;
  Deps deps;         // the payload's own list; empty for a constant
  std::string kind;  // "state", "routine", "method", "constant", "typedef", "class"
  ElementData data;

  friend bool operator==(const Element&, const Element&) = default;
};

// An element's kind: "state", "routine", "method", "constant", "typedef"
// or "class".
std::string_view element_kind(const ElementData& data);
// The payload's own dependency list; empty for a constant.
const Deps& element_deps(const ElementData& data);

// The element of one payload, without a pointer.
Element element_kind_record(const ElementData& data);

// Every element in order, the n-th with pointer first + n.
std::vector<Element> manifest_elements(const Manifest& manifest, std::uint64_t first);

}  // namespace manifest
