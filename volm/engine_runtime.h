#pragma once
// The VOLM engine runtime: the one object a host registers under "VOLM". It
// compiles manifests, spawns engines, makes call encoders, decodes error
// data and dependency graphs, and gives the element generators that the
// manifest readers use. It holds what every engine shares: the handler
// table, the builtin set and the cryptography driver of the signature
// builtin.
//
//   auto rt = std::make_shared<volm::Runtime>(volm::NewRuntime());
//   rt->SetCryptoDriver(crypto);            // before registering
//   engineio::RegisterRuntime(rt, crypto);
//   auto engine = rt->SpawnEngine(fuel, logic, logicState, env);
//   auto result = (*engine)->Call(ixn, senders);
//
// Spawned engines keep the driver the runtime had when they were spawned.
#include <memory>
#include <string>

#include "engineio/engine.h"
#include "volm/volm_engine.h"

namespace volm {

// The runtime's version, "0.1.6", and the same with "-stable".
extern const std::string Version;
extern const std::string VersionWithMeta;

class Runtime final : public engineio::EngineRuntime {
 public:
  // New tables and no cryptography driver; NewRuntime is the usual maker.
  Runtime();

  // Replaces the driver that engines spawned from now on use (null: none).
  void SetCryptoDriver(std::shared_ptr<const engineio::CryptoDriver> driver);

  // The engine kind in any letter case must be VOLM.
  engineio::CompileResult CompileManifest(std::uint64_t fuel, const engineio::Manifest& manifest) const override;
  // ZUNA or JSON; "unsupported encoding format for dep driver" otherwise.
  support::Result<std::shared_ptr<engineio::DependencyDriver>> DecodeDependencyDriver(
      std::span<const std::uint8_t> data, engineio::Encoding encoding) const override;
  support::Result<std::shared_ptr<engineio::ErrorResult>> DecodeErrorResult(
      std::span<const std::uint8_t> data) const override;
  // For a callsite whose element is a routine: "incompatible logic for
  // runtime: VOLM", "cannot find logic element for ptr '3'", "cannot
  // generate CallEncode for 'constant' element", "could not decode
  // 'routine' element into Routine: <cause>".
  support::Result<std::shared_ptr<engineio::CallEncoder>> GetCallEncoder(const engineio::Callsite& callsite,
                                                                         const engineio::Logic& logic) const override;
  std::optional<engineio::ManifestElementGenerator> GetElementGenerator(std::string_view kind) const override;
  engineio::EngineKind Kind() const override { return std::string(kEngineKind); }
  // ctx must be the logic's own account: "incompatible logic driver: not a
  // VOLM logic", "incompatible context driver for logic: logic ID is not
  // equal", "incompatible context driver for logic: address does not
  // match".
  support::Result<std::unique_ptr<engineio::EngineInstance>> SpawnEngine(
      std::uint64_t fuel, std::shared_ptr<const engineio::Logic> logic, std::shared_ptr<engineio::CtxDriver> ctx,
      std::shared_ptr<const engineio::EnvDriver> env) const override;
  // Checks an interaction against a logic without running it.
  support::Status ValidateCalldata(const engineio::Logic& logic, const engineio::IxnDriver& ixn) const override;
  std::string Version() const override { return volm::Version; }

  // The concrete engine, for hosts and tests that use the VM side too.
  support::Result<std::unique_ptr<volm::VolmEngine>> Spawn(std::uint64_t fuel,
                                                           std::shared_ptr<const engineio::Logic> logic,
                                                           std::shared_ptr<engineio::CtxDriver> ctx,
                                                           std::shared_ptr<const engineio::EnvDriver> env) const;

 private:
  std::shared_ptr<const RuntimeTables> tables_;
  std::shared_ptr<drivers::Cryptography> crypto_;
};

// A runtime with the cryptography driver registered under "VOLM", if any.
Runtime NewRuntime();

}  // namespace volm
