#pragma once
// LogicObject: a compiled logic as the lab keeps it and as an engine sees it.
// It is made once from the descriptor that an engine runtime's compile
// returns, and is stored inside the logic's account file (JSON) or as ZUNA.
//
// Logic files are outside input: reading one validates the identifier and
// the manifest hash, needs the engine runtime of the stored engine kind to
// rebuild the dependency graph, and leaves the object unchanged on failure.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/address.h"
#include "common/logic_id.h"
#include "engineio/engine.h"
#include "engineio/json.h"
#include "engineio/records.h"
#include "support/error.h"
#include "support/hostvalue.h"

namespace zuna {
class Zunarizer;
class Dezunarizer;
}  // namespace zuna

namespace state {

// No runtime is registered for the engine kind that a stored logic names.
inline constexpr support::Sentinel ErrUnidentifiedRuntime{"unidentified engine runtime"};

class LogicObject final : public engineio::Logic {
 public:
  // Version 0: state flags, edition 0 and the logic's address.
  common::LogicID id;
  engineio::EngineKind engineKind;
  common::Hash manifestHash;
  bool sealed = false;
  engineio::ContextStateMatrix stateMatrix;
  // Shared with the descriptor it was made from; may be null only for an
  // object that was never made or read.
  std::shared_ptr<engineio::DependencyDriver> dependencies;
  engineio::LogicElementTable elements;
  engineio::CallsiteTable callsites;  // deployer names end in "!"
  engineio::ClassdefTable classdefs;

  // engineio::Logic.
  engineio::EngineKind Engine() const override { return engineKind; }
  std::optional<std::uint64_t> EphemeralState() const override;
  std::optional<engineio::Callsite> GetCallsite(std::string_view name) const override;
  std::optional<engineio::Classdef> GetClassdef(std::string_view name) const override;
  std::optional<engineio::LogicElement> GetElement(std::uint64_t ptr) const override;
  std::vector<std::uint64_t> GetElementDeps(std::uint64_t ptr) const override;
  // The flags of the identifier (false when it does not decode).
  bool IsAssetLogic() const override;
  bool IsInteractive() const override;
  bool IsSealed() const override { return sealed; }
  const engineio::LogicID& LogicID() const override { return id; }
  support::Bytes32 Manifest() const override { return manifestHash.Array(); }
  std::optional<std::uint64_t> PersistentState() const override;

  // ZUNA: a pack of the fields in order (identifier, engine kind and hash as
  // words, maps as packs of key and value in ascending key order, the
  // dependency graph in its own form). Errors read "failed to zunarize
  // logic object: ..." and "failed to dezunarize logic object: ...".
  support::Result<support::Bytes> Bytes() const;
  support::Status FromBytes(std::span<const std::uint8_t> data);
  // The hooks behind Bytes and FromBytes. A null element leaves the object
  // unchanged.
  support::Status Zunarize(zuna::Zunarizer& z) const;
  support::Status Dezunarize(zuna::Dezunarizer& d);

  // JSON: {"ID": "0x"+70 digits, "EngineKind", "ManifestHash": "0x"+64
  // digits, "Sealed", "StateMatrix", "Dependencies", "Elements",
  // "Callsites", "Classdefs"}.
  support::Result<engineio::Json> ToJSON() const;
  support::Status FromJSON(const engineio::Json& j);
  support::Status UnmarshalJSON(std::string_view data);
};

// The logic made from a compiled descriptor at address: its identifier
// carries the descriptor's state flags and interactive flag, edition 0, and
// the address; the tables and the dependency graph are taken over.
LogicObject NewLogicObject(const engineio::LogicDescriptor& descriptor, const common::Address& address);

}  // namespace state
