#pragma once
// A lab session in a scratch directory that runs command lines as the
// program does, with the VOLM runtime registered as the program registers it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "cmd/vornel/cmds/cmds.h"
#include "cmd/vornel/core/environment.h"
#include "cmd/vornel/core/tests/labdir.h"
#include "cmd/vornel/parse/parse.h"
#include "engineio/registry.h"
#include "volm/engine_runtime.h"

namespace vornel::cmds::testing {

inline void RegisterVolm() { engineio::RegisterRuntime(std::make_shared<volm::Runtime>(volm::NewRuntime()), nullptr); }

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
    RegisterVolm();
    dir_ = path("lab");
    ASSERT_TRUE(core::InitEnv(dir_));
    env_ = open();
  }

  // A session whose answers go to a terminal: in colour.
  std::shared_ptr<core::Environment> open() {
    auto env = core::LoadEnv(dir_);
    EXPECT_TRUE(env) << env.error().Message();
    if (!env) return nullptr;
    (*env)->SetColor(true);
    return *env;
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
