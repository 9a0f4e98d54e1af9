/*
 * Converts the engine's records and lookup tables to and from JSON, and the context state matrix
 * to and from ZUNA as well. Writers build a Json value member by member, and since Json keeps
 * insertion order, the order of the loops is the order of the output. Readers parse into a
 * temporary and move it into the target as their last step, so an early return leaves the target
 * as it was. The table functions at the end pair the generic map helpers with a key parser and the
 * record's own FromJSON.
 */
#include "engineio/records.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "support/base64.h"
#include "support/format.h"
#include "support/strconv.h"
#include "zuna/zuna.h"

namespace engineio {

namespace {

// Reads an object into a copy of target through read, and keeps the copy
// only when every key was read. null leaves target unchanged.
template <class T, class F>
support::Status readObject(const Json& j, T& target, std::string_view type, F read) {
  // As a table value, null therefore passes as a record: {"7": null} read into a LogicElementTable
  // gives key 7 with a default LogicElement.
  if (j.is_null()) return {};
  if (!j.is_object()) return support::Fail(JSONTypeError(j, type));
  // Starting from a copy and not from T{} means that a field read does not touch keeps the
  // target's value instead of falling back to its default.
  T tmp = target;
  if (auto st = read(tmp); !st) return st;
  target = std::move(tmp);
  return {};
}

support::Status readBytes(const Json& j, std::optional<support::Bytes>& out) {
  if (j.is_null()) {
    out.reset();
    return {};
  }
  if (!j.is_string()) return support::Fail(JSONTypeError(j, "[]uint8"));
  // get_ref throws on a type mismatch, so the string check above has to come first. out is
  // assigned only after decoding has succeeded.
  auto b = support::Base64Decode(j.get_ref<const std::string&>());
  if (!b) return std::unexpected(std::move(b.error()));
  out = std::move(*b);
  return {};
}

// Objects keyed by decimal pointers, written in ascending order of the key
// text ("10" before "2").
template <class V, class W>
Json ptrMapToJSON(const std::map<std::uint64_t, V>& m, W write) {
  // Holds pointers into m and not copies of the values; they stay valid because m is not changed
  // while keyed is in use.
  std::vector<std::pair<std::string, const V*>> keyed;
  keyed.reserve(m.size());
  for (const auto& [k, v] : m) keyed.emplace_back(std::to_string(k), &v);
  // m iterates in numeric order, 2 before 10, but the output needs "10" before "2". Sorting must
  // be done before the inserts below, which fix the member order.
  std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  Json out = Json::object();
  for (const auto& [k, v] : keyed) out[k] = write(*v);
  return out;
}

// Replaces the parser's error with a JSON type error that quotes the key.
support::Result<std::uint64_t> ptrKey(const std::string& key) {
  auto v = support::ParseUint(key);
  if (!v) {
    return support::Failf("json: cannot unmarshal number {} into value of type uint64", support::QuoteValue(key, ""));
  }
  return *v;
}

// A JSON object into a fresh map; null gives the empty map.
template <class K, class V, class P, class R>
support::Status mapFromJSON(const Json& j, std::map<K, V>& out, std::string_view type, P parseKey, R readValue) {
  // Unlike readObject, null here empties the target and does not leave it alone.
  if (j.is_null()) {
    out.clear();
    return {};
  }
  if (!j.is_object()) return support::Fail(JSONTypeError(j, type));
  std::map<K, V> m;
  for (auto it = j.begin(); it != j.end(); ++it) {
    auto key = parseKey(it.key());
    if (!key) return std::unexpected(std::move(key.error()));
    // A new default value for each member, so nothing read for one key carries over to the next.
    V value{};
    if (auto st = readValue(it.value(), value); !st) return st;
    // If two key texts parse to the same key, the later member replaces the earlier one.
    m.insert_or_assign(std::move(*key), std::move(value));
  }
  out = std::move(m);
  return {};
}

template <class V>
Json nameMapToJSON(const std::map<std::string, V>& m) {
  // std::map orders its text keys byte-wise: the order JSON maps are written in.
  Json out = Json::object();
  for (const auto& [k, v] : m) out[k] = v.ToJSON();
  return out;
}

// Accepts any text and cannot fail; the Result wrapper gives it the shape mapFromJSON expects of
// parseKey.
support::Result<std::string> nameKey(const std::string& key) { return key; }

}  // namespace

// The nested braces make an object, not an array, because each inner list is a pair that starts
// with a string.
Json Callsite::ToJSON() const { return Json{{"Ptr", ptr}, {"Kind", kind.ToJSON()}}; }

support::Status Callsite::FromJSON(const Json& j) {
  // The lambda must write through c, the working copy. Writing to the members of this would keep a
  // new Ptr even when Kind then fails.
  return readObject(j, *this, "Callsite", [&](Callsite& c) -> support::Status {
    if (auto st = ReadMember(j, "Ptr", [&](const Json& v) { return ReadJSON(v, c.ptr); }); !st) return st;
    return ReadMember(j, "Kind", [&](const Json& v) { return c.kind.FromJSON(v); });
  });
}

Json Classdef::ToJSON() const { return Json{{"Ptr", ptr}}; }

support::Status Classdef::FromJSON(const Json& j) {
  return readObject(j, *this, "Classdef", [&](Classdef& c) {
    return ReadMember(j, "Ptr", [&](const Json& v) { return ReadJSON(v, c.ptr); });
  });
}

Json LogicElement::ToJSON() const {
  Json out = Json::object();
  out["Kind"] = kind;
  out["Deps"] = ListJSON(deps);
  // An absent byte string becomes null and a present one becomes text, so readBytes can tell the
  // two apart when reading back.
  out["Data"] = data ? Json(support::Base64Encode(*data)) : Json(nullptr);
  return out;
}

support::Status LogicElement::FromJSON(const Json& j) {
  return readObject(j, *this, "LogicElement", [&](LogicElement& e) -> support::Status {
    if (auto st = ReadMember(j, "Kind", [&](const Json& v) { return ReadJSON(v, e.kind); }); !st) return st;
    if (auto st = ReadMember(j, "Deps", [&](const Json& v) { return ReadJSON(v, e.deps); }); !st) return st;
    return ReadMember(j, "Data", [&](const Json& v) { return readBytes(v, e.data); });
  });
}

std::optional<std::uint64_t> ContextStateMatrix::Get(ContextStateKind kind) const {
  const auto it = entries_.find(kind);
  if (it == entries_.end()) return std::nullopt;
  return it->second;
}

// Fills a separate pack and adds it to z only after the loop, so a kind that fails to write leaves
// z without a half-written matrix. Two entries give four items: kind, pointer, kind, pointer.
support::Status ContextStateMatrix::Zunarize(zuna::Zunarizer& z) const {
  zuna::Zunarizer pack;
  for (const auto& [kind, ptr] : entries_) {
    if (auto st = pack.Zunarize(kind); !st) return st;
    pack.ZunarizeUint(ptr);
  }
  z.ZunarizePacked(pack);
  return {};
}

support::Status ContextStateMatrix::Dezunarize(zuna::Dezunarizer& d) {
  // Keys are read as text first so that a null or unknown key fails with
  // the kind's own error.
  std::map<std::string, std::uint64_t> named;
  if (auto st = d.Dezunarize(named); !st) return st;
  Map m;
  // named is ordered by the kinds' text while m orders by kind, so the order of names in the input
  // does not affect the result. One unknown name rejects the whole matrix and entries_ stays as it
  // was.
  for (const auto& [name, ptr] : named) {
    auto kind = ContextStateKind::Parse(name);
    if (!kind) return std::unexpected(std::move(kind.error()));
    m.insert_or_assign(*kind, ptr);
  }
  entries_ = std::move(m);
  return {};
}

Json ContextStateMatrix::ToJSON() const {
  Json out = Json::object();
  // Kinds are one digit each, so numeric order is also text order.
  for (const auto& [kind, ptr] : entries_) out[std::to_string(kind.Value())] = ptr;
  return out;
}

support::Status ContextStateMatrix::FromJSON(const Json& j) {
  // There are two different failures: a key such as "abc" is not an integer and gets the type
  // error, while "-1" is an integer outside the table and gets the invalid value error. With n
  // names, keys 0 to n-1 pass.
  auto parseKind = [](const std::string& key) -> support::Result<ContextStateKind> {
    auto v = support::ParseInt(key);
    if (!v) {
      return support::Failf("json: cannot unmarshal number {} into value of type ContextStateKind",
                            support::QuoteValue(key, ""));
    }
    // A number outside the table would abort whoever prints it later.
    if (*v < 0 || static_cast<std::size_t>(*v) >= kContextStateKindNames.size()) {
      return support::Fail("invalid ContextStateKind value");
    }
    return ContextStateKind(*v);
  };
  return mapFromJSON(j, entries_, "ContextStateMatrix", parseKind,
                     [](const Json& v, std::uint64_t& out) { return ReadJSON(v, out); });
}

Json TableToJSON(const LogicElementTable& t) {
  return ptrMapToJSON(t, [](const LogicElement& e) { return e.ToJSON(); });
}
Json TableToJSON(const CallsiteTable& t) { return nameMapToJSON(t); }
Json TableToJSON(const ClassdefTable& t) { return nameMapToJSON(t); }

// One bad pointer key or element fails the whole table; t never receives a partial load.
support::Status TableFromJSON(const Json& j, LogicElementTable& t) {
  return mapFromJSON(j, t, "LogicElementTable", ptrKey,
                     [](const Json& v, LogicElement& out) { return out.FromJSON(v); });
}
support::Status TableFromJSON(const Json& j, CallsiteTable& t) {
  return mapFromJSON(j, t, "CallsiteTable", nameKey, [](const Json& v, Callsite& out) { return out.FromJSON(v); });
}
support::Status TableFromJSON(const Json& j, ClassdefTable& t) {
  return mapFromJSON(j, t, "ClassdefTable", nameKey, [](const Json& v, Classdef& out) { return out.FromJSON(v); });
}

}  // namespace engineio
