#pragma once
// The small value types of the engine interface: engine and element kinds,
// references to session values, encodings, and the two enumerations
// CallsiteKind and ContextStateKind. Every outside form of an enumeration
// value is its name, never its number: a ZUNA word, a JSON string, a YAML
// plain scalar. Names are looked up exactly (case-sensitive).
#include <array>
#include <compare>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "engineio/json.h"
#include "engineio/yaml.h"
#include "support/error.h"
#include "support/hostvalue.h"

namespace zuna {
class Zunarizer;
class Dezunarizer;
}  // namespace zuna

namespace engineio {

// The name of an engine kind, the registry's key ("VOLM").
using EngineKind = std::string;
// The kind of a manifest or logic element ("state", "routine", ...).
using ElementKind = std::string;
// The name of a session value inside call arguments; prints as ref<name>.
using ReferenceVal = support::Reference;

// The encoding of a manifest or a stored dependency graph. Values outside
// the three can reach the API (they come from callers) and are refused there.
enum class Encoding : std::int32_t { ZUNA = 0, JSON = 1, YAML = 2 };

namespace detail {

// The one table of an enumeration: its type name and its names by value.
struct KindTable {
  std::string_view type;
  std::span<const std::string_view> names;
};

// The name of v; aborts with "unknown <type> variant" outside the table.
std::string_view kindName(const KindTable& t, std::int64_t v);
// The value of name; fails with "invalid <type> value".
support::Result<std::int64_t> kindValue(const KindTable& t, std::string_view name);
support::Status zunarizeKind(const KindTable& t, std::int64_t v, zuna::Zunarizer& z);
support::Status dezunarizeKind(const KindTable& t, std::int64_t& v, zuna::Dezunarizer& d);
support::Status kindFromJSON(const KindTable& t, std::int64_t& v, const Json& j);
support::Status kindFromYAML(const KindTable& t, std::int64_t& v, const YAML::Node& n);

}  // namespace detail

// An enumeration whose names come from Table. On every failed read the value
// is left as it was.
template <const detail::KindTable& Table>
class NamedKind {
 public:
  constexpr NamedKind() = default;
  constexpr explicit NamedKind(std::int64_t v) : v_(v) {}

  constexpr std::int64_t Value() const { return v_; }
  std::string String() const { return std::string(detail::kindName(Table, v_)); }

  // The value of a name; "invalid <type> value" for any other text.
  static support::Result<NamedKind> Parse(std::string_view name) {
    auto v = detail::kindValue(Table, name);
    if (!v) return std::unexpected(std::move(v.error()));
    return NamedKind(*v);
  }

  // ZUNA: one word holding the name. A null reads as the empty text, which
  // is no name.
  support::Status Zunarize(zuna::Zunarizer& z) const { return detail::zunarizeKind(Table, v_, z); }
  support::Status Dezunarize(zuna::Dezunarizer& d) { return detail::dezunarizeKind(Table, v_, d); }
  // JSON: a string holding the name (null reads as the empty text); any
  // other JSON value fails with the reader's type error.
  Json ToJSON() const { return Json(String()); }
  support::Status FromJSON(const Json& j) { return detail::kindFromJSON(Table, v_, j); }
  // YAML: a plain scalar holding the name (null reads as the empty text).
  YAML::Node ToYAML() const { return YAML::Node(String()); }
  support::Status FromYAML(const YAML::Node& n) { return detail::kindFromYAML(Table, v_, n); }

  friend constexpr auto operator<=>(NamedKind, NamedKind) = default;

 private:
  std::int64_t v_ = 0;
};

inline constexpr std::array<std::string_view, 5> kCallsiteKindNames = {"local", "invokable", "interactable",
                                                                       "deployer", "enlister"};
inline constexpr detail::KindTable kCallsiteKindTable{"CallsiteKind", kCallsiteKindNames};
inline constexpr std::array<std::string_view, 2> kContextStateKindNames = {"persistent", "ephemeral"};
inline constexpr detail::KindTable kContextStateKindTable{"ContextStateKind", kContextStateKindNames};

// How a routine can be called.
using CallsiteKind = NamedKind<kCallsiteKindTable>;
inline constexpr CallsiteKind LocalCallsite{0};
inline constexpr CallsiteKind InvokableCallsite{1};
inline constexpr CallsiteKind InteractableCallsite{2};
inline constexpr CallsiteKind DeployerCallsite{3};
inline constexpr CallsiteKind EnlisterCallsite{4};

// Which context state a state element defines.
using ContextStateKind = NamedKind<kContextStateKindTable>;
inline constexpr ContextStateKind PersistentState{0};
inline constexpr ContextStateKind EphemeralState{1};

}  // namespace engineio
