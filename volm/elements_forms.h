/*
 * Walks the field table that a type's Schema() returns to write or read the type as ZUNA, JSON or
 * YAML. eachField drives the record case of each encoding. The JSON and YAML functions choose a
 * branch at compile time (record, optional list, own conversion method, uint8, other value) and
 * call themselves for members and list items. Readers fill an object that already exists, so a
 * field the input does not mention keeps its value, and after a failure the fields read earlier
 * stay changed.
 */
#pragma once
// The three forms of the element data records, written once over each
// record's Schema() table: a record is a ZUNA pack of its fields in order, a
// JSON object and a YAML mapping keyed by the field names. Only the element
// data code includes this.
#include <yaml-cpp/yaml.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "engineio/json.h"
#include "engineio/yaml.h"
#include "support/error.h"
#include "zuna/decoder.h"
#include "zuna/encoder.h"
#include "zuna/wire.h"

namespace volm::detail {

// Holds for any type with a static Schema() that takes no arguments; the branches below use it to
// recognise records.
template <class T>
concept SchemaRecord = requires {
  T::Schema();
};

// Matches exactly an optional vector. A plain vector or an optional of something else is not
// treated as a list and goes to the later branches.
template <class T>
struct IsOptionalList : std::false_type {};
template <class E>
struct IsOptionalList<std::optional<std::vector<E>>> : std::true_type {
  using Elem = E;
};

// Calls fn(name, member) for each field of the record, in order, until one
// fails.
template <SchemaRecord R, class Rec, class Fn>
support::Status eachField(Rec& record, Fn fn) {
  // Callers name R themselves because Rec is deduced as a const type when writing.
  static constexpr auto desc = R::Schema();
  support::Status st;
  // The comma fold runs left to right in table order. Once st holds an error the conditional
  // passes it on without calling fn: if the second of three fields fails, the first is done and
  // the third is not touched.
  std::apply([&](const auto&... f) { ((st = st ? fn(f.name, record.*(f.member)) : st), ...); }, desc.fields);
  return st;
}

// ---------------------------------------------------------------------------
// ZUNA: a pack of the fields; a null payload leaves the record as it is.

template <SchemaRecord R>
support::Status zunarizeRecord(const R& record, zuna::Zunarizer& z) {
  return eachField<R>(record, [&](std::string_view, const auto& v) { return z.Zunarize(v); });
}

template <SchemaRecord R>
support::Status dezunarizeRecord(R& record, zuna::Dezunarizer& d) {
  // The pack is taken from d first and the fields are then read from the pack, in the same order
  // in which zunarizeRecord writes them. Reordering a Schema() table therefore changes the ZUNA
  // form.
  auto pack = d.DezunarizePacked();
  if (!pack) {
    // Null counts as success, so a newly made record keeps its default values.
    if (pack.error().Is(zuna::ErrNullPack)) return {};
    return std::unexpected(std::move(pack.error()));
  }
  return eachField<R>(record, [&](std::string_view, auto& v) { return pack->Dezunarize(v); });
}

// ---------------------------------------------------------------------------
// JSON.

template <class T>
std::string jsonTypeName() {
  // Gives the type name for error messages, for YAML as well as JSON.
  if constexpr (SchemaRecord<T>) {
    return std::string(T::Schema().name);
  } else if constexpr (IsOptionalList<T>::value) {
    // Recurses into the element type: a list of TypefieldSchema is named "[]TypefieldSchema" and a
    // list of texts "[]string".
    return "[]" + jsonTypeName<typename IsOptionalList<T>::Elem>();
  } else if constexpr (std::is_same_v<T, std::uint8_t>) {
    return "uint8";
  } else if constexpr (std::is_same_v<T, std::uint64_t>) {
    return "uint64";
  } else {
    return "string";
  }
}

template <class T>
engineio::Json toJSON(const T& v) {
  // Records must be tested before the ToJSON branch: the element classes have a ToJSON of their
  // own, and it calls this function.
  if constexpr (SchemaRecord<T>) {
    engineio::Json out = engineio::Json::object();
    (void)eachField<T>(v, [&](std::string_view name, const auto& field) -> support::Status {
      // Written for absent fields too, so an absent list appears as a key with the value null.
      out[std::string(name)] = toJSON(field);
      return {};
    });
    return out;
  } else if constexpr (IsOptionalList<T>::value) {
    if (!v) return engineio::Json(nullptr);
    engineio::Json a = engineio::Json::array();
    for (const auto& e : *v) a.push_back(toJSON(e));
    return a;
  } else if constexpr (requires { v.ToJSON(); }) {
    // Taken by types that define their own form, such as BinInstructs.
    return v.ToJSON();
  } else if constexpr (std::is_same_v<T, std::uint8_t>) {
    return engineio::Json(static_cast<unsigned>(v));
  } else {
    return engineio::Json(v);
  }
}

// A JSON null leaves the target as it is (a list becomes absent).
template <class T>
support::Status fromJSON(const engineio::Json& j, T& v) {
  // The record test comes first here as well, since SchemaElement::FromJSON calls this function
  // and the FromJSON branch would send the call back to it without end.
  if constexpr (SchemaRecord<T>) {
    if (j.is_null()) return {};
    if (!j.is_object()) return support::Fail(engineio::JSONTypeError(j, jsonTypeName<T>()));
    return eachField<T>(v, [&](std::string_view name, auto& field) -> support::Status {
      const engineio::Json* member = engineio::FindKey(j, name);
      // A missing key is not an error and leaves the field alone, while a key holding null is
      // passed on and resets a list to absent.
      return member == nullptr ? support::Status() : fromJSON(*member, field);
    });
  } else if constexpr (IsOptionalList<T>::value) {
    if (j.is_null()) {
      v.reset();
      return {};
    }
    if (!j.is_array()) return support::Fail(engineio::JSONTypeError(j, jsonTypeName<T>()));
    // The items replace the old list, they are not appended, and the move happens after the last
    // one is read, so a failing item leaves the old list in place.
    typename T::value_type items;
    items.reserve(j.size());
    for (const engineio::Json& e : j) {
      // The item is added before it is read, so a null in a list of records still counts: [null]
      // gives one record with default values.
      if (auto st = fromJSON(e, items.emplace_back()); !st) return st;
    }
    v = std::move(items);
    return {};
  } else if constexpr (requires { v.FromJSON(j); }) {
    return v.FromJSON(j);
  } else if constexpr (std::is_same_v<T, std::uint8_t>) {
    // Starts from v so that a read which leaves wide alone writes the old value back.
    std::uint64_t wide = v;
    // The error is replaced because the one from ReadJSON would concern the 64-bit helper
    // variable, not the uint8 field.
    if (auto st = engineio::ReadJSON(j, wide); !st) return support::Fail(engineio::JSONTypeError(j, "uint8"));
    // Checked before narrowing, as the cast would turn 256 into 0.
    if (wide > 0xff) return support::Fail(engineio::JSONTypeError(j, "uint8"));
    v = static_cast<std::uint8_t>(wide);
    return {};
  } else {
    return engineio::ReadJSON(j, v);
  }
}

// ---------------------------------------------------------------------------
// YAML: keys matched exactly.

inline bool yamlAbsent(const YAML::Node& n) { return !n.IsDefined() || n.IsNull(); }

// The value under an exact key of a mapping; undefined when missing.
inline YAML::Node yamlMember(const YAML::Node& map, std::string_view key) {
  // Scans the pairs in order, so the first of two equal keys wins. Keys that are not scalars are
  // passed over.
  for (const auto& kv : map) {
    if (kv.first.IsScalar() && kv.first.Scalar() == key) return kv.second;
  }
  return YAML::Node(YAML::NodeType::Undefined);
}

template <class T>
YAML::Node toYAML(const T& v) {
  // Records go first for the same reason as in toJSON: their own ToYAML leads back here.
  if constexpr (SchemaRecord<T>) {
    YAML::Node out(YAML::NodeType::Map);
    (void)eachField<T>(v, [&](std::string_view name, const auto& field) -> support::Status {
      out[std::string(name)] = toYAML(field);
      return {};
    });
    return out;
  } else if constexpr (IsOptionalList<T>::value) {
    // Null stands for an absent list and [] for an empty one, which fromYAML reads back as the
    // same two states.
    if (!v) return YAML::Node(YAML::NodeType::Null);
    YAML::Node seq(YAML::NodeType::Sequence);
    // An empty block sequence would be written on a line of its own.
    if (v->empty()) seq.SetStyle(YAML::EmitterStyle::Flow);
    for (const auto& e : *v) seq.push_back(toYAML(e));
    return seq;
  } else if constexpr (requires { v.ToYAML(); }) {
    return v.ToYAML();
  } else if constexpr (std::is_same_v<T, std::uint8_t>) {
    return YAML::Node(static_cast<unsigned>(v));  // not as a character
  } else {
    return YAML::Node(v);
  }
}

template <class T>
support::Status fromYAML(const YAML::Node& n, T& v) {
  if constexpr (SchemaRecord<T>) {
    // An absent or null node leaves the record unchanged and succeeds; any other node that is not
    // a mapping is an error.
    if (yamlAbsent(n)) return {};
    if (!n.IsMap()) return support::Fail(engineio::YAMLTypeError(n, jsonTypeName<T>()));
    return eachField<T>(v, [&](std::string_view name, auto& field) -> support::Status {
      const YAML::Node member = yamlMember(n, name);
      // The test separates a missing key from an explicit null: without the key a list keeps its
      // value, with "fields: ~" it becomes absent.
      return member.IsDefined() ? fromYAML(member, field) : support::Status();
    });
  } else if constexpr (IsOptionalList<T>::value) {
    if (yamlAbsent(n)) {
      v.reset();
      return {};
    }
    if (!n.IsSequence()) return support::Fail(engineio::YAMLTypeError(n, jsonTypeName<T>()));
    // Collected apart from v, so a bad item does not leave a half-read list behind.
    typename T::value_type items;
    items.reserve(n.size());
    for (const YAML::Node& e : n) {
      if (auto st = fromYAML(e, items.emplace_back()); !st) return st;
    }
    v = std::move(items);
    return {};
  } else if constexpr (requires { v.FromYAML(n); }) {
    return v.FromYAML(n);
  } else if constexpr (std::is_same_v<T, std::uint8_t>) {
    // Read through 64 bits as in fromJSON, so 255 is accepted and 256 is reported as a type error
    // instead of wrapping to 0.
    std::uint64_t wide = v;
    if (auto st = engineio::ReadYAML(n, wide); !st) return support::Fail(engineio::YAMLTypeError(n, "uint8"));
    if (wide > 0xff) return support::Fail(engineio::YAMLTypeError(n, "uint8"));
    v = static_cast<std::uint8_t>(wide);
    return {};
  } else {
    return engineio::ReadYAML(n, v);
  }
}

}  // namespace volm::detail
