/*
 * Tests a LogicObject against descriptors, mostly ones the lab's test runtime compiles from a
 * small manifest. They check the identifier and the answers an engine gets, then write the object
 * as JSON or ZUNA, read it into another object and compare the two. The last test feeds altered
 * forms to the readers and checks that a refused one leaves its target as it was. Both the compile
 * helper and the readers look the runtime up by engine kind, so it must be registered before
 * either runs.
 */
#include <gtest/gtest.h>

#include "state/logic.h"
#include "state/testing/lab_runtime.h"
#include "support/format.h"

namespace state {
namespace {

// An address of 32 equal bytes, so its hex form is one digit pair repeated: 0xaa gives 64 times
// the letter a.
common::Address addressOf(std::uint8_t fill) {
  support::Bytes32 b;
  b.fill(fill);
  return common::Address(b);
}

class Logics : public ::testing::Test {
 protected:
  // Runs before each test; registering again just replaces the earlier entry, so the tests do not
  // depend on their order.
  void SetUp() override { testing::RegisterLabTestRuntime(); }

  // The runtime refuses a manifest with more elements than fuel. The test manifest has two, or
  // four when persistent, so 100 is ample.
  static engineio::LogicDescriptor compile(bool persistent) {
    auto runtime = engineio::FetchEngineRuntime("VOLM");
    auto r = runtime->CompileManifest(100, testing::TestManifest(persistent));
    EXPECT_TRUE(r.descriptor) << r.descriptor.error().Message();
    return std::move(*r.descriptor);
  }

  static void expectSameLogic(const LogicObject& got, const LogicObject& want) {
    EXPECT_EQ(got.id, want.id);
    EXPECT_EQ(got.engineKind, want.engineKind);
    EXPECT_EQ(got.manifestHash, want.manifestHash);
    EXPECT_EQ(got.sealed, want.sealed);
    EXPECT_EQ(got.stateMatrix, want.stateMatrix);
    EXPECT_EQ(got.elements, want.elements);
    EXPECT_EQ(got.callsites, want.callsites);
    EXPECT_EQ(got.classdefs, want.classdefs);
    // Both pointers must be set before the next line goes through them. A failed ASSERT returns
    // from this helper only; the calling test carries on.
    ASSERT_TRUE(got.dependencies && want.dependencies);
    // Compared by text, since a graph rebuilt by a reader is another object than the one written.
    EXPECT_EQ(got.dependencies->String(), want.dependencies->String());
  }
};

TEST_F(Logics, IdentifierCarriesStateFlagsEditionZeroAndAddress) {
  const std::string address(64, 'a');
  struct Case {
    bool persistent, ephemeral, interactive;
    std::string prefix;
  };
  // The first byte holds the flags and the next two the edition, here zero. Persistent state gives
  // 08 and ephemeral 04; with the interactive flag, 02, all three add up to 0e.
  const Case cases[] = {
      {false, false, false, "000000"},
      {true, false, false, "080000"},
      {false, true, false, "040000"},
      {true, true, true, "0e0000"},
  };
  for (const Case& c : cases) {
    engineio::LogicDescriptor d;
    d.engine = "VOLM";
    d.interactive = c.interactive;
    // The two states get different pointers, so an answer taken from the wrong slot would show.
    if (c.persistent) d.ctxState.Set(engineio::PersistentState, 4);
    if (c.ephemeral) d.ctxState.Set(engineio::EphemeralState, 5);
    const LogicObject logic = NewLogicObject(d, addressOf(0xaa));
    EXPECT_EQ(logic.id.String(), c.prefix + address);
    EXPECT_EQ(logic.IsInteractive(), c.interactive);
    EXPECT_FALSE(logic.IsAssetLogic());
    EXPECT_EQ(logic.PersistentState(), c.persistent ? std::optional<std::uint64_t>(4) : std::nullopt);
    EXPECT_EQ(logic.EphemeralState(), c.ephemeral ? std::optional<std::uint64_t>(5) : std::nullopt);
  }
}

TEST_F(Logics, AnswersTheEngineFromTheDescriptor) {
  const engineio::LogicDescriptor d = compile(true);
  const LogicObject logic = NewLogicObject(d, addressOf(1));
  const engineio::Logic& seen = logic;
  EXPECT_EQ(seen.Engine(), "VOLM");
  EXPECT_EQ(seen.Manifest(), d.manifestHash);
  EXPECT_EQ(seen.LogicID().Address32(), addressOf(1).Array());
  EXPECT_FALSE(seen.IsSealed());
  EXPECT_EQ(seen.GetCallsite("Init!"), (engineio::Callsite{3, engineio::DeployerCallsite}));
  // Names match in full: without its "!" the deployer is not found.
  EXPECT_EQ(seen.GetCallsite("Init"), std::nullopt);
  EXPECT_EQ(seen.GetElement(2)->kind, "state");
  // The manifest's pointers run from 0 to 3, so 9 names no element.
  EXPECT_EQ(seen.GetElement(9), std::nullopt);
  EXPECT_EQ(seen.GetClassdef("Any"), std::nullopt);
  // Transitive: Init! -> state -> typedef.
  EXPECT_EQ(seen.GetElementDeps(3), (std::vector<std::uint64_t>{0, 2}));
  // The graph is the descriptor's own, not a copy.
  EXPECT_EQ(logic.dependencies, d.dependency);
}

TEST_F(Logics, JSONFormKeepsFieldOrderAndRoundTrips) {
  LogicObject logic = NewLogicObject(compile(true), addressOf(2));
  // The lab runtime fills in no classdefs; without this entry the table would make the round trip
  // empty and prove little.
  logic.classdefs["Pair"] = engineio::Classdef{7};
  auto j = logic.ToJSON();
  ASSERT_TRUE(j) << j.error().Message();
  std::vector<std::string> keys;
  // Collected by iterating, so that the comparison covers the order of the keys and not just their
  // presence.
  for (auto it = j->begin(); it != j->end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"ID", "EngineKind", "ManifestHash", "Sealed", "StateMatrix",
                                            "Dependencies", "Elements", "Callsites", "Classdefs"}));
  std::string twos;
  for (int i = 0; i < 32; ++i) twos += "02";
  // One flag byte, two edition bytes and 32 address bytes make the 70 digits after 0x.
  EXPECT_EQ((*j)["ID"], "0x080000" + twos);
  EXPECT_EQ((*j)["ManifestHash"], support::HexPrefixed(logic.manifestHash.Array()));
  EXPECT_EQ(engineio::DumpJSON((*j)["StateMatrix"]), R"({"0":2})");
  // The stored graph lists direct dependencies only: 3 names just 2, though GetElementDeps(3) also
  // reaches 0 through it.
  EXPECT_EQ(engineio::DumpJSON((*j)["Dependencies"]), R"({"0":[],"1":[0],"2":[0],"3":[2]})");
  EXPECT_EQ(engineio::DumpJSON((*j)["Callsites"]),
            R"({"Get":{"Ptr":1,"Kind":"invokable"},"Init!":{"Ptr":3,"Kind":"deployer"}})");
  EXPECT_EQ(engineio::DumpJSON((*j)["Classdefs"]), R"({"Pair":{"Ptr":7}})");

  LogicObject back;
  auto st = back.UnmarshalJSON(engineio::DumpJSON(*j));
  ASSERT_TRUE(st) << st.error().Message();
  expectSameLogic(back, logic);
  // A fresh graph, rebuilt by the runtime.
  EXPECT_NE(back.dependencies, logic.dependencies);
  EXPECT_EQ(back.GetElementDeps(3), (std::vector<std::uint64_t>{0, 2}));
}

TEST_F(Logics, ZUNAFormRoundTrips) {
  const LogicObject logic = NewLogicObject(compile(true), addressOf(3));
  auto bytes = logic.Bytes();
  ASSERT_TRUE(bytes) << bytes.error().Message();
  LogicObject back;
  auto st = back.FromBytes(*bytes);
  ASSERT_TRUE(st) << st.error().Message();
  expectSameLogic(back, logic);
  // Maps are written in ascending key order, so encoding the object again must give the very same
  // bytes.
  EXPECT_EQ(*back.Bytes(), *bytes);

  // A null element is no error and changes nothing.
  ASSERT_TRUE(back.FromBytes(support::Bytes{0x00}));
  expectSameLogic(back, logic);
}

// Each case replaces one field of a valid JSON form, so the error it gets can only come from that
// field.
TEST_F(Logics, CorruptOrForeignFilesAreRefusedAndChangeNothing) {
  const LogicObject logic = NewLogicObject(compile(false), addressOf(4));
  const engineio::Json good = *logic.ToJSON();
  struct Case {
    std::string name;
    std::string key;
    engineio::Json value;
    std::string want;
  };
  // The case of another version swaps just the first byte of the identifier for 0x10, which is 16.
  // The length stays right, so the version is what gets refused.
  const Case cases[] = {
      {"engine without runtime", "EngineKind", "EVM", "unidentified engine runtime"},
      {"id without prefix", "ID", logic.id.String(), "missing 0x prefix"},
      {"short id", "ID", "0x0800", "invalid logic ID: insufficient length for v0"},
      {"id of another version", "ID", "0x10" + logic.id.String().substr(2),
       "invalid logic ID: unsupported version: 16"},
      {"hash", "ManifestHash", "0x1234", "invalid address length: 2"},
      {"state kind", "StateMatrix", engineio::Json{{"7", 1}}, "invalid ContextStateKind value"},
      {"dependencies", "Dependencies", engineio::Json{{"x", engineio::Json::array()}},
       "json: cannot unmarshal number x into value of type uint64"},
      {"callsite kind", "Callsites", engineio::Json{{"F", {{"Ptr", 1}, {"Kind", "public"}}}},
       "invalid CallsiteKind value"},
      {"sealed", "Sealed", "no", "json: cannot unmarshal string into value of type bool"},
  };
  for (const Case& c : cases) {
    engineio::Json bad = good;
    bad[c.key] = c.value;
    // The target differs from the source in address and in having persistent state, so a field
    // taken over before the failure would change its JSON.
    LogicObject target = NewLogicObject(compile(true), addressOf(5));
    const std::string before = engineio::DumpJSON(*target.ToJSON());
    auto st = target.FromJSON(bad);
    ASSERT_FALSE(st) << c.name;
    EXPECT_EQ(st.error().Message(), c.want) << c.name;
    EXPECT_EQ(engineio::DumpJSON(*target.ToJSON()), before) << c.name;
  }
  LogicObject target;
  auto missing = target.FromJSON(engineio::Json::object());
  ASSERT_FALSE(missing);
  // Unlike the null element in ZUNA, which is accepted and changes nothing, a JSON null is an
  // error.
  EXPECT_EQ(target.FromJSON(nullptr).error().Message(), "json: cannot unmarshal null into value of type LogicObject");

  // The ZUNA reader asks the runtime of the stored kind too.
  LogicObject foreign = logic;
  foreign.engineKind = "EVM";
  auto st = target.FromBytes(*foreign.Bytes());
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), "failed to dezunarize logic object: unidentified engine runtime");
  // The message has gained a context in front, but wrapping keeps the sentinel, so callers can
  // still test for this kind of error.
  EXPECT_TRUE(st.error().Is(ErrUnidentifiedRuntime));
  LogicObject badID = logic;
  // These letters are not hex digits, so the reader must refuse the identifier.
  badID.id = common::LogicID("zz");
  EXPECT_FALSE(target.FromBytes(*badID.Bytes()));
  EXPECT_FALSE(target.FromBytes(support::Bytes{0x0e, 0x16}));
}

}  // namespace
}  // namespace state
