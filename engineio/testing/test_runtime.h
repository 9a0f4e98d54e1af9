/*
 * Supplies a stand-alone engine runtime with two manifest element types, so that manifests can be
 * decoded and encoded without a real engine. Once registered, the runtime is found by its kind;
 * GetElementGenerator then turns an element's kind text into a factory, and the object it makes
 * reads and writes the element's data as ZUNA, JSON or YAML. Most other runtime calls fail with a
 * fixed message, so they cannot be used to compile or run anything.
 */
#pragma once
// A small engine runtime registered as "VOLM" for the envelope tests. It
// knows two element kinds: "typedef", whose data is one text, and "routine",
// whose data is {name, kind}. Everything else is a stub.
#include <memory>
#include <string>

#include "engineio/engine.h"
#include "engineio/registry.h"
#include "engineio/yaml.h"
#include "zuna/zuna.h"

namespace engineio::testing {

// The data is the bare text in each form, with no object or pack around it: the JSON data "u64"
// gives text the value u64.
class TextElement final : public ManifestElementObject {
 public:
  std::string text;

  support::Status Dezunarize(zuna::Dezunarizer& d) override { return d.Dezunarize(text); }
  support::Status Zunarize(zuna::Zunarizer& z) const override { return z.Zunarize(text); }
  support::Status FromJSON(const Json& j) override { return ReadJSON(j, text); }
  // The parentheses matter: Json{text} would build an array with one string in it.
  support::Result<Json> ToJSON() const override { return Json(text); }
  support::Status FromYAML(const YAML::Node& n) override { return ReadYAML(n, text); }
  support::Result<YAML::Node> ToYAML() const override { return YAML::Node(text); }
};

class RoutineElement final : public ManifestElementObject {
 public:
  std::string name;
  CallsiteKind kind;

  support::Status Dezunarize(zuna::Dezunarizer& d) override {
    // The fields come from a nested pack and are read by position, name and then kind, so the
    // order of the two reads is part of the format.
    auto p = d.DezunarizePacked();
    if (!p) return std::unexpected(p.error());
    if (auto st = p->Dezunarize(name); !st) return st;
    return p->Dezunarize(kind);
  }
  support::Status Zunarize(zuna::Zunarizer& z) const override {
    z.ZunarizeString(name);
    return z.Zunarize(kind);
  }
  support::Status FromJSON(const Json& j) override {
    if (!j.is_object()) return support::Fail(JSONTypeError(j, "RoutineElement"));
    // An absent key is not an error: the field keeps the value it had. The fields are read
    // straight into the object, with no temporary copy.
    if (const Json* v = FindKey(j, "name")) {
      if (auto st = ReadJSON(*v, name); !st) return st;
    }
    if (const Json* v = FindKey(j, "kind")) return kind.FromJSON(*v);
    return {};
  }
  support::Result<Json> ToJSON() const override {
    Json out = Json::object();
    out["name"] = name;
    out["kind"] = kind.ToJSON();
    return out;
  }
  support::Status FromYAML(const YAML::Node& n) override {
    if (!n.IsMap()) return support::Fail(YAMLTypeError(n, "RoutineElement"));
    if (auto st = ReadYAML(n["name"], name); !st) return st;
    // On a const map node a missing key gives an undefined node, which tests false, and adds
    // nothing to the map. An absent kind therefore keeps its value.
    if (n["kind"]) return kind.FromYAML(n["kind"]);
    return {};
  }
  support::Result<YAML::Node> ToYAML() const override {
    YAML::Node out(YAML::NodeType::Map);
    out["name"] = name;
    out["kind"] = kind.ToYAML();
    return out;
  }
};

class TestRuntime final : public EngineRuntime {
 public:
  // Passing another kind makes a runtime that registers under that name, beside the default one.
  explicit TestRuntime(std::string kind = "VOLM") : kind_(std::move(kind)) {}

  CompileResult CompileManifest(std::uint64_t, const Manifest&) const override {
    return {support::Fail("not compiled here"), 0};
  }
  support::Result<std::shared_ptr<DependencyDriver>> DecodeDependencyDriver(std::span<const std::uint8_t>,
                                                                            Encoding) const override {
    return support::Fail("no dependency drivers here");
  }
  support::Result<std::shared_ptr<ErrorResult>> DecodeErrorResult(std::span<const std::uint8_t>) const override {
    return support::Fail("no error results here");
  }
  support::Result<std::shared_ptr<CallEncoder>> GetCallEncoder(const Callsite&, const Logic&) const override {
    return support::Fail("no call encoders here");
  }
  // Hands back a factory and not an element, so each call of it makes a new object that the caller
  // owns. The match is exact: "Typedef" gives nullopt, just as an unknown kind does.
  std::optional<ManifestElementGenerator> GetElementGenerator(std::string_view kind) const override {
    if (kind == "typedef") return ManifestElementGenerator([] { return std::make_unique<TextElement>(); });
    if (kind == "routine") return ManifestElementGenerator([] { return std::make_unique<RoutineElement>(); });
    return std::nullopt;
  }
  EngineKind Kind() const override { return kind_; }
  support::Result<std::unique_ptr<EngineInstance>> SpawnEngine(std::uint64_t, std::shared_ptr<const Logic>,
                                                               std::shared_ptr<CtxDriver>,
                                                               std::shared_ptr<const EnvDriver>) const override {
    return support::Fail("no engines here");
  }
  // Unlike the failing stubs around it, this one accepts whatever calldata it is given.
  support::Status ValidateCalldata(const Logic&, const IxnDriver&) const override { return {}; }
  std::string Version() const override { return "0.0.0-test"; }

 private:
  std::string kind_;
};

// Registers a fresh test runtime under "VOLM".
inline void RegisterTestRuntime() { RegisterRuntime(std::make_shared<TestRuntime>(), nullptr); }

}  // namespace engineio::testing
