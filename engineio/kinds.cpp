/*
 * Translates enumeration numbers to and from their names by position in a KindTable, for the ZUNA,
 * JSON and YAML forms. Writing goes through kindName, which aborts on a number outside the table.
 * Each reader extracts a text and hands it to assign, which looks it up with kindValue and stores
 * the number only once the name is found.
 */
#include "engineio/kinds.h"

#include <fmt/format.h>

#include "support/invariant.h"
#include "zuna/zuna.h"

namespace engineio::detail {

std::string_view kindName(const KindTable& t, std::int64_t v) {
  // With the five names of CallsiteKind, 4 gives "enlister" and 5 aborts.
  if (v < 0 || static_cast<std::uint64_t>(v) >= t.names.size()) {
    support::Abort(fmt::format("unknown {} variant", t.type));
  }
  return t.names[static_cast<std::size_t>(v)];
}

support::Result<std::int64_t> kindValue(const KindTable& t, std::string_view name) {
  for (std::size_t i = 0; i < t.names.size(); ++i) {
    if (t.names[i] == name) return static_cast<std::int64_t>(i);
  }
  return support::Failf("invalid {} value", t.type);
}

namespace {

support::Status assign(const KindTable& t, std::int64_t& v, std::string_view name) {
  auto found = kindValue(t, name);
  if (!found) return std::unexpected(std::move(found.error()));
  v = *found;
  return {};
}

}  // namespace

support::Status zunarizeKind(const KindTable& t, std::int64_t v, zuna::Zunarizer& z) {
  z.ZunarizeString(kindName(t, v));
  return {};
}

support::Status dezunarizeKind(const KindTable& t, std::int64_t& v, zuna::Dezunarizer& d) {
  auto name = d.DezunarizeString();
  if (!name) return std::unexpected(std::move(name.error()));
  return assign(t, v, *name);
}

support::Status kindFromJSON(const KindTable& t, std::int64_t& v, const Json& j) {
  // null reads as the empty text, which names no value.
  if (j.is_null()) return assign(t, v, "");
  if (!j.is_string()) return support::Fail(JSONTypeError(j, t.type));
  return assign(t, v, j.get_ref<const std::string&>());
}

support::Status kindFromYAML(const KindTable& t, std::int64_t& v, const YAML::Node& n) {
  std::string name;
  // Only a list or mapping is a type error. A missing or null node leaves name empty, so it fails
  // in the lookup instead.
  if (n.IsDefined() && !n.IsNull() && !n.IsScalar()) return support::Fail(YAMLTypeError(n, t.type));
  if (n.IsDefined() && n.IsScalar()) name = n.Scalar();
  return assign(t, v, name);
}

}  // namespace engineio::detail
