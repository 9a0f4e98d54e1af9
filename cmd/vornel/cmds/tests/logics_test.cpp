#include <gtest/gtest.h>

#include <regex>

#include "cmd/vornel/cmds/logics.h"
#include "cmd/vornel/cmds/tests/lab.h"

namespace vornel::cmds {
namespace {

using testing::green;
using testing::kManifestA;

// A persistent state with one field and its deployer; the engine kind is
// written in lower case.
constexpr std::string_view kStatefulJSON =
    R"({"syntax":"0.1.0","engine":{"kind":"volm"},"elements":[)"
    R"({"ptr":0,"kind":"state","data":{"kind":"persistent","fields":[{"slot":0,"label":"count","type":"u64"}]}},)"
    R"({"ptr":1,"deps":[0],"kind":"routine","data":{"name":"Init!","kind":"deployer","executes":{"asm":["TERM"]}}}]})";

// A routine whose fifth instruction byte is EMIT, which the VM does not run.
constexpr std::string_view kEmitJSON =
    R"({"syntax":"0.1.0","engine":{"kind":"VOLM"},"elements":[)"
    R"({"ptr":0,"kind":"routine","data":{"name":"F","kind":"invokable","executes":{"hex":"0x0001000142"}}}]})";

class Logics : public testing::Lab {
 protected:
  // Compiles manifest A as name and gives its logic id.
  std::string compileA(const std::string& name) {
    const std::string out = run("compile " + name + " from manifest(\"" + file("a.yaml", kManifestA) + "\")");
    std::smatch m;
    const std::regex want("logic '" + name + "' \\[([0-9a-f]{70})\\] compiled with 220 FUEL");
    EXPECT_TRUE(std::regex_match(out, m, want)) << out;
    return m.size() > 1 ? m[1].str() : "";
  }
};

TEST_F(Logics, CompileListAndWipe) {
  EXPECT_EQ(run("logics"), "no logics found");
  const std::string id = compileA("L");
  // No persistent state: flags 0 and edition 0 lead the id.
  EXPECT_TRUE(id.starts_with("000000")) << id;
  EXPECT_EQ(run("logics"), "1] L [" + green(id) + "]");
  // An existing name is refused before anything is compiled.
  EXPECT_EQ(run("compile L from manifest(\"" + path("a.yaml") + "\")"), "logic L already exists");

  EXPECT_EQ(run("get logics.M"), "logic M does not exist");
  EXPECT_EQ(run("wipe logics.M"), "logic M does not exist");
  ASSERT_TRUE(env_->Close(""));
  EXPECT_TRUE(exists(dir_ + "/logic-L.json"));
  EXPECT_EQ(run("wipe logics.L"), "wiped logic 'L'");
  EXPECT_EQ(run("logics"), "no logics found");
  EXPECT_EQ(run("get logics.L"), "logic L does not exist");
  // The file goes with the save.
  EXPECT_TRUE(exists(dir_ + "/logic-L.json"));
  ASSERT_TRUE(env_->Close(""));
  EXPECT_FALSE(exists(dir_ + "/logic-L.json"));
}

TEST_F(Logics, CompileFailures) {
  const std::string missing = path("none.yaml");
  struct Case {
    std::string line;
    std::string want;
  };
  const Case cases[] = {
      {"compile L from manifest(\"" + file("emit.json", kEmitJSON) + "\")",
       "logic could not be compiled: compile error: routine element [0x0] compile failed: invalid routine "
       "element: invalid instructions: invalid opcode '0x42' [line 4]"},
      // The manifest is part of the line: a file that cannot be read is a
      // fault of the line, reported before the name is looked at.
      {"compile L from manifest(\"" + missing + "\")",
       "invalid command: invalid manifest file: manifest file not found @ '" + missing + "'"},
      // An engine without a runtime stops the manifest from decoding at all.
      {"compile L from manifest(\"" +
           file("evm.json", R"({"syntax":"0.1.0","engine":{"kind":"EVM"},"elements":[]})") + "\")",
       "invalid command: invalid manifest file: failed to decode .json manifest data: unsupported manifest "
       "engine: element registry not found"},
      {"compile L from manifest(0x00)", "invalid command: invalid raw manifest: "},
  };
  for (const Case& c : cases) {
    const std::string out = run(c.line);
    EXPECT_TRUE(out.starts_with(c.want)) << c.line << "\n" << out;
  }
  EXPECT_EQ(run("logics"), "no logics found");
}

TEST_F(Logics, TooLittleFuelFailsTheCompile) {
  run("set config.basefuel 100");
  EXPECT_EQ(run("compile L from manifest(\"" + file("a.yaml", kManifestA) + "\")"),
            "logic could not be compiled: compile error: constant element [0x0] compile failed: insufficient fuel for "
            "manifest compile");
}

TEST_F(Logics, UnregisteredEngineIsRefusedByTheCompile) {
  // Only a manifest built in code can name an engine without a runtime.
  engineio::Manifest m;
  m.syntax = "0.1.0";
  m.engine.kind = "evm";
  auto compiled = CompileManifest("L", std::move(m), 10000);
  ASSERT_FALSE(compiled);
  EXPECT_EQ(compiled.error().Message(), "unsupported manifest engine: EVM");
}

TEST_F(Logics, ViewOfALogic) {
  const std::string id = compileA("L");
  // Give the logic one storage entry of its own and one of another logic.
  auto logic = *env_->Inventory().FindLogic("L");
  ASSERT_TRUE(logic);
  logic->state.storage[id]["01ab"] = {0x2a};
  logic->state.storage["other"]["ff"] = {0x01};

  const std::string address = "0x" + id.substr(6);
  const std::string want = "==== [ " + green("L") + " ] [Ready: " + green("true") + "] [Address: " + address +
                           "] \n"
                           "[Edition: 0] [Logic ID: " +
                           green(id) +
                           "]\n"
                           "[Engine: " +
                           green("VOLM") + "] [Manifest: " + logic->logic->manifestHash.Hex() +
                           "]\n"
                           "[Persistent: " +
                           green("false") + "] [Ephemeral: " + green("false") + "] [Interactive: " + green("false") +
                           "] [Asset Logic: " + green("false") +
                           "]\n"
                           "\n==== Callsites\n"
                           "[2] [invokable] " +
                           green("F") +
                           "(x u64) -> ()\n"
                           "[1] [invokable] " +
                           green("Get") +
                           "() -> (value u64)\n"
                           "====\n"
                           "\n==== State\n"
                           "01ab: 2a\n"
                           "====";
  EXPECT_EQ(run("get logics.L"), want);
}

TEST_F(Logics, StatefulLogicIsNotReadyAndHasAnEmptyStateSection) {
  const std::string out = run("compile S from manifest(\"" + file("s.json", kStatefulJSON) + "\")");
  ASSERT_TRUE(std::regex_match(out, std::regex("logic 'S' \\[08[0-9a-f]{68}\\] compiled with [0-9]+ FUEL"))) << out;
  const std::string view = run("get logics.S");
  EXPECT_NE(view.find("[Ready: " + green("false") + "]"), std::string::npos) << view;
  EXPECT_NE(view.find("[Persistent: " + green("true") + "]"), std::string::npos) << view;
  EXPECT_NE(view.find("[1] [deployer] " + green("Init!") + "() -> ()\n"), std::string::npos) << view;
  EXPECT_TRUE(view.ends_with("\n==== State\n====")) << view;
}

TEST_F(Logics, CompiledLogicIsReadAgainInTheNextSession) {
  const std::string id = compileA("L");
  ASSERT_TRUE(env_->Close(""));
  env_.reset();  // the session holds the lab until it ends
  env_ = open();
  EXPECT_EQ(run("logics"), "1] L [" + green(id) + "]");
  EXPECT_NE(run("get logics.L").find(green("Get") + "() -> (value u64)"), std::string::npos);
}

TEST(CallsiteSignature, FollowsTheCallsitePointer) {
  testing::RegisterVolm();
  auto m = engineio::NewManifest(
      {reinterpret_cast<const std::uint8_t*>(kManifestA.data()), kManifestA.size()}, engineio::Encoding::YAML);
  ASSERT_TRUE(m) << m.error().Message();
  struct Case {
    std::uint64_t ptr;
    std::string want;
  };
  // The element is found by its pointer, not by its place in the list; a
  // pointer without a routine element gives the line without a signature.
  std::swap(m->elements[0], m->elements[2]);
  const Case cases[] = {
      {1, "[1] [invokable] @>N<@() -> (value u64)\n"},
      {2, "[2] [invokable] @>N<@(x u64) -> ()\n"},
      {0, "[0] [invokable] @>N<@\n"},
      {7, "[7] [invokable] @>N<@\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CallsiteSignature(*m, "N", {c.ptr, engineio::InvokableCallsite}), c.want) << c.ptr;
  }
  m->engine.kind = "EVM";
  EXPECT_EQ(CallsiteSignature(*m, "N", {1, engineio::InvokableCallsite}), "[1] [invokable] @>N<@ \n");
}

}  // namespace
}  // namespace vornel::cmds
