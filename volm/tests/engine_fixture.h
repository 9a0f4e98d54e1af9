#pragma once
// Test helpers for whole calls: a logic compiled from a ManifestBuilder with
// its account and a sender, and a runtime to spawn engines from.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "volm/engine_runtime.h"
#include "volm/testing/host_doubles.h"
#include "volm/testing/manifest_builder.h"

namespace volm::testing {

// A logic compiled from a manifest with its own account, a sender, and
// engines spawned on it.
struct LogicFixture {
  explicit LogicFixture(const engineio::Manifest& manifest) {
    auto compiled = volm::CompileManifest(1'000'000, manifest);
    if (!compiled.descriptor) {
      ADD_FAILURE() << "compile: " << compiled.descriptor.error().Message();
      return;
    }
    const bool persistent = compiled.descriptor->ctxState.Persistent();
    const bool ephemeral = compiled.descriptor->ctxState.Ephemeral();
    common::LogicID id = common::NewLogicIDv0(persistent, ephemeral, false, false, 0, TestAddress(0xAA));
    logic = std::make_shared<TestLogic>(std::move(*compiled.descriptor), id);
    state = std::make_shared<MapStorage>(id, TestAddress(0xAA));
    sender = std::make_shared<MapStorage>(id, TestAddress(0x11));
  }

  std::unique_ptr<volm::VolmEngine> Spawn(std::uint64_t fuel = 100000) {
    auto engine = runtime.Spawn(fuel, logic, state, env);
    if (!engine) {
      ADD_FAILURE() << "spawn: " << engine.error().Message();
      return nullptr;
    }
    return std::move(*engine);
  }

  // One call on a new engine.
  support::Result<std::shared_ptr<engineio::CallResult>> Call(const TestInteraction& ixn,
                                                              std::uint64_t fuel = 100000) {
    auto engine = Spawn(fuel);
    return engine->Call(ixn, Senders());
  }

  std::vector<std::shared_ptr<engineio::CtxDriver>> Senders() const { return {sender}; }

  volm::Runtime runtime;
  std::shared_ptr<TestLogic> logic;
  std::shared_ptr<MapStorage> state;
  std::shared_ptr<MapStorage> sender;
  std::shared_ptr<const FixedEnvironment> env = std::make_shared<FixedEnvironment>();
};

}  // namespace volm::testing
