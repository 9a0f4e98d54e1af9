/*
 * Answers the engine's host interfaces from memory. The logic reads a descriptor it owns, the
 * storage reads and writes an ordered map, and the environment and interaction return constants or
 * constructor arguments. Entries written to a MapStorage stay until it is destroyed, so calls that
 * share one see each other's writes. The logic and the storage each keep a logic id of their own,
 * and nothing here compares the two.
 */
#pragma once
// Host doubles for whole calls, without test framework: a compiled logic as
// the host keeps it, storage in a map, a fixed environment and interaction.
// Used by the tests and the engine benchmark.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/address.h"
#include "common/ixtype.h"
#include "common/logic_id.h"
#include "engineio/engine.h"

namespace volm::testing {

// Each of the 32 bytes gets the same value, so different fills give different addresses and equal
// fills equal ones.
inline common::Address TestAddress(std::uint8_t fill) {
  support::Bytes32 b;
  b.fill(fill);
  return common::Address(b);
}

// A compiled logic as the host keeps it.
class TestLogic final : public engineio::Logic {
 public:
  TestLogic(engineio::LogicDescriptor d, common::LogicID id) : d_(std::move(d)), id_(std::move(id)) {}

  engineio::EngineKind Engine() const override { return d_.engine; }
  std::optional<std::uint64_t> EphemeralState() const override { return d_.ctxState.Get(engineio::EphemeralState); }
  // Like the other lookups by name or pointer, this reports an unknown key as nullopt and returns
  // a copy, so changing the result leaves the descriptor as it was.
  std::optional<engineio::Callsite> GetCallsite(std::string_view name) const override {
    const auto it = d_.callsites.find(std::string(name));
    if (it == d_.callsites.end()) return std::nullopt;
    return it->second;
  }
  std::optional<engineio::Classdef> GetClassdef(std::string_view name) const override {
    const auto it = d_.classdefs.find(std::string(name));
    if (it == d_.classdefs.end()) return std::nullopt;
    return it->second;
  }
  std::optional<engineio::LogicElement> GetElement(std::uint64_t ptr) const override {
    const auto it = d_.elements.find(ptr);
    if (it == d_.elements.end()) return std::nullopt;
    return it->second;
  }
  std::vector<std::uint64_t> GetElementDeps(std::uint64_t ptr) const override {
    // The dependency graph may be null. An element then has no dependencies, and nothing is
    // dereferenced.
    return d_.dependency ? d_.dependency->Dependencies(ptr) : std::vector<std::uint64_t>{};
  }
  // These three answers are fixed and do not depend on the descriptor.
  bool IsAssetLogic() const override { return false; }
  bool IsInteractive() const override { return false; }
  bool IsSealed() const override { return false; }
  // This refers into the object, unlike the copies from the lookups above, so the reference must
  // not outlive the logic.
  const engineio::LogicID& LogicID() const override { return id_; }
  support::Bytes32 Manifest() const override { return d_.manifestHash; }
  std::optional<std::uint64_t> PersistentState() const override { return d_.ctxState.Get(engineio::PersistentState); }

  // Direct access, for tests that plant malformed elements.
  engineio::LogicDescriptor& Descriptor() { return d_; }

 private:
  engineio::LogicDescriptor d_;
  common::LogicID id_;
};

class MapStorage final : public engineio::CtxDriver {
 public:
  MapStorage(common::LogicID id, common::Address address) : id_(std::move(id)), address_(address) {}

  support::Bytes32 Address() const override { return address_.Array(); }
  // An absent key gives nullopt, while a key stored with an empty value gives empty bytes. Callers
  // can tell the two apart.
  std::optional<support::Bytes> GetStorageEntry(std::span<const std::uint8_t> key) const override {
    const auto it = entries.find(support::Bytes(key.begin(), key.end()));
    if (it == entries.end()) return std::nullopt;
    return it->second;
  }
  const engineio::LogicID& LogicID() const override { return id_; }
  // Key and value are copied, so the spans need to live only for the call. A second write to a key
  // replaces the first, and the result is true each time, so a failing write cannot be played
  // through this double.
  bool SetStorageEntry(std::span<const std::uint8_t> key, std::span<const std::uint8_t> value) override {
    entries[support::Bytes(key.begin(), key.end())] = support::Bytes(value.begin(), value.end());
    return true;
  }

  // Public, so a test can plant entries before a call and inspect them afterwards without going
  // through the driver interface.
  std::map<support::Bytes, support::Bytes> entries;

 private:
  common::LogicID id_;
  common::Address address_;
};

class FixedEnvironment final : public engineio::EnvDriver {
 public:
  std::string ClusterID() const override { return "Vornel"; }
  // A constant time makes results that depend on it repeat from run to run.
  std::int64_t Timestamp() const override { return 1700000000; }
};

class TestInteraction final : public engineio::IxnDriver {
 public:
  TestInteraction(std::string callsite, support::Bytes calldata = {}, common::IxType type = common::IxLogicInvoke)
      : callsite_(std::move(callsite)), calldata_(std::move(calldata)), type_(type) {}

  support::Bytes Calldata() const override { return calldata_; }
  std::string Callsite() const override { return callsite_; }
  // The limit and the price are constants and the class is final, so a test of another limit needs
  // another double.
  std::uint64_t FuelLimit() const override { return 100000; }
  support::BigInt FuelPrice() const override { return 1; }
  const engineio::IxnType& IxnType() const override { return type_; }

 private:
  std::string callsite_;
  support::Bytes calldata_;
  common::IxType type_;
};

}  // namespace volm::testing
