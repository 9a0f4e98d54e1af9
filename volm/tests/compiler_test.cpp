// The compile as a whole: pointers, dependencies, fuel, the descriptor.
#include "volm/compiler.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/format.h"
#include "volm/datatypes/codec.h"
#include "volm/runtime/constant.h"
#include "volm/runtime/routine.h"
#include "volm/testing/manifest_builder.h"
#include "zuna/zuna.h"

namespace volm {
namespace {

using engineio::Encoding;
using engineio::InvokableCallsite;
using engineio::LocalCallsite;
using testing::Asm;
using testing::CompileError;
using testing::Field;
using testing::ManifestBuilder;

TEST(Compiler, PointersMustBeZeroToNMinusOneOnce) {
  struct Case {
    std::vector<std::uint64_t> ptrs;
    std::string err;
  };
  // Three pointers must be 0, 1 and 2. The first row lacks 2, the second lacks 0, and the third
  // has 1 twice. The last row shows that the elements may be listed in any order.
  const Case cases[] = {
      {{0, 1, 3}, "failed to initialise manifest compiler: invalid manifest: element pointer gaps detected"},
      {{1, 2}, "failed to initialise manifest compiler: invalid manifest: element pointer gaps detected"},
      {{0, 1, 1}, "failed to initialise manifest compiler: invalid manifest: duplicate element pointer [0x1]"},
      {{2, 1, 0}, ""},
  };
  for (const Case& c : cases) {
    ManifestBuilder b;
    for (std::uint64_t p : c.ptrs) b.Invokable(p);
    auto r = CompileManifest(1000, b.Get());
    EXPECT_EQ(r.descriptor ? "" : r.descriptor.error().Message(), c.err);
    if (!c.err.empty()) {
      // The pointers are checked while the compiler is being set up, before the first charge, so a
      // manifest refused here costs nothing.
      EXPECT_EQ(r.fuelConsumed, 0u);
    }
  }
}

TEST(Compiler, DependenciesMustResolve) {
  // An element on itself, two elements on each other and a pointer that no element has all give
  // the same message, so the text does not tell a cycle from a missing element.
  const std::string err = "compile error: invalid manifest: circular/empty dependency detected";
  EXPECT_EQ(CompileError(ManifestBuilder().Invokable(0, {0}).Get()), err);  // itself
  EXPECT_EQ(CompileError(ManifestBuilder().Invokable(0, {1}).Invokable(1, {0}).Get()), err);
  EXPECT_EQ(CompileError(ManifestBuilder().Invokable(0, {2}).Invokable(1).Get()), err);  // past the last
  auto r = CompileManifest(1000, ManifestBuilder().Invokable(0, {0}).Get());
  // Although 1000 units are at hand, a failed resolution leaves the consumed fuel at 0.
  EXPECT_EQ(r.fuelConsumed, 0u);
}

TEST(Compiler, EngineKindInAnyCase) {
  ManifestBuilder b;
  b.Invokable(0);
  // Get returns a reference to the builder's own manifest, so the assignment changes what the next
  // compile sees.
  b.Get().engine.kind = "volm";
  EXPECT_EQ(CompileError(b.Get()), "");
  b.Get().engine.kind = "EVM";
  auto r = CompileManifest(1000, b.Get());
  ASSERT_FALSE(r.descriptor);
  EXPECT_EQ(r.descriptor.error().Message(), "invalid manifest: manifest engine is not VOLM");
}

TEST(Compiler, NeedsACallsite) {
  const std::string err = "compile error: compile failed: no valid callsites found";
  EXPECT_EQ(CompileError(ManifestBuilder().Get()), err);
  // A local routine compiles but adds no callsite, so alone it leaves the manifest without an
  // entry, just like an empty one.
  EXPECT_EQ(CompileError(ManifestBuilder().Routine(0, {}, "helper", LocalCallsite, Asm({"TERM"})).Get()), err);
}

// One u64 constant, an invokable Get with four lines of assembly and one
// output, an invokable F with one line and one input.
ManifestBuilder fuelSample() {
  ManifestBuilder b;
  b.Constant(0, {}, "u64", "0x032a");
  // The dependency on the constant moves Get to the second batch, so F, with the higher pointer,
  // compiles before it. The fuel figures below rely on this order.
  b.Routine(1, {0}, "Get", InvokableCallsite, Asm({"LDPTR1 $1 0x00", "CONST $0 $1", "YIELD $0 &0", "TERM"}),
            std::nullopt, std::vector<TypefieldSchema>{Field(0, "value", "u64")});
  b.Routine(2, {}, "F", InvokableCallsite, Asm({"TERM"}), std::vector<TypefieldSchema>{Field(0, "x", "u64")});
  return b;
}

TEST(Compiler, FuelSchedule) {
  ManifestBuilder b = fuelSample();
  // The 220 units add up in compile order: 100 fixed, 20 for the constant, then F with 15, 10 for
  // its input and 5 + 5 for its one line, which makes 155. Get adds 15, 10 for its output, 20 for
  // its four lines and 5 for each of the four instructions.
  auto ok = CompileManifest(220, b.Get());
  ASSERT_TRUE(ok.descriptor) << ok.descriptor.error().Message();
  EXPECT_EQ(ok.fuelConsumed, 220u);

  struct Case {
    std::uint64_t fuel;
    std::string err;
    std::uint64_t consumed;
  };
  // Each limit stops at a different charge. With 140, the total is 135 after the base charge of F,
  // and the 10 for its input no longer fits. With 190, Get has reached 180 and its four lines need
  // 20. With 219, three of its four instructions are paid, at 215, and the last 5 are not there. A
  // change to any charge moves the later rows too.
  const Case cases[] = {
      {49, "compile error: dependency resolution failed: insufficient fuel for manifest compile", 0},
      {99, "compile error: insufficient fuel for manifest compile", 50},
      {100, "compile error: constant element [0x0] compile failed: insufficient fuel for manifest compile", 100},
      // F (element 2) compiles first, in the first batch with the constant;
      // a failing charge charges nothing.
      {140,
       "compile error: routine element [0x2] compile failed: invalid routine element: invalid accept fields: "
       "insufficient fuel for manifest compile",
       135},
      {150,
       "compile error: routine element [0x2] compile failed: invalid routine element: invalid instructions: "
       "insufficient fuel for manifest compile",
       150},
      // Get's four lines of assembly are charged at once, before they assemble.
      {190,
       "compile error: routine element [0x1] compile failed: invalid routine element: invalid instructions: "
       "insufficient fuel for manifest compile",
       180},
      {219,
       "compile error: routine element [0x1] compile failed: invalid routine element: invalid instructions: "
       "insufficient fuel for manifest compile",
       215},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fuel);
    auto r = CompileManifest(c.fuel, b.Get());
    ASSERT_FALSE(r.descriptor);
    EXPECT_EQ(r.descriptor.error().Message(), c.err);
    EXPECT_EQ(r.fuelConsumed, c.consumed);
  }
}

TEST(Compiler, FuelOfEachKindAndCodeForm) {
  struct Case {
    std::string name;
    std::function<void(ManifestBuilder&)> build;
    std::uint64_t fuel;  // past the fixed 100
  };
  // The first two rows hold the same two instructions. Binary costs 2 x 5 = 10, while hex costs 2
  // x (5 + 2) = 14. In the state row, two fields at 10 each make 20 of the 60. The last bracket of
  // the class row is Invokable(3), which has to be paid for as well.
  const Case cases[] = {
      {"bin: 5 per instruction",
       [](ManifestBuilder& b) {
         b.Routine(0, {}, "F", InvokableCallsite, testing::Bin({0x10, 0, 1, 0}));
       },
       15 + 10},
      {"hex: 5 and then 2 per instruction",
       [](ManifestBuilder& b) { b.Routine(0, {}, "F", InvokableCallsite, testing::Hex("0x10000100")); }, 15 + 14},
      {"no instructions", [](ManifestBuilder& b) { b.Routine(0, {}, "F", InvokableCallsite, testing::Bin({})); }, 15},
      {"state and deployer",
       [](ManifestBuilder& b) {
         b.State(0, {}, std::vector<TypefieldSchema>{Field(0, "a", "u64"), Field(1, "b", "u64")});
         b.Routine(1, {0}, "Init!", engineio::DeployerCallsite, Asm({}));
       },
       20 + 20 + 20},
      {"class, typedef, method",
       [](ManifestBuilder& b) {
         b.Class(0, {}, "P", std::vector<TypefieldSchema>{Field(0, "x", "u64")},
                 std::vector<MethodFieldSchema>{{2, 20}});
         b.Typedef(1, {0}, "[]P");
         b.Method(2, {0}, "Get", "P", std::vector<TypefieldSchema>{Field(0, "self", "P")}, std::nullopt);
         b.Invokable(3);
       },
       (10 + 10) + 15 + (15 + 10 + 5 + 5) + (15 + 5 + 5)},
  };
  for (const Case& c : cases) {
    ManifestBuilder b;
    c.build(b);
    auto r = CompileManifest(100000, b.Get());
    ASSERT_TRUE(r.descriptor) << c.name << ": " << r.descriptor.error().Message();
    EXPECT_EQ(r.fuelConsumed, 100 + c.fuel) << c.name;
  }
}

TEST(Compiler, Descriptor) {
  testing::RegisterVolmRuntime();
  ManifestBuilder b = fuelSample();
  b.State(3, {}, std::vector<TypefieldSchema>{Field(0, "owner", "address")});
  // The dependencies are listed as 3, 2 on purpose: the graph returns them sorted as 2, 3, while
  // the element in the descriptor keeps the listed order.
  b.Routine(4, {3, 2}, "Init!", engineio::DeployerCallsite, testing::Hex("00"));
  b.Routine(5, {}, "helper", LocalCallsite, Asm({"TERM"}));
  // The builder was given an empty list, which is not the same as none. Resetting it lets the
  // check on element 0 show that the compile does not turn an absent list into an empty one.
  b.Get().elements[0].deps.reset();  // absent stays absent
  const engineio::Manifest& m = b.Get();
  auto r = CompileManifest(100000, m);
  ASSERT_TRUE(r.descriptor) << r.descriptor.error().Message();
  const engineio::LogicDescriptor& d = *r.descriptor;

  EXPECT_EQ(d.engine, "VOLM");
  EXPECT_EQ(d.manifestRaw, *m.Encode(Encoding::ZUNA));
  EXPECT_EQ(d.manifestHash, *m.Hash());
  EXPECT_FALSE(d.interactive);
  // The table holds the deployer beside the invokable routines, each with its pointer and kind.
  // The local "helper" is left out.
  EXPECT_EQ(d.callsites, (engineio::CallsiteTable{{"F", {2, InvokableCallsite}},
                                                  {"Get", {1, InvokableCallsite}},
                                                  {"Init!", {4, engineio::DeployerCallsite}}}));
  EXPECT_TRUE(d.classdefs.empty());
  EXPECT_EQ(d.ctxState.Get(engineio::PersistentState), std::optional<std::uint64_t>(3));
  EXPECT_FALSE(d.ctxState.Ephemeral());
  ASSERT_TRUE(d.dependency);
  EXPECT_EQ(d.dependency->Edges(4), (std::vector<std::uint64_t>{2, 3}));
  EXPECT_EQ(d.dependency->Dependencies(1), (std::vector<std::uint64_t>{0}));

  ASSERT_EQ(d.elements.size(), 6u);
  EXPECT_EQ(d.elements.at(0).kind, "constant");
  EXPECT_FALSE(d.elements.at(0).deps);
  EXPECT_EQ(d.elements.at(4).deps, (std::vector<std::uint64_t>{3, 2}));  // as listed

  auto constant = runtime::DecodeConstant(*d.elements.at(0).data);
  ASSERT_TRUE(constant);
  EXPECT_EQ(*constant, (runtime::Constant{datatypes::PrimitiveCode::U64, {0x03, 0x2a}}));

  auto get = runtime::DecodeRoutine(*d.elements.at(1).data);
  ASSERT_TRUE(get) << get.error().Message();
  EXPECT_EQ(get->name, "Get");
  EXPECT_EQ(get->point, 1u);
  EXPECT_TRUE(get->endpoint);
  EXPECT_EQ(get->fields.Inputs.Size(), 0u);
  ASSERT_EQ(get->fields.Outputs.Size(), 1u);
  EXPECT_EQ(get->fields.Outputs.Get(0)->Name, "value");
  ASSERT_EQ(get->instructs.Len(), 4u);
  // The "$" and "&" of the assembly do not survive; the printed instruction shows both operands as
  // plain numbers.
  EXPECT_EQ(get->instructs[2].String(), "YIELD 0x0 0x0");

  auto helper = runtime::DecodeRoutine(*d.elements.at(5).data);
  ASSERT_TRUE(helper);
  EXPECT_FALSE(helper->endpoint);

  // The data of a state element is its field list and nothing else, so it decodes straight into
  // TypeFields.
  datatypes::TypeFields state;
  ASSERT_TRUE(zuna::Dezunarize(state, *d.elements.at(3).data));
  ASSERT_EQ(state.Size(), 1u);
  EXPECT_EQ(state.Get(0)->Type->String(), "address");
}

TEST(Compiler, LaterRoutineOfTheSameNameTakesTheCallsite) {
  ManifestBuilder b;
  // All three routines are named "Run". Element 1 waits for 0 and compiles last, so the callsite
  // goes to 1; by pointer order it would have gone to 2.
  b.Invokable(0).Invokable(1, {0}).Invokable(2);
  auto r = CompileManifest(100000, b.Get());
  ASSERT_TRUE(r.descriptor);
  // Compile order is 0, 2 (first batch), then 1.
  EXPECT_EQ(r.descriptor->callsites.at("Run").ptr, 1u);
}

TEST(Compiler, ManifestReadFromJSONCompiles) {
  testing::RegisterVolmRuntime();
  auto m = testing::ReadManifest(R"({"syntax":"0.1.0","engine":{"kind":"VOLM"},"elements":[
      {"ptr":0,"kind":"constant","data":{"type":"string","value":"06616263"}},
      {"ptr":1,"deps":[0],"kind":"routine","data":{"name":"Name","kind":"invokable",
        "returns":[{"slot":0,"label":"name","type":"string"}],
        "executes":{"asm":["LDPTR1 $0 0x00","CONST $1 $0","YIELD $1 &0"]}}},
      {"ptr":2,"kind":"routine","data":{"name":"Noop","kind":"invokable","executes":{"asm":[]}}}]})",
                                 Encoding::JSON);
  ASSERT_TRUE(m) << m.error().Message();
  auto r = CompileManifest(100000, *m);
  ASSERT_TRUE(r.descriptor) << r.descriptor.error().Message();
  // An "asm" list that is present but empty counts as code with no instructions. A routine with
  // none of the three code forms would be refused.
  EXPECT_EQ(runtime::DecodeRoutine(*r.descriptor->elements.at(2).data)->instructs.Len(), 0u);
}

}  // namespace
}  // namespace volm
