/*
 * Converts the element data objects and the bytecode form to and from ZUNA, JSON and YAML, and
 * hands out makers of empty objects by kind name. A caller gets a maker from GetElementGenerator,
 * runs it and fills the result with one of the readers. The methods of SchemaElement pass the
 * derived object to the detail functions, which walk its Schema() table and come back here through
 * the hooks of BinInstructs and the nested records. TypedefSchema has no table and handles its one
 * string directly.
 */
#include "volm/elements.h"

#include <array>
#include <memory>
#include <utility>

#include "support/base64.h"
#include "volm/elements_forms.h"

namespace volm {

// ---------------------------------------------------------------------------
// BinInstructs.

engineio::Json BinInstructs::ToJSON() const {
  // Absent code gives null, while present code of length zero falls through and gives [].
  if (!code) return engineio::Json(nullptr);
  engineio::Json a = engineio::Json::array();
  for (std::uint8_t b : *code) a.push_back(static_cast<unsigned>(b));
  return a;
}

support::Status BinInstructs::FromJSON(const engineio::Json& j) {
  if (j.is_null()) {
    code.reset();
    return {};
  }
  // Byte lists also arrive as base64 text, as JSON writers of byte slices
  // give them.
  if (j.is_string()) {
    // For example "EAAB" decodes to the bytes 16, 0, 1, the same code as the array [16,0,1].
    auto bytes = support::Base64Decode(j.get_ref<const std::string&>());
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    code = std::move(*bytes);
    return {};
  }
  if (!j.is_array()) return support::Fail(engineio::JSONTypeError(j, "BinInstructs"));
  // Bytes are gathered in a local and moved into code after the last entry has been read, so a bad
  // entry such as 256 fails the call and leaves the earlier code untouched.
  support::Bytes bytes;
  bytes.reserve(j.size());
  for (const engineio::Json& e : j) {
    std::uint8_t b = 0;
    if (auto st = detail::fromJSON(e, b); !st) return st;
    bytes.push_back(b);
  }
  code = std::move(bytes);
  return {};
}

YAML::Node BinInstructs::ToYAML() const {
  if (!code) return YAML::Node(YAML::NodeType::Null);
  YAML::Node seq(YAML::NodeType::Sequence);
  // Flow style keeps the bytes on one line, as in [16, 0, 1], instead of one line per byte.
  seq.SetStyle(YAML::EmitterStyle::Flow);
  for (std::uint8_t b : *code) seq.push_back(static_cast<unsigned>(b));
  return seq;
}

support::Status BinInstructs::FromYAML(const YAML::Node& n) {
  if (detail::yamlAbsent(n)) {
    code.reset();
    return {};
  }
  // Unlike FromJSON, a scalar is refused here, so base64 text is not accepted in YAML.
  if (!n.IsSequence()) return support::Fail(engineio::YAMLTypeError(n, "BinInstructs"));
  support::Bytes bytes;
  bytes.reserve(n.size());
  for (const YAML::Node& e : n) {
    std::uint8_t b = 0;
    if (auto st = detail::fromYAML(e, b); !st) return st;
    bytes.push_back(b);
  }
  code = std::move(bytes);
  return {};
}

// Passes the optional itself, not its content, so that the encoder can tell absent code from empty
// code.
support::Status BinInstructs::Zunarize(zuna::Zunarizer& z) const { return z.Zunarize(code); }

support::Status BinInstructs::Dezunarize(zuna::Dezunarizer& d) {
  auto bytes = d.DezunarizeBytes();
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  code = std::move(*bytes);
  return {};
}

// ---------------------------------------------------------------------------
// The nested records' ZUNA hooks.

support::Status TypefieldSchema::Zunarize(zuna::Zunarizer& z) const { return detail::zunarizeRecord(*this, z); }
// These hooks let the coder handle a record as a field or list element of another record. They are
// defined here because elements.h only forward-declares the coder types.
support::Status TypefieldSchema::Dezunarize(zuna::Dezunarizer& d) { return detail::dezunarizeRecord(*this, d); }
support::Status MethodFieldSchema::Zunarize(zuna::Zunarizer& z) const { return detail::zunarizeRecord(*this, z); }
support::Status MethodFieldSchema::Dezunarize(zuna::Dezunarizer& d) { return detail::dezunarizeRecord(*this, d); }
support::Status InstructionsSchema::Zunarize(zuna::Zunarizer& z) const { return detail::zunarizeRecord(*this, z); }
support::Status InstructionsSchema::Dezunarize(zuna::Dezunarizer& d) { return detail::dezunarizeRecord(*this, d); }

// ---------------------------------------------------------------------------
// The element data objects.

namespace {

// yaml-cpp and nlohmann report some misuse by exception; element data comes
// from files, so every reader and writer turns them into errors.
template <class F>
auto guarded(F fn) -> decltype(fn()) {
  // The return type is that of fn, so an fn used here must return a Status or a Result, which can
  // hold the error. Exceptions of other types, such as std::bad_alloc, pass through.
  try {
    return fn();
  } catch (const YAML::Exception& e) {
    return support::Failf("yaml: {}", e.what());
  } catch (const engineio::Json::exception& e) {
    return support::Failf("json: {}", e.what());
  }
}

}  // namespace

template <class Derived>
support::Status SchemaElement<Derived>::Dezunarize(zuna::Dezunarizer& d) {
  // The cast is valid because Derived names the class that inherits from SchemaElement<Derived>; a
  // class passing another type's name here would break it.
  return detail::dezunarizeRecord(static_cast<Derived&>(*this), d);
}

template <class Derived>
support::Status SchemaElement<Derived>::Zunarize(zuna::Zunarizer& z) const {
  return detail::zunarizeRecord(static_cast<const Derived&>(*this), z);
}

template <class Derived>
support::Status SchemaElement<Derived>::FromJSON(const engineio::Json& j) {
  return guarded([&] { return detail::fromJSON(j, static_cast<Derived&>(*this)); });
}

template <class Derived>
support::Result<engineio::Json> SchemaElement<Derived>::ToJSON() const {
  // The lambda's return type is spelled out because toJSON returns a bare Json; without it guarded
  // would return Json too and could not carry an error. ToYAML does the same.
  return guarded(
      [&]() -> support::Result<engineio::Json> { return detail::toJSON(static_cast<const Derived&>(*this)); });
}

template <class Derived>
support::Status SchemaElement<Derived>::FromYAML(const YAML::Node& n) {
  return guarded([&] { return detail::fromYAML(n, static_cast<Derived&>(*this)); });
}

template <class Derived>
support::Result<YAML::Node> SchemaElement<Derived>::ToYAML() const {
  return guarded([&]() -> support::Result<YAML::Node> { return detail::toYAML(static_cast<const Derived&>(*this)); });
}

// The member templates are defined in this source alone, so a new table-based element class needs
// a line here to link, matching the extern template lines in the header.
template class SchemaElement<StateSchema>;
template class SchemaElement<ConstantSchema>;
template class SchemaElement<RoutineSchema>;
template class SchemaElement<MethodSchema>;
template class SchemaElement<ClassSchema>;

// A typedef is read as a single word straight from the payload, with no pack around it.
support::Status TypedefSchema::Dezunarize(zuna::Dezunarizer& d) { return d.Dezunarize(type); }

support::Status TypedefSchema::Zunarize(zuna::Zunarizer& z) const {
  z.ZunarizeString(type);
  return {};
}

support::Status TypedefSchema::FromJSON(const engineio::Json& j) { return engineio::ReadJSON(j, type); }
support::Result<engineio::Json> TypedefSchema::ToJSON() const { return engineio::Json(type); }

support::Status TypedefSchema::FromYAML(const YAML::Node& n) {
  return guarded([&] { return engineio::ReadYAML(n, type); });
}

support::Result<YAML::Node> TypedefSchema::ToYAML() const {
  return guarded([&]() -> support::Result<YAML::Node> { return YAML::Node(type); });
}

// ---------------------------------------------------------------------------
// Generators.

namespace {

// Returning the base pointer gives every instance the same signature, so they all fit the function
// pointer in GeneratorEntry.
template <class T>
std::unique_ptr<engineio::ManifestElementObject> make() {
  return std::make_unique<T>();
}

struct GeneratorEntry {
  std::string_view kind;
  std::unique_ptr<engineio::ManifestElementObject> (*make)();
};

// Ties each kind name to its class. A kind that is not listed here is unknown to
// GetElementGenerator.
constexpr std::array<GeneratorEntry, 6> kGenerators{{
    {kStateElement, &make<StateSchema>},
    {kTypedefElement, &make<TypedefSchema>},
    {kConstantElement, &make<ConstantSchema>},
    {kRoutineElement, &make<RoutineSchema>},
    {kMethodElement, &make<MethodSchema>},
    {kClassElement, &make<ClassSchema>},
}};

}  // namespace

std::optional<engineio::ManifestElementGenerator> GetElementGenerator(std::string_view kind) {
  for (const GeneratorEntry& g : kGenerators) {
    // The generator wraps the function, not an object, so each run makes a new element that the
    // caller owns. The match is exact: "State" does not find "state" and ends in nullopt.
    if (g.kind == kind) return engineio::ManifestElementGenerator(g.make);
  }
  return std::nullopt;
}

}  // namespace volm
