/*
 * Checks what a Runtime does around a call rather than inside it: naming itself, compiling
 * manifests, decoding dependency graphs and error data, building call encoders, spawning engines
 * and checking call data. Tests that need a compiled logic get it from one small sample manifest
 * through LogicFixture, and some then overwrite the compiled descriptor in place to reach a
 * refusal. Such edits last until the end of the test, so the order of its steps matters. Refusals
 * are mostly compared by message text, so rewording a message in the runtime breaks tests here.
 */
#include "volm/engine_runtime.h"

#include <gtest/gtest.h>

#include "depgraph/depgraph.h"
#include "engineio/registry.h"
#include "volm/tests/engine_fixture.h"
#include "zuna/document.h"
#include "zuna/encoder.h"

namespace volm {
namespace {

using engineio::InvokableCallsite;
using testing::Asm;
using testing::Field;
using testing::LogicFixture;
using testing::ManifestBuilder;
using testing::TestInteraction;
using Fields = std::vector<TypefieldSchema>;

// The tests below use these element numbers as literals: 0 is the constant, 1 the invokable Get, 2
// the state and 3 the deployer, which depends on the state. Numbers 7 and 9 have to stay free,
// because tests expect to find no element there.
ManifestBuilder sampleManifest() {
  ManifestBuilder b;
  // The constant is given as its encoded bytes in hex: 03 marks a positive integer and 2a is its
  // value, 42.
  b.Constant(0, {}, "u64", "032a");
  b.Routine(1, {}, "Get", InvokableCallsite, Asm({"OBTAIN $0 &0", "YIELD $0 &0"}), Fields{Field(0, "x", "u64")},
            Fields{Field(0, "y", "u64")});
  b.State(2, {}, Fields{Field(0, "n", "u64")});
  b.Routine(3, {2}, "Init!", engineio::DeployerCallsite, Asm({"TERM"}));
  return b;
}

TEST(Runtime, Identity) {
  const Runtime rt;
  EXPECT_EQ(rt.Kind(), "VOLM");
  EXPECT_EQ(rt.Version(), "0.1.6");
  EXPECT_EQ(VersionWithMeta, "0.1.6-stable");
  for (std::string_view kind : {"state", "typedef", "constant", "routine", "method", "class"}) {
    EXPECT_TRUE(rt.GetElementGenerator(kind)) << kind;
  }
  // Kinds are matched with their case, so the capital letter alone makes this lookup fail.
  EXPECT_FALSE(rt.GetElementGenerator("Routine"));
}

TEST(Runtime, CompileManifest) {
  const Runtime rt;
  ManifestBuilder b = sampleManifest();
  // Get() gives access to the builder's own manifest, so each change of kind carries over into the
  // next compile. A manifest may spell the kind in lower case, whereas a compiled descriptor that
  // says "volm" or "Volm" is refused in later tests.
  b.Get().engine.kind = "volm";
  auto ok = rt.CompileManifest(100000, b.Get());
  ASSERT_TRUE(ok.descriptor) << ok.descriptor.error().Message();
  EXPECT_GT(ok.fuelConsumed, 0u);

  b.Get().engine.kind = "PISA";
  auto wrong = rt.CompileManifest(100000, b.Get());
  ASSERT_FALSE(wrong.descriptor);
  EXPECT_EQ(wrong.descriptor.error().Message(), "invalid manifest: manifest engine is not VOLM");
  // The engine kind is checked before any fuel is charged.
  EXPECT_EQ(wrong.fuelConsumed, 0u);

  b.Get().engine.kind = "VOLM";
  // 60 fuel is enough to start compiling this manifest but not to finish it. The fuel spent up to
  // that point is still reported, and it stays within the limit.
  auto starved = rt.CompileManifest(60, b.Get());
  ASSERT_FALSE(starved.descriptor);
  EXPECT_EQ(starved.descriptor.error().Message(), "compile error: insufficient fuel for manifest compile");
  EXPECT_GT(starved.fuelConsumed, 0u);
  EXPECT_LE(starved.fuelConsumed, 60u);
}

TEST(Runtime, DecodeDependencyDriver) {
  const Runtime rt;
  depgraph::DependencyGraph g;
  g.Insert(0, {});
  g.Insert(1, {0});
  // The same graph, with the single edge from 1 to 0, is written in both encodings, so both
  // decoders have to give back the same dependency.
  zuna::Zunarizer z;
  ASSERT_TRUE(g.Zunarize(z));
  const support::Bytes zunaForm = z.Bytes();
  const std::string json = *g.MarshalJSON();

  auto fromZuna = rt.DecodeDependencyDriver(zunaForm, engineio::Encoding::ZUNA);
  ASSERT_TRUE(fromZuna) << fromZuna.error().Message();
  EXPECT_EQ((*fromZuna)->Dependencies(1), std::vector<std::uint64_t>{0});
  auto fromJson = rt.DecodeDependencyDriver(std::span(reinterpret_cast<const std::uint8_t*>(json.data()), json.size()),
                                            engineio::Encoding::JSON);
  ASSERT_TRUE(fromJson) << fromJson.error().Message();
  EXPECT_EQ((*fromJson)->Dependencies(1), std::vector<std::uint64_t>{0});

  // The bytes are a valid graph in ZUNA form, so it is the requested format alone that is refused.
  auto yaml = rt.DecodeDependencyDriver(zunaForm, engineio::Encoding::YAML);
  ASSERT_FALSE(yaml);
  EXPECT_EQ(yaml.error().Message(), "unsupported encoding format for dep driver");
  EXPECT_FALSE(rt.DecodeDependencyDriver(support::Bytes{'{'}, engineio::Encoding::JSON));
}

TEST(Runtime, DecodeErrorResult) {
  const Runtime rt;
  const exception::Exception e("builtin.CallError", "boom", {"runtime.root()"}, true);
  // The error data must survive a round trip unchanged: decoding and encoding again gives the same
  // bytes and the same text.
  auto decoded = rt.DecodeErrorResult(e.Bytes());
  ASSERT_TRUE(decoded) << decoded.error().Message();
  EXPECT_EQ((*decoded)->Bytes(), e.Bytes());
  EXPECT_EQ((*decoded)->String(), e.String());
  EXPECT_EQ((*decoded)->Engine(), "VOLM");
  // These bytes are the encoded integer 1, which is no exception record.
  EXPECT_FALSE(rt.DecodeErrorResult(support::Bytes{0x03, 0x01}));
}

TEST(Runtime, GetCallEncoder) {
  LogicFixture f(sampleManifest().Get());
  const Runtime rt;
  // The encoder is tested against a real call: it encodes x = 3, Get returns its input as y, and
  // the same encoder turns the outputs back into host values.
  auto enc = rt.GetCallEncoder(engineio::Callsite{1, InvokableCallsite}, *f.logic);
  ASSERT_TRUE(enc) << enc.error().Message();
  auto data = (*enc)->EncodeInputs({{"x", support::HostValue(std::uint64_t{3})}}, nullptr);
  ASSERT_TRUE(data) << data.error().Message();
  auto result = f.Call(TestInteraction("Get", *data));
  ASSERT_TRUE(result && (*result)->Ok());
  auto out = (*enc)->DecodeOutputs((*result)->Outputs());
  ASSERT_TRUE(out) << out.error().Message();
  EXPECT_EQ(*out, (support::HostObject{{"y", support::HostValue(std::uint64_t{3})}}));

  struct Case {
    std::string name;
    std::uint64_t ptr;
    std::string error;
  };
  const Case cases[] = {
      {"constant element", 0, "cannot generate CallEncode for 'constant' element"},
      {"state element", 2, "cannot generate CallEncode for 'state' element"},
      {"no element", 9, "cannot find logic element for ptr '9'"},
  };
  for (const Case& c : cases) {
    auto r = rt.GetCallEncoder(engineio::Callsite{c.ptr, InvokableCallsite}, *f.logic);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().Message(), c.error) << c.name;
  }
  // The encoder is built from the stored element, so damage done after compiling shows up at the
  // next request. Only the start of the message is compared, because the rest comes from the
  // decoder.
  f.logic->Descriptor().elements.at(1).data = support::Bytes{0x0e, 0x33};
  auto bad = rt.GetCallEncoder(engineio::Callsite{1, InvokableCallsite}, *f.logic);
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().Message().starts_with("could not decode 'routine' element into Routine: "));
  // Element 1 is still damaged here, so getting this message also shows that the engine kind is
  // checked before the element is decoded.
  f.logic->Descriptor().engine = "volm";
  auto other = rt.GetCallEncoder(engineio::Callsite{1, InvokableCallsite}, *f.logic);
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error().Message(), "incompatible logic for runtime: VOLM");
}

TEST(Runtime, SpawnEngineChecksTheLogicsAccount) {
  LogicFixture f(sampleManifest().Get());
  const Runtime rt;
  auto ok = rt.SpawnEngine(100, f.logic, f.state, f.env);
  ASSERT_TRUE(ok) << ok.error().Message();
  EXPECT_EQ((*ok)->Kind(), "VOLM");
  // The environment is optional.
  EXPECT_TRUE(rt.SpawnEngine(100, f.logic, f.state, nullptr));

  // This ID is built on the same address as the logic's own, and the driver that carries it has
  // that address too, so only the ID can cause the refusal. The next case does the reverse: it
  // keeps the ID and changes the address.
  const common::LogicID otherID = common::NewLogicIDv0(false, false, false, false, 1, testing::TestAddress(0xAA));
  struct Case {
    std::string name;
    std::shared_ptr<engineio::CtxDriver> ctx;
    std::string error;
  };
  const Case cases[] = {
      {"another logic", std::make_shared<testing::MapStorage>(otherID, testing::TestAddress(0xAA)),
       "incompatible context driver for logic: logic ID is not equal"},
      {"another account", std::make_shared<testing::MapStorage>(common::LogicID(f.logic->LogicID().String()), testing::TestAddress(0xBB)),
       "incompatible context driver for logic: address does not match"},
      {"no account", nullptr, "incompatible context driver for logic: no context driver"},
  };
  for (const Case& c : cases) {
    auto r = rt.SpawnEngine(100, f.logic, c.ctx, f.env);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().Message(), c.error) << c.name;
  }
  f.logic->Descriptor().engine = "Volm";
  auto kind = rt.SpawnEngine(100, f.logic, f.state, f.env);
  ASSERT_FALSE(kind);
  EXPECT_EQ(kind.error().Message(), "incompatible logic driver: not a VOLM logic");
}

TEST(Runtime, ValidateCalldata) {
  LogicFixture f(sampleManifest().Get());
  // These callsites are added to the compiled descriptor by hand: a local kind on a good routine,
  // an invokable kind on the constant, and one that points at an element that does not exist.
  f.logic->Descriptor().callsites["Local"] = engineio::Callsite{1, engineio::LocalCallsite};
  f.logic->Descriptor().callsites["Const"] = engineio::Callsite{0, InvokableCallsite};
  f.logic->Descriptor().callsites["Gone"] = engineio::Callsite{7, InvokableCallsite};
  const Runtime rt;
  zuna::Document good;
  ASSERT_TRUE(good.Set("x", std::uint64_t{1}));
  zuna::Document wrongType;
  ASSERT_TRUE(wrongType.Set("x", std::string("one")));
  struct Case {
    std::string name;
    TestInteraction ixn;
    std::string error;  // "" when valid
  };
  // When a callsite and an interaction do not fit, the message names the interaction the callsite
  // would accept, not the one that was sent. Leaving out the call data counts as a document
  // without entries: that is fine for Init!, which has no inputs, and reported as missing data for
  // Get.
  const Case cases[] = {
      {"valid", TestInteraction("Get", good.Bytes()), ""},
      {"deployer without data", TestInteraction("Init!", {}, common::IxLogicDeploy), ""},
      {"unknown", TestInteraction("Nope"), "invalid callsite 'Nope': does not exist"},
      {"invokable as deploy", TestInteraction("Get", good.Bytes(), common::IxLogicDeploy),
       "invalid callsite 'Get' for IxnLogicInvoke"},
      {"deployer as invoke", TestInteraction("Init!"), "invalid callsite 'Init!' for IxnLogicDeploy"},
      {"local", TestInteraction("Local"), "unsupported callsite kind 'local' for callsite 'Local'"},
      {"no element", TestInteraction("Gone"), "could not fetch element for callsite 'Gone'"},
      {"not a routine", TestInteraction("Const"), "could not decode element into routine: 'constant' element"},
      {"not a document", TestInteraction("Get", {0x03, 0x01}), "could not decode calldata into zuna document: "},
      {"missing input", TestInteraction("Get"), "invalid calldata for callsite 'Get': missing data for 'x'"},
      {"wrong input", TestInteraction("Get", wrongType.Bytes()),
       "invalid calldata for callsite 'Get': malformed data for 'x': "},
  };
  for (const Case& c : cases) {
    auto st = rt.ValidateCalldata(*f.logic, c.ixn);
    // An empty prefix matches every string, so the valid case needs its own branch. The prefix
    // comparison is there for expected texts that end before the decoder's own message.
    if (c.error.empty()) {
      EXPECT_TRUE(st) << c.name << ": " << st.error().Message();
    } else {
      ASSERT_FALSE(st) << c.name;
      EXPECT_TRUE(st.error().Message().starts_with(c.error)) << c.name << ": " << st.error().Message();
    }
  }
}

}  // namespace
}  // namespace volm
