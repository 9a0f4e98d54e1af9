#pragma once
// The contract between a host that works with logics and an engine that
// compiles and runs them. The host finds an EngineRuntime by its kind in the
// registry (engineio/registry.h) and from then on talks to the engine only
// through these classes; the engine sees the host through the drivers of
// engineio/interfaces.h.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <yaml-cpp/yaml.h>

#include "engineio/interfaces.h"
#include "engineio/json.h"
#include "engineio/kinds.h"
#include "engineio/records.h"
#include "support/error.h"
#include "support/hostvalue.h"

namespace zuna {
class Zunarizer;
class Dezunarizer;
}  // namespace zuna

namespace engineio {

struct Manifest;

// The dependency graph of a logic's elements (implemented by
// depgraph::DependencyGraph). It locks itself; iteration is an ordered
// snapshot.
class DependencyDriver {
 public:
  virtual ~DependencyDriver() = default;
  // Whether ptr is a node.
  virtual bool Contains(std::uint64_t ptr) const = 0;
  // Every pointer reachable from ptr, ascending, without repeats.
  virtual std::vector<std::uint64_t> Dependencies(std::uint64_t ptr) const = 0;
  // Replaces the whole graph by the one read; unchanged on failure.
  virtual support::Status Dezunarize(zuna::Dezunarizer& d) = 0;
  // The direct dependencies of ptr; empty when ptr is not a node.
  virtual std::vector<std::uint64_t> Edges(std::uint64_t ptr) const = 0;
  // Makes ptr a node depending on exactly deps (an earlier set is replaced).
  virtual void Insert(std::uint64_t ptr, std::vector<std::uint64_t> deps) = 0;
  // Every node, ascending.
  virtual std::vector<std::uint64_t> Iter() const = 0;
  virtual support::Result<std::string> MarshalJSON() const = 0;
  virtual support::Status Zunarize(zuna::Zunarizer& z) const = 0;
  // Deletes the node ptr; other nodes keep mentioning it.
  virtual void Remove(std::uint64_t ptr) = 0;
  virtual std::uint64_t Size() const = 0;
  virtual std::string String() const = 0;
  // Replaces the whole graph by the one read; unchanged on failure.
  virtual support::Status UnmarshalJSON(std::string_view data) = 0;
};

// The data of one manifest element: one concrete class per element kind of
// an engine, made empty by that kind's generator. It reads and writes its
// own ZUNA, JSON and YAML forms. JSON readers match keys as FindKey does
// (engineio/json.h) and YAML readers exactly; both ignore unknown keys.
class ManifestElementObject {
 public:
  virtual ~ManifestElementObject() = default;
  // Fills the object from a decoder holding the element data.
  virtual support::Status Dezunarize(zuna::Dezunarizer& d) = 0;
  // Writes the element data: no element gives null, one is the data, more
  // become one pack.
  virtual support::Status Zunarize(zuna::Zunarizer& z) const = 0;
  // Fills the object from the "data" value (never null: the manifest reader
  // leaves the object empty for null).
  virtual support::Status FromJSON(const Json& j) = 0;
  virtual support::Result<Json> ToJSON() const = 0;
  virtual support::Status FromYAML(const YAML::Node& n) = 0;
  virtual support::Result<YAML::Node> ToYAML() const = 0;
};

// Makes a new, empty element data object of one element kind.
using ManifestElementGenerator = std::function<std::unique_ptr<ManifestElementObject>()>;

// The result of compiling a manifest, from which the host builds its logic.
struct LogicDescriptor {
  EngineKind engine;                // the kind of the engine that compiled it
  support::Bytes manifestRaw;       // the manifest's ZUNA form
  support::Bytes32 manifestHash{};  // BLAKE2b-256 of manifestRaw
  bool interactive = false;
  std::shared_ptr<DependencyDriver> dependency;
  LogicElementTable elements;
  ContextStateMatrix ctxState;
  CallsiteTable callsites;
  ClassdefTable classdefs;
};

// A compiled logic as the engine sees it.
class Logic {
 public:
  virtual ~Logic() = default;
  virtual EngineKind Engine() const = 0;
  // The ephemeral state element, if any.
  virtual std::optional<std::uint64_t> EphemeralState() const = 0;
  virtual std::optional<Callsite> GetCallsite(std::string_view name) const = 0;
  virtual std::optional<Classdef> GetClassdef(std::string_view name) const = 0;
  virtual std::optional<LogicElement> GetElement(std::uint64_t ptr) const = 0;
  // Every element that ptr depends on, directly or through others,
  // ascending.
  virtual std::vector<std::uint64_t> GetElementDeps(std::uint64_t ptr) const = 0;
  virtual bool IsAssetLogic() const = 0;
  virtual bool IsInteractive() const = 0;
  virtual bool IsSealed() const = 0;
  virtual const engineio::LogicID& LogicID() const = 0;
  // The manifest hash.
  virtual support::Bytes32 Manifest() const = 0;
  // The persistent state element, if any.
  virtual std::optional<std::uint64_t> PersistentState() const = 0;
};

// The outcome of a call that started.
class CallResult {
 public:
  virtual ~CallResult() = default;
  // The error data of a failed call (readable with DecodeErrorResult);
  // empty on success.
  virtual support::Bytes Error() const = 0;
  // Fuel consumed by the call.
  virtual std::uint64_t Fuel() const = 0;
  // True when the call has no error data.
  virtual bool Ok() const = 0;
  // A ZUNA document of the outputs by name.
  virtual support::Bytes Outputs() const = 0;
};

// Decoded error data of a failed call.
class ErrorResult {
 public:
  virtual ~ErrorResult() = default;
  // The ZUNA form again.
  virtual support::Bytes Bytes() const = 0;
  virtual EngineKind Engine() const = 0;
  // The readable form that the lab prints.
  virtual std::string String() const = 0;
};

// Encodes the inputs and decodes the outputs of one callsite.
class CallEncoder {
 public:
  virtual ~CallEncoder() = default;
  // The values of a call's output document by output name; no data gives
  // no values.
  virtual support::Result<support::HostObject> DecodeOutputs(std::span<const std::uint8_t> data) const = 0;
  // The call data (a ZUNA document) of the named inputs; every declared
  // input must be present. References inside the values are resolved
  // through refs, which may be null.
  virtual support::Result<support::Bytes> EncodeInputs(const support::HostObject& inputs,
                                                       const ReferenceProvider* refs) const = 0;
};

// A spawned engine that performs calls on one logic.
class EngineInstance {
 public:
  virtual ~EngineInstance() = default;
  // Runs the routine ixn.Callsite() with ixn.Calldata(). participants holds
  // the storage contexts of the interaction's other accounts (for invokable
  // and deployer callsites exactly one, the sender's). An error means the
  // call did not start; otherwise the result says how it ended.
  virtual support::Result<std::shared_ptr<CallResult>> Call(const IxnDriver& ixn,
                                                            std::span<const std::shared_ptr<CtxDriver>> participants) = 0;
  virtual EngineKind Kind() const = 0;
  // Asks the call that runs to stop: it fails soon after, as when its fuel
  // runs out, and so does every later call of this engine. Safe to call
  // from a signal handler that interrupted Call. An engine that cannot stop
  // a call lets it run to its end.
  virtual void Interrupt() {}
};

// What CompileManifest answers: the descriptor or the error, and the fuel
// consumed in either case.
struct CompileResult {
  support::Result<LogicDescriptor> descriptor;
  std::uint64_t fuelConsumed = 0;
};

// The runtime of one engine kind, shared by all logics of that kind.
class EngineRuntime {
 public:
  virtual ~EngineRuntime() = default;
  // Compiles a decoded manifest, charging its work against fuel.
  virtual CompileResult CompileManifest(std::uint64_t fuel, const engineio::Manifest& manifest) const = 0;
  // Rebuilds a logic's dependency graph from its stored form.
  virtual support::Result<std::shared_ptr<DependencyDriver>> DecodeDependencyDriver(
      std::span<const std::uint8_t> data, Encoding encoding) const = 0;
  // Decodes the error data of a failed call.
  virtual support::Result<std::shared_ptr<ErrorResult>> DecodeErrorResult(std::span<const std::uint8_t> data) const = 0;
  virtual support::Result<std::shared_ptr<CallEncoder>> GetCallEncoder(const Callsite& callsite,
                                                                      const Logic& logic) const = 0;
  // The maker of element data objects of one kind (exact text); none for a
  // kind the engine does not know.
  virtual std::optional<ManifestElementGenerator> GetElementGenerator(std::string_view kind) const = 0;
  // The runtime's engine kind, its registry key.
  virtual EngineKind Kind() const = 0;
  // An engine for calls on logic with fuel as its capacity. ctx is the
  // storage of the logic's own account and must carry the logic's id and
  // address; env is the environment.
  virtual support::Result<std::unique_ptr<EngineInstance>> SpawnEngine(std::uint64_t fuel,
                                                                       std::shared_ptr<const Logic> logic,
                                                                       std::shared_ptr<CtxDriver> ctx,
                                                                       std::shared_ptr<const EnvDriver> env) const = 0;
  // Checks that an interaction's callsite and call data fit the logic.
  virtual support::Status ValidateCalldata(const Logic& logic, const IxnDriver& ixn) const = 0;
  virtual std::string Version() const = 0;
};

}  // namespace engineio
