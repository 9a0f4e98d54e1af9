#pragma once
// JSON as the stored forms use it: nlohmann's ordered JSON (records keep the
// order of their fields), a reader whose errors are values, and typed readers
// that read a record's keys the way every stored form is read: the exact key
// first, else a key that equals it ignoring letter case; a JSON null leaves
// the target as it is.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/error.h"
#include "support/hostvalue.h"

namespace engineio {

using Json = nlohmann::ordered_json;

// Arrays and objects nested deeper than this are refused before a document
// is built: the library copies, compares and writes documents recursively,
// so a hostile file could otherwise exhaust the stack.
inline constexpr std::size_t kMaxJSONDepth = 512;

// Parses one JSON text; fails with "json: " and the parser's message, or with
// "json: nested more than 512 levels". Every JSON the lab and the engines
// read comes through here.
support::Result<Json> ParseJSON(std::string_view data);
// Compact text (indent < 0) or indented by that many blanks. Bytes that are
// not UTF-8 are written as U+FFFD, so writing never fails.
std::string DumpJSON(const Json& j, int indent = -1);

// Adds a member at the end of an object without looking for an earlier one
// under key, for keys the caller knows to be new (a map's, written in
// order): adding n members costs n, where operator[] costs n^2.
void AppendMember(Json& object, std::string key, Json value);

// The member of an object under key: the exact key if present, else the last
// member whose key equals it ignoring case (a later member overrides an
// earlier one). nullptr when there is none or j is not an object.
const Json* FindKey(const Json& j, std::string_view key);

// Whether doc, a document read from a file, holds every key of written, the
// document its writer makes of what was read from it: each found as FindKey
// finds it, and null only where written is null (arrays item by item). Keys
// that only doc has are not looked at. A reader takes a missing or null
// member as empty, zero or false, so a file that lacks a key its writer
// always writes was changed since: the first such key fails with `key
// "State.Storage" is missing` (or `is null`), named by its path ("[2]" for
// an array item).
support::Status CheckHoldsKeys(const Json& doc, const Json& written);

// Reads the member under key (found as FindKey does) with reader; a missing
// member leaves the target as it is.
template <class F>
support::Status ReadMember(const Json& obj, std::string_view key, F&& reader) {
  const Json* v = FindKey(obj, key);
  return v == nullptr ? support::Status() : reader(*v);
}

// "json: cannot unmarshal <what> into value of type <type>", where <what> is
// the JSON kind ("number -1" for numbers, "string", "array", ...).
support::Error JSONTypeError(const Json& got, std::string_view type);

support::Status ReadJSON(const Json& j, std::string& out);
support::Status ReadJSON(const Json& j, bool& out);
// Only non-negative integers that fit.
support::Status ReadJSON(const Json& j, std::uint64_t& out);

// A list: null gives the absent list, an array a present one (possibly
// empty). On failure out is unchanged.
template <class T>
support::Status ReadJSON(const Json& j, std::optional<std::vector<T>>& out) {
  if (j.is_null()) {
    out.reset();
    return {};
  }
  if (!j.is_array()) return support::Fail(JSONTypeError(j, "list"));
  std::vector<T> items;
  items.reserve(j.size());
  for (const Json& e : j) {
    if (auto st = ReadJSON(e, items.emplace_back()); !st) return st;
  }
  out = std::move(items);
  return {};
}

// A list as a JSON array, or null when absent.
template <class T>
Json ListJSON(const std::optional<std::vector<T>>& list) {
  if (!list) return Json(nullptr);
  Json a = Json::array();
  for (const T& e : *list) a.push_back(e);
  return a;
}

}  // namespace engineio
