#pragma once
// A lab session in a scratch directory that runs command lines as the
// program does, with a VOLM runtime for the tests registered: manifests are
// read with the VOLM element records and compiled by the manifest compiler,
// error data is the VM's exception form, and outputs decode as u64 values.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "cmd/vornel/cmds/cmds.h"
#include "cmd/vornel/core/environment.h"
#include "cmd/vornel/core/tests/labdir.h"
#include "cmd/vornel/parse.h"
#include "depgraph/depgraph.h"
#include "engineio/registry.h"
#include "volm/compiler.h"
#include "volm/elements.h"
#include "volm/exception/exception.h"
#include "zuna/zuna.h"

namespace vornel::cmds::testing {

class ExceptionResult final : public engineio::ErrorResult {
 public:
  explicit ExceptionResult(volm::exception::Exception e) : e_(std::move(e)) {}
  support::Bytes Bytes() const override { return e_.Bytes(); }
  engineio::EngineKind Engine() const override { return "VOLM"; }
  std::string String() const override { return e_.String(); }

 private:
  volm::exception::Exception e_;
};

// Reads every output of a document as a u64.
class U64Outputs final : public engineio::CallEncoder {
 public:
  support::Result<support::HostObject> DecodeOutputs(std::span<const std::uint8_t> data) const override {
    support::HostObject out;
    if (data.empty()) return out;
    zuna::Document doc;
    if (auto st = zuna::Dezunarize(doc, data); !st) return std::unexpected(st.error());
    for (const auto& [name, raw] : doc.Map()) {
      std::uint64_t v = 0;
      if (auto st = doc.Get(name, v); !st) return std::unexpected(st.error());
      out.emplace(name, v);
    }
    return out;
  }
  support::Result<support::Bytes> EncodeInputs(const support::HostObject&,
                                               const engineio::ReferenceProvider*) const override {
    return support::Fail("not here");
  }
};

class TestVolmRuntime final : public engineio::EngineRuntime {
 public:
  engineio::CompileResult CompileManifest(std::uint64_t fuel, const engineio::Manifest& m) const override {
    return volm::CompileManifest(fuel, m);
  }
  support::Result<std::shared_ptr<engineio::DependencyDriver>> DecodeDependencyDriver(
      std::span<const std::uint8_t> data, engineio::Encoding encoding) const override {
    auto graph = std::make_shared<depgraph::DependencyGraph>();
    support::Status st;
    if (encoding == engineio::Encoding::JSON) {
      st = graph->UnmarshalJSON(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
    } else {
      auto d = zuna::NewDezunarizer(data);
      if (!d) return std::unexpected(d.error());
      st = graph->Dezunarize(*d);
    }
    if (!st) return std::unexpected(st.error());
    return graph;
  }
  support::Result<std::shared_ptr<engineio::ErrorResult>> DecodeErrorResult(
      std::span<const std::uint8_t> data) const override {
    auto e = volm::exception::Exception::Decode(data);
    if (!e) return std::unexpected(e.error());
    return std::make_shared<ExceptionResult>(std::move(*e));
  }
  support::Result<std::shared_ptr<engineio::CallEncoder>> GetCallEncoder(const engineio::Callsite&,
                                                                         const engineio::Logic&) const override {
    return std::make_shared<U64Outputs>();
  }
  std::optional<engineio::ManifestElementGenerator> GetElementGenerator(std::string_view kind) const override {
    return volm::GetElementGenerator(kind);
  }
  engineio::EngineKind Kind() const override { return "VOLM"; }
  support::Result<std::unique_ptr<engineio::Engine>> SpawnEngine(
      std::uint64_t, std::shared_ptr<const engineio::Logic>, std::shared_ptr<engineio::CtxDriver>,
      std::shared_ptr<const engineio::EnvDriver>) const override {
    return support::Fail("not here");
  }
  support::Status ValidateCalldata(const engineio::Logic&, const engineio::IxnDriver&) const override { return {}; }
  std::string Version() const override { return "0.0.0-test"; }
};

// Manifest A: a constant 42 at 0, an invokable Get at 1 that returns it as
// value, an invokable F at 2 that takes x and does nothing.
inline constexpr std::string_view kManifestA = R"(syntax: 0.1.0
engine:
  kind: VOLM
elements:
  - ptr: 0
    kind: constant
    data:
      type: u64
      value: "0x032a"
  - ptr: 1
    deps: [0]
    kind: routine
    data:
      name: Get
      kind: invokable
      returns:
        - slot: 0
          label: value
          type: u64
      executes:
        asm:
          - LDPTR1 $1 0x00
          - CONST $0 $1
          - YIELD $0 &0
          - TERM
  - ptr: 2
    kind: routine
    data:
      name: F
      kind: invokable
      accepts:
        - slot: 0
          label: x
          type: u64
      executes:
        asm:
          - TERM
)";

class Lab : public core::testing::ScratchDir {
 protected:
  void SetUp() override {
    ScratchDir::SetUp();
    engineio::RegisterRuntime(std::make_shared<TestVolmRuntime>(), nullptr);
    dir_ = path("lab");
    ASSERT_TRUE(core::InitEnv(dir_));
    env_ = open();
  }

  std::shared_ptr<core::Environment> open() {
    auto env = core::LoadEnv(dir_);
    EXPECT_TRUE(env) << env.error().Message();
    return env ? *env : nullptr;
  }

  // Parses a line and runs its command, as the program's dispatcher does.
  std::string run(std::string_view line) {
    return std::visit(
        [&](const auto& cmd) -> std::string {
          if constexpr (requires { cmds::Run(*env_, cmd); }) {
            return cmds::Run(*env_, cmd);
          } else if constexpr (requires { core::Run(*env_, cmd); }) {
            return core::Run(*env_, cmd);
          } else {
            ADD_FAILURE() << "no command here for: " << line;
            return "";
          }
        },
        Parse(line));
  }

  // Writes a file into the scratch directory and gives its path.
  std::string file(const std::string& name, std::string_view text) {
    write(path(name), std::string(text));
    return path(name);
  }

  std::string dir_;
  std::shared_ptr<core::Environment> env_;
};

inline std::string green(std::string_view word) {
  return std::string(kGreen) + std::string(word) + std::string(kReset);
}

}  // namespace vornel::cmds::testing
