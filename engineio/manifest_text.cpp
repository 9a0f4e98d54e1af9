// The JSON and YAML forms of the manifest envelope.
#include "engineio/manifest.h"
#include "engineio/manifest_detail.h"
#include "engineio/yaml.h"

namespace engineio {

namespace {

// Runs read on the member that FindKey finds. A missing key counts as success and leaves the
// target at its default, so an element without "deps" keeps an absent list, while "deps": [] gives
// a present, empty one.
template <class F>
support::Status jsonMember(const Json& obj, std::string_view key, F read) {
  const Json* v = FindKey(obj, key);
  return v == nullptr ? support::Status() : read(*v);
}

// The "engine" object; null leaves it unchanged.
support::Status engineFromJSON(const Json& j, ManifestEngine& e) {
  if (j.is_null()) return {};
  if (!j.is_object()) return support::Fail(JSONTypeError(j, "ManifestEngine"));
  // A failure may leave e partly filled. That does no harm to the manifest, because FromJSON
  // passes in a local header and gives it up on error.
  if (auto st = jsonMember(j, "kind", [&](const Json& v) { return ReadJSON(v, e.kind); }); !st) return st;
  return jsonMember(j, "flags", [&](const Json& v) { return ReadJSON(v, e.flags); });
}

// One element without its data; the data value is handed back (nullptr when
// the key is missing).
support::Status elementFromJSON(const Json& j, detail::RawElement& e, const Json*& data) {
  // Set before any return, so a null element hands back a defined pointer. Such an element keeps
  // ptr 0 and an empty kind, and is not refused until its kind is looked up.
  data = nullptr;
  if (j.is_null()) return {};
  if (!j.is_object()) return support::Fail(JSONTypeError(j, "ManifestElement"));
  if (auto st = jsonMember(j, "ptr", [&](const Json& v) { return ReadJSON(v, e.ptr); }); !st) return st;
  if (auto st = jsonMember(j, "deps", [&](const Json& v) { return ReadJSON(v, e.deps); }); !st) return st;
  if (auto st = jsonMember(j, "kind", [&](const Json& v) { return ReadJSON(v, e.kind); }); !st) return st;
  // Points into j, so the document must outlive the reading of the data. The pointer is also set
  // for a JSON null, which FromJSON treats differently from a missing key.
  data = FindKey(j, "data");
  return {};
}

// A YAML mapping member by its exact key; undefined when missing.
YAML::Node yamlMember(const YAML::Node& map, const char* key) {
  // Compares letter case, unlike the JSON reader: "Kind" is not found under "kind" here. Where a
  // key occurs twice the first one wins, and keys that are not scalars are passed over.
  for (const auto& kv : map) {
    if (kv.first.IsScalar() && kv.first.Scalar() == key) return kv.second;
  }
  return YAML::Node(YAML::NodeType::Undefined);
}

bool yamlAbsent(const YAML::Node& n) { return !n.IsDefined() || n.IsNull(); }

support::Status engineFromYAML(const YAML::Node& n, ManifestEngine& e) {
  if (yamlAbsent(n)) return {};
  if (!n.IsMap()) return support::Fail(YAMLTypeError(n, "ManifestEngine"));
  // Unlike jsonMember, this calls the reader even for a missing key, with an undefined node, and
  // leaves it to ReadYAML what absence means.
  if (auto st = ReadYAML(yamlMember(n, "kind"), e.kind); !st) return st;
  return ReadYAML(yamlMember(n, "flags"), e.flags);
}

// One element without its data, whose node is handed back (undefined when
// the key is missing).
support::Status elementFromYAML(const YAML::Node& n, detail::RawElement& e, std::vector<YAML::Node>& data) {
  if (yamlAbsent(n)) {
    // A placeholder keeps data in step with raws. For the elements a, null, b the data of b must
    // be at index 2; without this entry it would be at 1.
    data.emplace_back(YAML::NodeType::Undefined);
    return {};
  }
  if (!n.IsMap()) return support::Fail(YAMLTypeError(n, "ManifestElement"));
  if (auto st = ReadYAML(yamlMember(n, "ptr"), e.ptr); !st) return st;
  if (auto st = ReadYAML(yamlMember(n, "deps"), e.deps); !st) return st;
  if (auto st = ReadYAML(yamlMember(n, "kind"), e.kind); !st) return st;
  data.push_back(yamlMember(n, "data"));
  return {};
}

}  // namespace

// Works in two passes: the envelope goes into locals, then assembleManifest checks the header and
// calls back for each element's data by index. A null document skips the first pass and fails on
// its syntax, which is not "0.1.0".
support::Status Manifest::FromJSON(const Json& j) {
  ManifestHeader header;
  std::vector<detail::RawElement> raws;
  std::vector<const Json*> data;
  if (!j.is_null()) {
    if (!j.is_object()) return support::Fail(JSONTypeError(j, "Manifest"));
    if (auto st = jsonMember(j, "syntax", [&](const Json& v) { return ReadJSON(v, header.syntax); }); !st) return st;
    if (auto st = jsonMember(j, "engine", [&](const Json& v) { return engineFromJSON(v, header.engine); }); !st) {
      return st;
    }
    const Json* elements = FindKey(j, "elements");
    if (elements != nullptr && !elements->is_null()) {
      if (!elements->is_array()) return support::Fail(JSONTypeError(*elements, "[]ManifestElement"));
      for (const Json& e : *elements) {
        // Both lists grow together before the element is read, so raws[i] and data[i] describe the
        // same element, a null one included.
        if (auto st = elementFromJSON(e, raws.emplace_back(), data.emplace_back()); !st) return st;
      }
    }
  }
  auto m = detail::assembleManifest(std::move(header), std::move(raws),
                                    [&](std::size_t i, ManifestElementObject& obj) -> support::Status {
                                      // A missing "data" is empty input to the reader; null leaves the
                                      // object empty.
                                      if (data[i] == nullptr) {
                                        auto empty = ParseJSON("");
                                        return std::unexpected(std::move(empty.error()));
                                      }
                                      if (data[i]->is_null()) return {};
                                      return obj.FromJSON(*data[i]);
                                    });
  if (!m) return std::unexpected(std::move(m.error()));
  *this = std::move(*m);
  return {};
}

support::Status Manifest::UnmarshalJSON(std::string_view data) {
  auto j = ParseJSON(data);
  if (!j) return std::unexpected(std::move(j.error()));
  // j lives until FromJSON returns, which is as long as the pointers collected there are used.
  return FromJSON(*j);
}

support::Status Manifest::UnmarshalYAML(const YAML::Node& node) {
  ManifestHeader header;
  std::vector<detail::RawElement> raws;
  // Holds nodes by value, where FromJSON holds pointers: a yaml-cpp node is a handle that shares
  // the underlying document, so copying one does not copy its content.
  std::vector<YAML::Node> data;
  // A document that holds nothing reads as an empty manifest, which the
  // header check then refuses.
  if (!yamlAbsent(node)) {
    if (!node.IsMap()) return support::Fail(YAMLTypeError(node, "Manifest"));
    if (auto st = ReadYAML(yamlMember(node, "syntax"), header.syntax); !st) return st;
    if (auto st = engineFromYAML(yamlMember(node, "engine"), header.engine); !st) return st;
    const YAML::Node elements = yamlMember(node, "elements");
    if (!yamlAbsent(elements)) {
      if (!elements.IsSequence()) return support::Fail(YAMLTypeError(elements, "[]ManifestElement"));
      for (const YAML::Node& e : elements) {
        if (auto st = elementFromYAML(e, raws.emplace_back(), data); !st) return st;
      }
    }
  }
  auto m = detail::assembleManifest(std::move(header), std::move(raws),
                                    [&](std::size_t i, ManifestElementObject& obj) -> support::Status {
                                      // Missing and null data both leave the object as the
                                      // generator made it. The JSON form is stricter and fails
                                      // when the "data" key is missing.
                                      if (yamlAbsent(data[i])) return {};
                                      return obj.FromYAML(data[i]);
                                    });
  if (!m) return std::unexpected(std::move(m.error()));
  *this = std::move(*m);
  return {};
}

support::Result<Json> Manifest::ToJSON() const {
  Json elements = Json::array();
  for (const ManifestElement& e : this->elements) {
    // Stays null for an element without a data object, so "data" is written either way. Leaving
    // the key out would make FromJSON refuse the text.
    Json data(nullptr);
    if (e.data) {
      auto d = e.data->ToJSON();
      if (!d) return std::unexpected(std::move(d.error()));
      data = std::move(*d);
    }
    Json el = Json::object();
    // Json keeps insertion order, so these assignments fix the order of the keys in the text.
    el["ptr"] = e.ptr;
    el["deps"] = ListJSON(e.deps);
    el["kind"] = e.kind;
    el["data"] = std::move(data);
    elements.push_back(std::move(el));
  }
  Json engine = Json::object();
  // this-> is needed because the local engine hides the member of that name, as elements does
  // above.
  engine["kind"] = this->engine.kind;
  engine["flags"] = ListJSON(this->engine.flags);
  Json out = Json::object();
  out["syntax"] = syntax;
  out["engine"] = std::move(engine);
  out["elements"] = std::move(elements);
  return out;
}

// Builds the same document as ToJSON, key for key, from yaml-cpp nodes. The first element whose
// data cannot be written ends it with that error.
support::Result<YAML::Node> Manifest::ToYAML() const {
  YAML::Node elements(YAML::NodeType::Sequence);
  for (const ManifestElement& e : this->elements) {
    // Has to be a new node in every round. Nodes are shared handles, so one declared outside the
    // loop would make the items of the sequence refer to the same mapping.
    YAML::Node el(YAML::NodeType::Map);
    el["ptr"] = e.ptr;
    el["deps"] = ListYAML(e.deps);
    el["kind"] = e.kind;
    if (e.data) {
      auto d = e.data->ToYAML();
      if (!d) return std::unexpected(std::move(d.error()));
      el["data"] = *d;
    } else {
      el["data"] = YAML::Node(YAML::NodeType::Null);
    }
    elements.push_back(el);
  }
  YAML::Node engine(YAML::NodeType::Map);
  engine["kind"] = this->engine.kind;
  engine["flags"] = ListYAML(this->engine.flags);
  YAML::Node out(YAML::NodeType::Map);
  out["syntax"] = syntax;
  out["engine"] = engine;
  out["elements"] = elements;
  return out;
}

}  // namespace engineio
