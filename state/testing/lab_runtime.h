#pragma once
// A test engine runtime for the lab's stored logics, registered as "VOLM"
// (replacing any earlier entry). It reads the element kinds of the engine
// interface's test runtime ("typedef", "routine") plus "state", whose data is
// the state kind's name, rebuilds dependency graphs with depgraph, and
// "compiles" a manifest by copying its elements: each element's data becomes
// its ZUNA bytes, each routine a callsite, each state element an entry of the
// state matrix. The fuel used is the number of elements.
#include <memory>
#include <string>

#include "depgraph/depgraph.h"
#include "engineio/engine.h"
#include "engineio/manifest.h"
#include "engineio/registry.h"
#include "engineio/testing/test_runtime.h"
#include "support/invariant.h"
#include "zuna/zuna.h"

namespace state::testing {

class LabTestRuntime final : public engineio::EngineRuntime {
 public:
  engineio::CompileResult CompileManifest(std::uint64_t fuel, const engineio::Manifest& manifest) const override {
    if (manifest.elements.size() > fuel) return {support::Fail("insufficient fuel for manifest compile"), fuel};
    engineio::LogicDescriptor d;
    d.engine = Kind();
    auto raw = manifest.Encode(engineio::Encoding::ZUNA);
    if (!raw) return {std::unexpected(raw.error()), 0};
    d.manifestRaw = *raw;
    d.manifestHash = *manifest.Hash();
    auto graph = std::make_shared<depgraph::DependencyGraph>();
    for (const auto& e : manifest.elements) {
      graph->Insert(e.ptr, e.deps.value_or(std::vector<std::uint64_t>{}));
      auto data = zuna::Zunarize(e.data);
      if (!data) return {std::unexpected(data.error()), 0};
      d.elements[e.ptr] = engineio::LogicElement{e.kind, e.deps, *data};
      if (const auto* routine = dynamic_cast<const engineio::testing::RoutineElement*>(e.data.get())) {
        d.callsites[routine->name] = engineio::Callsite{e.ptr, routine->kind};
      }
      if (e.kind == "state") {
        const auto* text = dynamic_cast<const engineio::testing::TextElement*>(e.data.get());
        auto kind = engineio::ContextStateKind::Parse(text ? text->text : "");
        if (!kind) return {std::unexpected(kind.error()), 0};
        d.ctxState.Set(*kind, e.ptr);
      }
    }
    d.dependency = std::move(graph);
    return {std::move(d), manifest.elements.size()};
  }
  support::Result<std::shared_ptr<engineio::DependencyDriver>> DecodeDependencyDriver(
      std::span<const std::uint8_t> data, engineio::Encoding encoding) const override {
    auto graph = std::make_shared<depgraph::DependencyGraph>();
    if (encoding == engineio::Encoding::JSON) {
      auto st = graph->UnmarshalJSON(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
      if (!st) return std::unexpected(st.error());
    } else {
      auto d = zuna::NewDezunarizer(data);
      if (!d) return std::unexpected(d.error());
      if (auto st = graph->Dezunarize(*d); !st) return std::unexpected(st.error());
    }
    return graph;
  }
  support::Result<std::shared_ptr<engineio::ErrorResult>> DecodeErrorResult(
      std::span<const std::uint8_t> data) const override {
    return base_.DecodeErrorResult(data);
  }
  support::Result<std::shared_ptr<engineio::CallEncoder>> GetCallEncoder(const engineio::Callsite& c,
                                                                        const engineio::Logic& l) const override {
    return base_.GetCallEncoder(c, l);
  }
  std::optional<engineio::ManifestElementGenerator> GetElementGenerator(std::string_view kind) const override {
    if (kind == "state") {
      return engineio::ManifestElementGenerator([] { return std::make_unique<engineio::testing::TextElement>(); });
    }
    return base_.GetElementGenerator(kind);
  }
  engineio::EngineKind Kind() const override { return "VOLM"; }
  support::Result<std::unique_ptr<engineio::EngineInstance>> SpawnEngine(
      std::uint64_t fuel, std::shared_ptr<const engineio::Logic> logic, std::shared_ptr<engineio::CtxDriver> ctx,
      std::shared_ptr<const engineio::EnvDriver> env) const override {
    return base_.SpawnEngine(fuel, std::move(logic), std::move(ctx), std::move(env));
  }
  support::Status ValidateCalldata(const engineio::Logic& l, const engineio::IxnDriver& i) const override {
    return base_.ValidateCalldata(l, i);
  }
  std::string Version() const override { return "0.0.0-labtest"; }

 private:
  engineio::testing::TestRuntime base_;
};

inline void RegisterLabTestRuntime() { engineio::RegisterRuntime(std::make_shared<LabTestRuntime>(), nullptr); }

// A manifest in JSON with a persistent state (when persistent is set), a
// typedef, a deployer "Init!" and an invokable "Get" that depends on the
// typedef.
inline std::string TestManifestJSON(bool persistent) {
  std::string elements = R"({"ptr":0,"kind":"typedef","data":"u64"},)"
                         R"({"ptr":1,"deps":[0],"kind":"routine","data":{"name":"Get","kind":"invokable"}})";
  if (persistent) {
    elements += R"(,{"ptr":2,"deps":[0],"kind":"state","data":"persistent"})"
                R"(,{"ptr":3,"deps":[2],"kind":"routine","data":{"name":"Init!","kind":"deployer"}})";
  }
  return R"({"syntax":"0.1.0","engine":{"kind":"VOLM"},"elements":[)" + elements + "]}";
}

inline engineio::Manifest TestManifest(bool persistent) {
  const std::string text = TestManifestJSON(persistent);
  auto m = engineio::NewManifest({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()},
                                 engineio::Encoding::JSON);
  support::Check(m.has_value(), "test manifest does not decode");
  return std::move(*m);
}

}  // namespace state::testing
