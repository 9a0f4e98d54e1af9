// Logic calls against a scripted engine runtime registered as "SCRIPTED":
// what the lab checks before a call, what it hands the engine, and how it
// prints what comes back. The real VM is exercised end to end by the
// program's formula tests.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <new>

#include "cmd/vornel/core/environment.h"
#include "cmd/vornel/lab/logiccall.h"
#include "cmd/vornel/parse/display.h"
#include "cmd/vornel/parse/parse.h"
#include "common/logic_id.h"
#include "depgraph/depgraph.h"
#include "engineio/registry.h"

namespace vornel::lab {
namespace {

// Runs parsed invoke and deploy lines through lab::Run with a fake engine runtime in place of a
// real one. A test fills the global script, and run parses the line and passes it to the lab,
// which gets the fake encoder and engine through the registry. The fakes act as script says and
// record what they were handed in the global seen. The test then compares the returned text, seen
// and the account states. Both globals outlive a call, so a test that makes several calls resets
// what it relies on between them.
constexpr std::string_view kKind = "SCRIPTED";

// What the engine was given for the last call.
struct Seen {
  bool encoded = false;  // EncodeInputs ran
  support::HostObject inputs;
  // Stays empty when the encoder is handed no reference provider.
  std::optional<support::HostValue> resolved;  // the reference "x" as the encoder resolved it
  std::uint64_t spawnFuel = 0;
  std::string logicDriverID;
  support::Bytes32 logicDriverAddress{};
  std::string cluster;
  std::int64_t ixnType = 0;
  std::string ixnName;
  support::BigInt price;
  std::uint64_t limit = 0;
  std::string site;
  support::Bytes calldata;
  std::size_t participants = 0;
  support::Bytes32 senderAddress{};
  // The engine's Interrupt was called.
  bool interrupted = false;
};

// What the runtime does next; each test sets what it needs.
struct Script {
  // The three fail flags act at successive stages: GetCallEncoder, SpawnEngine, then Call. With
  // the defaults a call succeeds, uses 35 fuel and has no outputs.
  bool failEncoder = false;
  bool failSpawn = false;
  bool failCall = false;
  // False gives a call that ran and reports failure through its result, with fuel and error data.
  // failCall instead makes Call return an error and no result at all.
  bool ok = true;
  std::uint64_t fuel = 35;
  support::Bytes error{};
  support::Result<support::HostObject> outputs = support::HostObject{};
  // Written by the call through both drivers before it ends.
  bool write = false;
  // The process runs out of memory after the writes.
  bool exhaustMemory = false;
  // A stop comes while the call runs, as from a signal handler.
  bool interrupt = false;
};

// Globals, because the lab itself creates the encoder, engine and result, so a test holds no
// pointer to them, and because the const methods of the runtime and encoder have to record too.
Seen seen;
Script script;

class ScriptedEncoder final : public engineio::CallEncoder {
 public:
  support::Result<support::HostObject> DecodeOutputs(std::span<const std::uint8_t>) const override {
    // The bytes are ignored: the scripted outputs, or the scripted decoding failure, come back
    // whatever the engine returned.
    return script.outputs;
  }
  support::Result<support::Bytes> EncodeInputs(const support::HostObject& inputs,
                                               const engineio::ReferenceProvider* refs) const override {
    seen.encoded = true;
    seen.inputs = inputs;
    // Looks up "x" whatever the inputs are, so a test sees the value behind a reference that the
    // inputs carry unresolved.
    if (refs != nullptr) seen.resolved = refs->GetReference(support::Reference{"x"});
    // An argument named "bad" is the trigger for an encoding failure; no Script flag is needed for
    // it.
    if (inputs.contains("bad")) return support::Fail("invalid input data for 'bad'");
    // Fixed bytes, independent of the inputs. Finding 0x0d 0x0f in seen.calldata therefore shows
    // that the encoder's result reached the engine.
    return support::Bytes{0x0d, 0x0f};
  }
};

// Reads script at the time of each query and keeps no copy, so script must stay unchanged until
// lab::Run has returned its text.
class ScriptedResult final : public engineio::CallResult {
 public:
  support::Bytes Error() const override { return script.ok ? support::Bytes{} : script.error; }
  std::uint64_t Fuel() const override { return script.fuel; }
  bool Ok() const override { return script.ok; }
  // Not empty even when the script has no outputs. The "no outputs" case thus depends on what
  // DecodeOutputs returns, an empty object, and not on missing bytes.
  support::Bytes Outputs() const override { return {0x0d, 0x0f}; }
};

class ScriptedEngine final : public engineio::EngineInstance {
 public:
  // Keeps the logic's driver from the spawn, because Call is handed just the participants and a
  // scripted write has to reach both accounts.
  explicit ScriptedEngine(std::shared_ptr<engineio::CtxDriver> logic) : logic_(std::move(logic)) {}
  support::Result<std::shared_ptr<engineio::CallResult>> Call(
      const engineio::IxnDriver& ixn, std::span<const std::shared_ptr<engineio::CtxDriver>> participants) override {
    // Recording comes first and the scripted endings last, after the writes. A call that fails or
    // throws has then already changed both accounts, which gives the rollback tests something to
    // undo.
    seen.ixnType = ixn.IxnType().IxnID();
    seen.ixnName = ixn.IxnType().String();
    seen.price = ixn.FuelPrice();
    seen.limit = ixn.FuelLimit();
    seen.site = ixn.Callsite();
    seen.calldata = ixn.Calldata();
    seen.participants = participants.size();
    if (!participants.empty()) seen.senderAddress = participants[0]->Address();
    if (script.write) {
      const std::uint8_t key[] = {0x01};
      const std::uint8_t value[] = {0x07};
      // The logic is written through the driver from SpawnEngine and the sender through the first
      // participant, with the same key 0x01 and value 0x07.
      logic_->SetStorageEntry(key, value);
      participants[0]->SetStorageEntry(key, value);
    }
    if (script.interrupt) {
      // Made from inside Call, on the same thread, so the lab must already count this call as
      // running and must be able to take the stop without waiting for the call to end.
      EXPECT_TRUE(InterruptRunningCall());
    }
    // Thrown, not returned as a failure, so it unwinds through lab::Run. The lab has to restore
    // the accounts on that path as well.
    if (script.exhaustMemory) throw std::bad_alloc();
    if (script.failCall) return support::Fail("callsite kind mismatch");
    return std::make_shared<ScriptedResult>();
  }
  engineio::EngineKind Kind() const override { return std::string(kKind); }
  // Just takes note. The call goes on to its scripted end, so script.ok decides whether a stopped
  // call fails or still completes.
  void Interrupt() override { seen.interrupted = true; }

 private:
  std::shared_ptr<engineio::CtxDriver> logic_;
};

class ScriptedRuntime final : public engineio::EngineRuntime {
 public:
  engineio::CompileResult CompileManifest(std::uint64_t, const engineio::Manifest&) const override {
    return {support::Fail("not here"), 0};
  }
  support::Result<std::shared_ptr<engineio::DependencyDriver>> DecodeDependencyDriver(
      std::span<const std::uint8_t>, engineio::Encoding) const override {
    return support::Fail("not here");
  }
  support::Result<std::shared_ptr<engineio::ErrorResult>> DecodeErrorResult(std::span<const std::uint8_t>) const override {
    return support::Fail("not here");
  }
  support::Result<std::shared_ptr<engineio::CallEncoder>> GetCallEncoder(const engineio::Callsite&,
                                                                        const engineio::Logic&) const override {
    // The lab asks for an encoder even for empty parentheses, which is how "invoke P.Get()" can
    // reach this failure although nothing would be encoded.
    if (script.failEncoder) return support::Fail("cannot generate CallEncode for 'constant' element");
    return std::make_shared<ScriptedEncoder>();
  }
  std::optional<engineio::ManifestElementGenerator> GetElementGenerator(std::string_view) const override {
    return std::nullopt;
  }
  engineio::EngineKind Kind() const override { return std::string(kKind); }
  support::Result<std::unique_ptr<engineio::EngineInstance>> SpawnEngine(
      std::uint64_t fuel, std::shared_ptr<const engineio::Logic>, std::shared_ptr<engineio::CtxDriver> ctx,
      std::shared_ptr<const engineio::EnvDriver> env) const override {
    // The context and environment are read before the engine is made, since ctx is moved into it
    // on the last line and is null afterwards.
    seen.spawnFuel = fuel;
    seen.logicDriverID = ctx->LogicID().String();
    seen.logicDriverAddress = ctx->Address();
    seen.cluster = env->ClusterID();
    if (script.failSpawn) return support::Fail("incompatible context driver for logic: logic ID is not equal");
    return std::make_unique<ScriptedEngine>(std::move(ctx));
  }
  // Accepts any calldata, so tests can pass arbitrary bytes such as 0x0d2f.
  support::Status ValidateCalldata(const engineio::Logic&, const engineio::IxnDriver&) const override { return {}; }
  std::string Version() const override { return "0.0.0"; }
};

// An address whose bytes all equal fill, so addressOf(0xa1) is 0xa1a1... and is easy to tell from
// the logics' 0x5a and 0x9a.
common::Address addressOf(std::uint8_t fill) {
  support::Bytes32 b;
  b.fill(fill);
  return common::Address(b);
}

class LogicCalls : public ::testing::Test {
 protected:
  void SetUp() override {
    engineio::RegisterRuntime(std::make_shared<ScriptedRuntime>(), nullptr);
    // The globals carry over from the test before, so every test starts from cleared records and
    // the default script.
    seen = {};
    script = {};
    // mkdtemp replaces the X characters in place, so it needs a writable buffer, and tmpl holds
    // the real folder name afterwards.
    std::string tmpl = (std::filesystem::temp_directory_path() / "logiccall-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
    // The lab goes into a subfolder that does not exist yet, because mkdtemp has already created
    // root_ itself.
    ASSERT_TRUE(core::InitEnv(root_ + "/lab"));
    auto env = core::LoadEnv(root_ + "/lab");
    ASSERT_TRUE(env);
    env_ = *env;
    auto& inv = env_->Inventory();
    alice_ = std::make_shared<core::UserAccount>(core::NewUserAccount("alice", addressOf(0xa1)));
    ASSERT_TRUE(inv.AddUser(alice_));
    inv.sender = "alice";
    stateful_ = addLogic("S", true, kKind);
    stateless_ = addLogic("P", false, kKind);
    // Orphan has the same address and ID as P. Its engine kind has no runtime registered here, so
    // a call on it passes the earlier checks and stops at the runtime lookup.
    ASSERT_TRUE(inv.AddLogic(addLogic("Orphan", false, "NOWHERE")));
    ASSERT_TRUE(inv.AddLogic(stateful_));
    ASSERT_TRUE(inv.AddLogic(stateless_));
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  // A logic with an invokable Get at 1 and a deployer Init! at 2; ready
  // exactly when it has no persistent state.
  static std::shared_ptr<core::LogicAccount> addLogic(std::string name, bool persistent, std::string_view kind) {
    // Builds the account and returns it; despite the name, adding it to the inventory is left to
    // SetUp.
    auto logic = std::make_shared<state::LogicObject>();
    // The address feeds both the logic ID and the account state, so the two agree: 0x5a bytes for
    // a persistent logic, 0x9a bytes for one without persistent state.
    const common::Address address = addressOf(persistent ? 0x5a : 0x9a);
    logic->id = common::NewLogicIDv0(persistent, false, false, false, 0, address);
    logic->engineKind = std::string(kind);
    logic->dependencies = std::make_shared<depgraph::DependencyGraph>();
    logic->callsites["Get"] = engineio::Callsite{1, engineio::InvokableCallsite};
    logic->callsites["Init!"] = engineio::Callsite{2, engineio::DeployerCallsite};
    auto account = std::make_shared<core::LogicAccount>();
    account->name = std::move(name);
    account->ready = !persistent;
    account->state = core::NewAccountState(address);
    account->logic = std::move(logic);
    return account;
  }

  std::string run(std::string_view line) {
    const Command cmd = Parse(line);
    // Points into cmd, so cmd has to live until lab::Run returns.
    const auto* call = std::get_if<LogicCallCommand>(&cmd);
    if (call == nullptr) {
      // A line that parses as something else is a mistake in the test itself, and is reported
      // apart from a refusal by the lab.
      ADD_FAILURE() << "not a logic call: " << line;
      return "";
    }
    return lab::Run(*env_, *call);
  }

  // As run, with an allocation failure that escapes the call as the
  // program's top level reports it.
  std::string runOrOutOfMemory(std::string_view line) {
    try {
      return run(line);
    } catch (const std::bad_alloc&) {
      return "out of memory";
    }
  }

  std::string root_;
  std::shared_ptr<core::Environment> env_;
  std::shared_ptr<core::UserAccount> alice_;
  std::shared_ptr<core::LogicAccount> stateful_;
  std::shared_ptr<core::LogicAccount> stateless_;
};

TEST_F(LogicCalls, RefusedBeforeTheEngineRuns) {
  struct Case {
    std::string line;
    std::function<void()> setup;
    std::string want;
  };
  // Some of these differ by little. "0x0d0" has three hex digits, so it cannot form whole bytes.
  // Blanks between the parentheses count as malformed arguments, while "()" is a valid call
  // without any. S is refused for invoke and P for deploy, because S starts not ready and P ready.
  const Case cases[] = {
      {"invoke Nope.Get()", {}, "logic 'Nope' does not exist"},
      {"invoke P.Other()", {}, "logic 'P' does not have callsite 'Other'"},
      {"invoke S.Get()", {}, "logic 'S' is not ready for invoke. deploy to initialize persistent state"},
      {"deploy P.Init!()", {}, "logic 'P' is already deployed"},
      {"invoke P.Init!()", {}, "callsite 'Init!' is not a invokable"},
      {"deploy S.Get()", {}, "callsite 'Get' is not a deployer"},
      {"invoke Orphan.Get()", {}, "failed to get runtime for logic"},
      {"invoke P.Get()", [] { script.failEncoder = true; }, "failed to generate call encoder for callsite 'Get'"},
      {"invoke P.Get(0x0d0)", {}, "failed to parse calldata: encoding/hex: odd length hex string"},
      {"invoke P.Get(a 5)", {}, "failed to parse call arguments: malformed arguments: missing colon after key"},
      {"invoke P.Get(   )", {}, "failed to parse call arguments: malformed arguments: missing identifier keys"},
      {"invoke P.Get(bad: 1)", {}, "failed to encode calldata: invalid input data for 'bad'"},
      {"invoke P.Get()", [] { script.failSpawn = true; },
       "failed to bootstrap engine: incompatible context driver for logic: logic ID is not equal"},
      {"invoke P.Get()", [this] { env_->Inventory().sender = ""; },
       "failed to fetch state for sender: no designated sender"},
      {"invoke P.Get()", [this] { env_->Inventory().sender = "bob"; },
       "failed to fetch state for sender: user 'bob' not found"},
      {"invoke P.Get()", [] { script.failCall = true; }, "failed to perform logic call: callsite kind mismatch"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Setups change the script or the sender, so both go back to their starting values before the
    // next case.
    script = {};
    env_->Inventory().sender = "alice";
    // Cases without a setup hold an empty std::function, which would throw if called.
    if (c.setup) c.setup();
    EXPECT_EQ(run(c.line), c.want);
  }
  // None of them changed readiness.
  EXPECT_FALSE(stateful_->ready);
  EXPECT_TRUE(stateless_->ready);
}

TEST_F(LogicCalls, EngineGetsTheInteractionTheLogicAndTheSender) {
  // Pins the default first, so that the 250 set next is known to differ from it and the fuel seen
  // below must come from the changed setting.
  ASSERT_TRUE(env_->Inventory().config.baseFuel == 10000);
  env_->Inventory().config.baseFuel = 250;
  env_->SetMemory("x", support::HostValue(std::uint64_t{9}));
  EXPECT_EQ(run("invoke P.Get(a: 5, b: x)"), "Execution Complete! [35 FUEL]");

  EXPECT_TRUE(seen.encoded);
  // The reference reaches the encoder as ref<x>, not as 9; the encoder resolves it through the
  // provider, as the next check shows.
  EXPECT_EQ(FormatPlain(support::HostValue(seen.inputs)), "map[a:5 b:ref<x>]");
  ASSERT_TRUE(seen.resolved.has_value());
  EXPECT_EQ(FormatPlain(*seen.resolved), "9");
  // The one base fuel setting supplies both the engine's fuel at spawn and the interaction's fuel
  // limit.
  EXPECT_EQ(seen.spawnFuel, 250u);
  EXPECT_EQ(seen.limit, 250u);
  EXPECT_EQ(seen.price, 1);
  EXPECT_EQ(seen.ixnType, 9);
  EXPECT_EQ(seen.ixnName, "IxLogicInvoke");
  EXPECT_EQ(seen.site, "Get");
  EXPECT_EQ(seen.calldata, (support::Bytes{0x0d, 0x0f}));
  EXPECT_EQ(seen.cluster, "Vornel");
  EXPECT_EQ(seen.logicDriverID, stateless_->logic->id.String());
  EXPECT_EQ(seen.logicDriverAddress, addressOf(0x9a).Array());
  EXPECT_EQ(seen.participants, 1u);
  EXPECT_EQ(seen.senderAddress, addressOf(0xa1).Array());
}

TEST_F(LogicCalls, RawCalldataAndEmptyParenthesesSkipTheEncoder) {
  EXPECT_EQ(run("invoke P.Get(0x0d2f)"), "Execution Complete! [35 FUEL]");
  EXPECT_FALSE(seen.encoded);
  // Differs from the encoder's fixed 0x0d 0x0f in the second byte, so bytes that had come from the
  // encoder would show.
  EXPECT_EQ(seen.calldata, (support::Bytes{0x0d, 0x2f}));

  // "0x" is empty calldata; () passes no arguments at all.
  for (const char* line : {"invoke P.Get(0x)", "invoke P.Get()"}) {
    // Drops the 0x0d2f recorded by the call before, which would otherwise still be there if the
    // engine were not reached.
    seen = {};
    EXPECT_EQ(run(line), "Execution Complete! [35 FUEL]") << line;
    EXPECT_FALSE(seen.encoded) << line;
    EXPECT_TRUE(seen.calldata.empty()) << line;
  }
}

TEST_F(LogicCalls, ResultsPrintFuelOutputsOrErrorData) {
  struct Case {
    std::string name;
    Script script;
    std::string want;
  };
  // Filled as value, blob, big but expected as big, blob, value. The BigInt 16 prints as
  // big(0x10), unlike the plain integer 42, and a space follows each output, the last one
  // included.
  support::HostObject outputs;
  outputs["value"] = support::HostValue(std::uint64_t{42});
  outputs["blob"] = support::HostValue(support::Bytes{0xf6, 0xcd});
  outputs["big"] = support::HostValue(support::BigInt(16));
  const Case cases[] = {
      {"outputs in name order, shown with the display settings", Script{.fuel = 55, .outputs = outputs},
       "Execution Complete! [55 FUEL]\nExecution Outputs ||| big: big(0x10) blob: 0xf6cd value: 42 "},
      {"no outputs", Script{.fuel = 7}, "Execution Complete! [7 FUEL]"},
      {"outputs that do not decode", Script{.fuel = 7, .outputs = support::Fail("could not decode outputs")},
       "Execution Complete! [7 FUEL]\nerror: failed to decode execution outputs"},
      {"failed call", Script{.ok = false, .fuel = 12, .error = {0x0e, 0x7f}},
       "Execution Failed! [12 FUEL]\nError Data: 0x0e7f"},
      {"failed call without error data", Script{.ok = false, .fuel = 0}, "Execution Failed! [0 FUEL]\nError Data: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    script = c.script;
    EXPECT_EQ(run("invoke P.Get()"), c.want);
  }
}

TEST_F(LogicCalls, DeployMakesTheLogicReadyOnlyWhenItSucceeds) {
  // A failed deploy leaves the logic not ready and its state untouched.
  const std::string before = engineio::DumpJSON(*stateful_->state.ToJSON());
  // The engine writes before it reports failure, so the unchanged JSON below shows that the write
  // was undone, not that it was never made.
  script = Script{.ok = false, .write = true};
  EXPECT_EQ(run("deploy S.Init!()"), "Execution Failed! [35 FUEL]\nError Data: ");
  EXPECT_FALSE(stateful_->ready);
  EXPECT_EQ(engineio::DumpJSON(*stateful_->state.ToJSON()), before);
  EXPECT_EQ(seen.ixnType, 8);
  EXPECT_EQ(seen.ixnName, "IxLogicDeploy");

  // Only ok changes; write stays true, so the successful deploy stores the entry. It also shows
  // that a failed deploy can be tried again.
  script.ok = true;
  EXPECT_EQ(run("deploy S.Init!()"), "Execution Complete! [35 FUEL]");
  EXPECT_TRUE(stateful_->ready);
  // Storage is keyed first by the logic ID as text, then by the entry key in hex, so the key byte
  // 0x01 is found under "01".
  EXPECT_EQ(stateful_->state.storage.at(stateful_->logic->id.String()).at("01"), (support::Bytes{0x07}));
  EXPECT_EQ(run("deploy S.Init!()"), "logic 'S' is already deployed");
  // The same line was refused before the deploy, so readiness is what lets it through now.
  EXPECT_EQ(run("invoke S.Get()"), "Execution Complete! [35 FUEL]");
}

// Both account states a call can write come out of a call that does not
// succeed exactly as they went in: a value written over is back, a new
// entry and the logic's new storage map are gone.
TEST_F(LogicCalls, OnlySuccessfulCallsKeepTheirStorageWrites) {
  const std::string id = stateless_->logic->id.String();
  // Sits under the key the scripted write uses, so the call overwrites 0x03 with 0x07. The logic
  // starts without storage, which covers the removal of a new map.
  alice_->state.storage[id]["01"] = {0x03};
  auto states = [&] {
    return engineio::DumpJSON(*alice_->state.ToJSON()) + engineio::DumpJSON(*stateless_->state.ToJSON());
  };
  const std::string before = states();
  struct Case {
    std::string name;
    Script script;
    std::string want;
  };
  // The three ways a call can end badly: a result that is not ok, an error returned from Call, and
  // an exception. They need undoing on different paths through lab::Run.
  const Case cases[] = {
      {"failed", Script{.ok = false, .fuel = 3, .write = true}, "Execution Failed! [3 FUEL]\nError Data: "},
      {"refused by the engine", Script{.failCall = true, .write = true},
       "failed to perform logic call: callsite kind mismatch"},
      {"out of memory", Script{.write = true, .exhaustMemory = true}, "out of memory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    script = c.script;
    EXPECT_EQ(runOrOutOfMemory("invoke P.Get()"), c.want);
    // The accounts are not reset between cases, so a write left behind by one would show here and
    // in the cases after it.
    EXPECT_EQ(states(), before);
  }

  script = Script{.fuel = 3, .write = true};
  EXPECT_EQ(run("invoke P.Get()"), "Execution Complete! [3 FUEL]");
  EXPECT_EQ(stateless_->state.storage.at(id).at("01"), (support::Bytes{0x07}));
  // The successful call replaces alice's 0x03 for good, which also proves that the scripted write
  // does reach her account.
  EXPECT_EQ(alice_->state.storage.at(id).at("01"), (support::Bytes{0x07}));
}

// A call stopped while it runs says so when it fails; a stop that came too
// late to fail it changes nothing. Between calls there is nothing to stop.
TEST_F(LogicCalls, AnInterruptedCallSaysSo) {
  struct Case {
    std::string name;
    Script script;
    std::string want;
  };
  // The order matters: the third case follows stopped calls and has no stop of its own, so a stop
  // remembered from an earlier call would wrongly add the interruption line to its text.
  const Case cases[] = {
      {"stopped", Script{.ok = false, .fuel = 9, .interrupt = true},
       "Execution Failed! [9 FUEL]\nError Data: \ncall interrupted: its writes were undone"},
      {"finished anyway", Script{.fuel = 9, .interrupt = true}, "Execution Complete! [9 FUEL]"},
      {"failed, after a stopped one", Script{.ok = false, .fuel = 9}, "Execution Failed! [9 FUEL]\nError Data: "},
      {"out of memory", Script{.exhaustMemory = true, .interrupt = true}, "out of memory"},
  };
  EXPECT_FALSE(InterruptRunningCall());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    script = c.script;
    // Clears interrupted, which would otherwise stay true from an earlier case and spoil the check
    // for the one without a stop.
    seen = {};
    EXPECT_EQ(runOrOutOfMemory("invoke P.Get()"), c.want);
    EXPECT_EQ(seen.interrupted, c.script.interrupt);
    // The lab must forget the call however it ended, including when bad_alloc unwound through it;
    // otherwise a later stop would go to an engine whose call is over.
    EXPECT_FALSE(InterruptRunningCall());
  }
}

}  // namespace
}  // namespace vornel::lab
