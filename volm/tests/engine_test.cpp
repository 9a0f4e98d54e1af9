/*
 * Runs whole calls through an engine and checks which of two ways a failure comes back. A request
 * that cannot start, or a logic whose needed elements are missing or malformed, gives a host error
 * with no result; once the inputs are being built, a failure is a result that is not Ok and
 * carries an encoded exception. Logics are compiled by LogicFixture from small assembly routines,
 * and several tests then damage the stored descriptor. An engine keeps the elements it has loaded,
 * so such damage has to be done before the engine that should see it is spawned.
 */
#include "volm/volm_engine.h"

#include <gtest/gtest.h>

#include "common/crypto/hash.h"
#include "volm/datatypes/named.h"
#include "volm/engine_runtime.h"
#include "volm/tests/engine_fixture.h"
#include "volm/values/budget.h"
#include "volm/values/int256.h"
#include "volm/values/scalar.h"
#include "zuna/document.h"

namespace volm {
namespace {

using engineio::DeployerCallsite;
using engineio::InvokableCallsite;
using testing::Asm;
using testing::Field;
using testing::LogicFixture;
using testing::ManifestBuilder;
using testing::TestInteraction;
using Fields = std::vector<TypefieldSchema>;

// A document without entries. It serves both as call data and as the expected outputs of a routine
// that declares none.
const support::Bytes kEmptyDocument{0x0d, 0x0f};

// Decodes the exception carried by a failed result. gtest's ASSERT macros need a function that
// returns void, so bad error data is reported with ADD_FAILURE and an exception with an empty
// class is returned, which lets the caller's own checks go on without reading an empty result.
exception::Exception decodeError(const engineio::CallResult& r) {
  auto e = exception::Exception::Decode(r.Error());
  if (!e) ADD_FAILURE() << "error data: " << e.error().Message();
  return e ? *e : exception::Exception("", "");
}

// Echo(x u64) -> (y u64) returns its input; Nothing() does nothing; Zero()
// -> (z string) never writes its output; Init!() is the deployer.
ManifestBuilder echoManifest() {
  // Later tests damage these elements by number: 1 is Echo, 2 is Nothing and 4 is Init!. The state
  // at 0 is what the deployer depends on, and it also serves as an element that is no routine.
  ManifestBuilder b;
  b.State(0, {}, Fields{Field(0, "count", "u64")});
  b.Routine(1, {}, "Echo", InvokableCallsite, Asm({"OBTAIN $0 &0", "YIELD $0 &0", "TERM"}),
            Fields{Field(0, "x", "u64")}, Fields{Field(0, "y", "u64")});
  b.Routine(2, {}, "Nothing", InvokableCallsite, Asm({"TERM"}));
  b.Routine(3, {}, "Zero", InvokableCallsite, Asm({"TERM"}), std::nullopt, Fields{Field(0, "z", "string")});
  b.Routine(4, {0}, "Init!", DeployerCallsite, Asm({"TERM"}));
  return b;
}

// Builds call data from values that are already encoded, without checking them against a routine's
// inputs. A test can therefore pass a value of the wrong type, such as {0x06, 'h', 'i'}, a text,
// for a u64. The same helper builds expected outputs, for example {0x03, 0x2a} for 42.
support::Bytes calldata(std::initializer_list<std::pair<std::string, support::Bytes>> entries) {
  zuna::Document d;
  for (const auto& [k, v] : entries) d.SetRaw(k, zuna::Raw(std::span<const std::uint8_t>(v)));
  return d.Bytes();
}

TEST(EngineCall, RequestsThatCannotStartAreHostErrors) {
  LogicFixture f(echoManifest().Get());
  // The driver lists are named locals because the table holds only spans over them. Senders()
  // returns a new vector by value, so a span over its temporary would dangle by the time the loop
  // runs.
  const auto sender = f.Senders();
  const std::vector<std::shared_ptr<engineio::CtxDriver>> none;
  const std::vector<std::shared_ptr<engineio::CtxDriver>> two{f.sender, f.sender};
  struct Case {
    std::string name;
    TestInteraction ixn;
    std::span<const std::shared_ptr<engineio::CtxDriver>> drivers;
    std::string error;
  };
  // Each case has exactly one thing wrong with it. The last one sends the encoded integer 1 where
  // a document is expected.
  const Case cases[] = {
      {"unknown callsite", TestInteraction("Missing"), sender, "callsite 'Missing' does not exist"},
      {"invokable as deploy", TestInteraction("Nothing", {}, common::IxLogicDeploy), sender,
       "callsite kind 'invokable' is not appropriate for IxLogicInvoke"},
      {"deployer as invoke", TestInteraction("Init!"), sender,
       "callsite kind 'deployer' is not appropriate for IxLogicDeploy"},
      {"no context driver", TestInteraction("Nothing"), none,
       "insufficient context drivers for invokable call (needs 1)"},
      {"two context drivers", TestInteraction("Nothing"), two,
       "insufficient context drivers for invokable call (needs 1)"},
      {"call data that is no document", TestInteraction("Echo", {0x03, 0x01}), sender,
       "could not decode calldata into zuna document: "},
  };
  for (const Case& c : cases) {
    auto engine = f.Spawn();
    auto r = engine->Call(c.ixn, c.drivers);
    ASSERT_FALSE(r) << c.name;
    EXPECT_TRUE(r.error().Message().starts_with(c.error)) << c.name << ": " << r.error().Message();
    // 100000 is the amount Spawn gives by default, so the refused request has cost nothing.
    EXPECT_EQ(engine->FuelLevel(), 100000u) << c.name;
    // The call left nothing behind: the next one runs normally.
    auto ok = engine->Call(TestInteraction("Nothing"), sender);
    ASSERT_TRUE(ok) << c.name << ": " << ok.error().Message();
    EXPECT_TRUE((*ok)->Ok()) << c.name;
  }
  // The deployer does run when the interaction is a deploy, so its refusal in the table comes from
  // the interaction kind and not from the routine.
  auto deploy = f.Call(TestInteraction("Init!", {}, common::IxLogicDeploy));
  ASSERT_TRUE(deploy) << deploy.error().Message();
  EXPECT_TRUE((*deploy)->Ok());
}

TEST(EngineCall, UnsupportedCallsiteKind) {
  LogicFixture f(echoManifest().Get());
  // The callsite points at Nothing, a routine that runs well, so only its kind can cause the
  // refusal. This is a host error and not an exception result.
  f.logic->Descriptor().callsites["Local"] = engineio::Callsite{2, engineio::LocalCallsite};
  auto r = f.Call(TestInteraction("Local"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "unsupported callsite kind 'local'");
}

TEST(EngineCall, InputsThatDoNotBuildAreAnInitErrorResult) {
  LogicFixture f(echoManifest().Get());
  struct Case {
    std::string name;
    support::Bytes data;
    std::string message;
  };
  // These call data decode as a document, or are absent, but do not fit Echo's input x. That is
  // the line between the two kinds of failure: bytes that are no document are a host error, while
  // a document that does not match the inputs gives a result with an exception. Absent call data
  // is treated like the empty document.
  const Case cases[] = {
      {"empty document", kEmptyDocument, "invalid inputs: missing data for 'x'"},
      {"no call data", {}, "invalid inputs: missing data for 'x'"},
      {"wrong type", calldata({{"x", {0x06, 'h', 'i'}}}), "invalid inputs: malformed data for 'x': "},
  };
  for (const Case& c : cases) {
    auto r = f.Call(TestInteraction("Echo", c.data));
    ASSERT_TRUE(r) << c.name << ": " << r.error().Message();
    EXPECT_FALSE((*r)->Ok()) << c.name;
    // No instruction has run, so no fuel is used, and the trace below holds the root entry alone
    // because the routine was never entered.
    EXPECT_EQ((*r)->Fuel(), 0u) << c.name;
    EXPECT_TRUE((*r)->Outputs().empty()) << c.name;
    const exception::Exception e = decodeError(**r);
    EXPECT_EQ(e.Class(), "builtin.InitError") << c.name;
    EXPECT_TRUE(e.Error().starts_with(c.message)) << c.name << ": " << e.Error();
    EXPECT_EQ(e.Trace(), std::vector<std::string>{"runtime.root()"}) << c.name;
    EXPECT_FALSE(e.Revert()) << c.name;
  }
}

TEST(EngineCall, OutputsAreADocumentByName) {
  LogicFixture f(echoManifest().Get());
  auto echo = f.Call(TestInteraction("Echo", calldata({{"x", {0x03, 0x2a}}})));
  ASSERT_TRUE(echo) << echo.error().Message();
  ASSERT_TRUE((*echo)->Ok());
  EXPECT_TRUE((*echo)->Error().empty());
  // The result is compared byte for byte: the value 42 that went in under x comes out under the
  // output's name, y.
  EXPECT_EQ((*echo)->Outputs(), calldata({{"y", {0x03, 0x2a}}}));
  EXPECT_EQ((*echo)->Fuel(), 10u);  // OBTAIN and YIELD

  // An output never written is its type's zero value; no outputs at all is
  // the empty document.
  auto zero = f.Call(TestInteraction("Zero"));
  ASSERT_TRUE(zero) << zero.error().Message();
  ASSERT_TRUE((*zero)->Ok());
  auto doc = zuna::Document();
  ASSERT_TRUE(zuna::Dezunarize(doc, (*zero)->Outputs()));
  // The entry has to be present in the document, not left out because its value is empty.
  ASSERT_FALSE(doc.GetRaw("z").IsAbsent());
  // The variable starts with another text, so finding it empty shows that Get really wrote to it.
  std::string z = "unset";
  ASSERT_TRUE(doc.Get("z", z));
  EXPECT_EQ(z, "");

  auto nothing = f.Call(TestInteraction("Nothing"));
  ASSERT_TRUE(nothing) << nothing.error().Message();
  EXPECT_EQ((*nothing)->Outputs(), kEmptyDocument);
}

TEST(EngineCall, FuelAccumulatesOverCallsOnOneEngine) {
  LogicFixture f(echoManifest().Get());
  auto engine = f.Spawn();
  const TestInteraction ixn("Echo", calldata({{"x", {0x03, 0x07}}}));
  auto first = engine->Call(ixn, f.Senders());
  auto second = engine->Call(ixn, f.Senders());
  ASSERT_TRUE(first && second);
  // Fuel() on a result is the total the engine has used so far, not the cost of that one call.
  // Echo costs 10, so the second result reports 10 + 10 = 20, and the cost of a single call is the
  // difference between two results.
  EXPECT_EQ((*first)->Fuel(), 10u);
  EXPECT_EQ((*second)->Fuel(), 20u);
}

TEST(EngineCall, ExceptionsAndFuelShortageAreResults) {
  ManifestBuilder b;
  b.Routine(0, {}, "Add", InvokableCallsite, Asm({"OBTAIN $0 &0", "OBTAIN $1 &1", "ADD $2 $0 $1", "YIELD $2 &0"}),
            Fields{Field(0, "a", "u64"), Field(1, "b", "u64")}, Fields{Field(0, "sum", "u64")});
  LogicFixture f(b.Get());
  // The marker 0x03 followed by eight 0xff bytes is 2^64 - 1, the largest u64, so adding 1 must
  // overflow.
  const support::Bytes max{0x03, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};

  auto overflow = f.Call(TestInteraction("Add", calldata({{"a", max}, {"b", {0x03, 0x01}}})));
  ASSERT_TRUE(overflow) << overflow.error().Message();
  EXPECT_FALSE((*overflow)->Ok());
  EXPECT_TRUE((*overflow)->Outputs().empty());
  // Unlike inputs that do not build, this failure happens while the routine runs, so the fuel used
  // before it is reported.
  EXPECT_GT((*overflow)->Fuel(), 0u);
  const exception::Exception e = decodeError(**overflow);
  EXPECT_EQ(e.Class(), "builtin.OverflowError");
  EXPECT_EQ(e.Error(), "addition overflow");
  // The trace runs from the root inwards. Instructions are counted from 0, so the third one, ADD,
  // stands at 0x2, the place where the routine stopped.
  ASSERT_EQ(e.Trace().size(), 2u);
  EXPECT_EQ(e.Trace()[0], "runtime.root()");
  EXPECT_TRUE(e.Trace()[1].starts_with("routine.Add() [0x0] ... [0x2: ADD")) << e.Trace()[1];

  // 10 fuel pays the two OBTAINs but not the ADD.
  auto starved = f.Call(TestInteraction("Add", calldata({{"a", {0x03, 0x01}}, {"b", {0x03, 0x01}}})), 10);
  ASSERT_TRUE(starved) << starved.error().Message();
  EXPECT_FALSE((*starved)->Ok());
  EXPECT_EQ(decodeError(**starved).Class(), "builtin.FuelError");
  // The fuel reported on a shortage is the whole limit and never goes beyond it.
  EXPECT_EQ((*starved)->Fuel(), 10u);
}

// Memory is bounded apart from fuel: a text doubled by JOIN for a few
// thousand fuel, texts kept round after round, and an output whose encoding
// writes one zero array a thousand times end the call with the memory
// exception; the engine's next call runs as usual.
TEST(EngineCall, MemoryLimitIsAnException) {
  // The constant is the text "ab": 06 marks a text and 61 62 are its letters.
  ManifestBuilder b;
  b.Constant(0, {}, "string", "066162");
  b.Typedef(1, {}, "[1048576]u64");
  b.Typedef(2, {}, "[][1048576]u64");
  // An endless loop. Jump targets count instructions from 0, so 0x03 is the DEST. JOIN appends the
  // text to itself, which makes 2 bytes grow to 2^(n+1) after n rounds, or 2 MiB after 20, so
  // memory runs out long before the fuel does.
  b.Routine(3, {0}, "Double", InvokableCallsite,
            Asm({"LDPTR1 $1 0x00", "CONST $0 $1", "LDPTR1 $9 0x03", "DEST", "JOIN $0 $0 $0", "JUMP $9"}));
  // Each round decodes the 1 MiB constant into a new text and keeps it:
  // no single instruction is large, the values made add up.
  b.Constant(5, {}, "string", "06" + std::string(2 << 20, '6'));
  b.Typedef(6, {}, "[]string");
  // The constant above has 2 << 20 hex digits after its marker, which make 1,048,576 bytes. DEST
  // is instruction 4, and each round reads the constant again and appends it to the list in $3, so
  // the list grows by 1 MiB a round until the limit ends the loop.
  b.Routine(7, {5, 6}, "Keep", InvokableCallsite,
            Asm({"LDPTR1 $1 0x05", "LDPTR1 $2 0x06", "MAKE $3 $2", "LDPTR1 $9 0x04", "DEST", "CONST $0 $1",
                 "APPEND $3 $0", "JUMP $9"}));
  // Appends the same array of 1,048,576 zeros to the list $3 until the counter $5 reaches n, then
  // yields the list. The test stands at the end of the loop, so the body runs at least once. The
  // output's encoding writes every row in full: n = 1000 means about a thousand million numbers, n
  // = 10 about ten million.
  b.Routine(4, {1, 2}, "Rows", InvokableCallsite,
            Asm({"OBTAIN $7 &0", "LDPTR1 $1 0x01", "MAKE $0 $1", "LDPTR1 $2 0x02", "MAKE $3 $2", "PMAKE $5 &5",
                 "LDPTR1 $9 0x07", "DEST", "APPEND $3 $0", "INCR $5", "LT $6 $5 $7", "JUMPI $9 $6", "YIELD $3 &0"}),
            Fields{Field(0, "n", "u64")}, Fields{Field(0, "rows", "[][1048576]u64")});
  LogicFixture f(b.Get());
  // All the cases share this engine and its fuel, so the amount has to cover four calls. A
  // shortage would show up as a FuelError instead of the memory exception.
  auto engine = f.Spawn(1'000'000);
  struct Case {
    std::string name;
    TestInteraction ixn;
    bool ok;
  };
  // The case that succeeds stands last on purpose: it runs on an engine that has just hit the
  // memory limit three times. The bytes 0x03 0xe8 after the marker are 1000, and 0x0a is 10.
  const Case cases[] = {
      {"doubling", TestInteraction("Double"), false},
      {"keeping texts", TestInteraction("Keep"), false},
      {"a thousand rows", TestInteraction("Rows", calldata({{"n", {0x03, 0x03, 0xe8}}})), false},
      {"ten rows", TestInteraction("Rows", calldata({{"n", {0x03, 0x0a}}})), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = engine->Call(c.ixn, f.Senders());
    ASSERT_TRUE(r) << r.error().Message();
    ASSERT_EQ((*r)->Ok(), c.ok);
    if (!c.ok) {
      const exception::Exception e = decodeError(**r);
      EXPECT_EQ(e.Class(), "builtin.RuntimeError");
      EXPECT_EQ(e.Error(), "memory limit exceeded");
    }
    // MemoryOver takes no engine, so what it reads is kept outside of it. Each call has to leave
    // that state cleared, whether it failed or not, or the next call would start over the limit.
    EXPECT_FALSE(values::MemoryOver());
  }
}

TEST(EngineCall, CodeReachesElementsAndBuiltins) {
  // Hash(data bytes) -> (hash u256) calls Keccak256 with CALLB; Answer() ->
  // (n u64) reads constant 0 with CONST; Call() -> (n u64) calls Answer's
  // local twin with CALLR; Wrong() asks CONST for the routine at 1.
  ManifestBuilder b;
  b.Constant(0, {}, "u64", "032a");
  b.Routine(1, {0}, "answer", engineio::LocalCallsite, Asm({"LDPTR1 $1 0x00", "CONST $0 $1", "YIELD $0 &0"}),
            std::nullopt, Fields{Field(0, "n", "u64")});
  // The pointer 0x01 here selects a builtin, not an element. In the routine Call below, the same
  // number given to CALLR selects the routine at element 1. The instruction decides which table a
  // pointer refers to.
  b.Routine(2, {}, "Hash", InvokableCallsite,
            Asm({"LDPTR1 $1 0x01", "CARGS $2", "OBTAIN $0 &0", "SETFLD $2 &0 $0", "CALLB $3 $1 $2",
                 "GETFLD $4 $3 &0", "YIELD $4 &0"}),
            Fields{Field(0, "data", "bytes")}, Fields{Field(0, "hash", "u256")});
  b.Routine(3, {1}, "Call", InvokableCallsite,
            Asm({"LDPTR1 $1 0x01", "CARGS $2", "CALLR $3 $1 $2", "GETFLD $4 $3 &0", "YIELD $4 &0"}), std::nullopt,
            Fields{Field(0, "n", "u64")});
  // This compiles although element 1 is a routine: what kind of element CONST gets is checked only
  // when the instruction runs.
  b.Routine(4, {1}, "Wrong", InvokableCallsite, Asm({"LDPTR1 $1 0x01", "CONST $0 $1"}));
  LogicFixture f(b.Get());

  auto hash = f.Call(TestInteraction("Hash", calldata({{"data", {0x06, 'a', 'b', 'c'}}})));
  ASSERT_TRUE(hash) << hash.error().Message();
  ASSERT_TRUE((*hash)->Ok()) << decodeError(**hash).String();
  // A u256 output is decoded through the call encoder, so the digest can be compared as a big
  // integer instead of as raw bytes.
  auto enc = f.runtime.GetCallEncoder(*f.logic->GetCallsite("Hash"), *f.logic);
  ASSERT_TRUE(enc);
  auto out = (*enc)->DecodeOutputs((*hash)->Outputs());
  ASSERT_TRUE(out) << out.error().Message();
  EXPECT_EQ(out->at("hash"), support::HostValue(support::BigInt(
                                 "0x3a985da74fe225b2045c172d6bd390bd855f086e3e9d525b46bfe24511431532")));

  auto call = f.Call(TestInteraction("Call"));
  ASSERT_TRUE(call) << call.error().Message();
  ASSERT_TRUE((*call)->Ok()) << decodeError(**call).String();
  // The constant's 42 passes through two routines: answer yields it, and Call reads it from the
  // returned values with GETFLD and yields it again.
  EXPECT_EQ((*call)->Outputs(), calldata({{"n", {0x03, 0x2a}}}));

  // The routine at 1 is not read as a constant.
  auto wrong = f.Call(TestInteraction("Wrong"));
  ASSERT_TRUE(wrong) << wrong.error().Message();
  // The mismatch is raised while the routine runs, so it comes back as an exception in the result
  // and not as a host error.
  ASSERT_FALSE((*wrong)->Ok());
  const exception::Exception e = decodeError(**wrong);
  EXPECT_EQ(e.Class(), "builtin.ReferenceError");
  EXPECT_EQ(e.Error(), "constant 0x1 not found: element at 0x1 is a 'routine' element, not 'constant'");
}

TEST(EngineCall, ContextDriversReachTheRoutine) {
  // Save(v u64) stores v in persistent slot 0 of the logic's own account.
  ManifestBuilder b;
  b.State(0, {}, Fields{Field(0, "v", "u64")});
  b.Routine(1, {0}, "Save", InvokableCallsite, Asm({"OBTAIN $0 &0", "PSAVE $0 &0", "TERM"}),
            Fields{Field(0, "v", "u64")});
  LogicFixture f(b.Get());
  auto r = f.Call(TestInteraction("Save", calldata({{"v", {0x03, 0x05}}})));
  ASSERT_TRUE(r) << r.error().Message();
  ASSERT_TRUE((*r)->Ok()) << decodeError(**r).String();
  // The storage key of a slot is the Blake2b-256 hash of the slot number as a single byte, and the
  // stored value is the plain encoding of the u64. Changing either one would make data that is
  // already stored unreadable.
  const std::uint8_t slot = 0;
  const support::Bytes32 key = common::crypto::Blake2b256(std::span(&slot, 1));
  ASSERT_EQ(f.state->entries.size(), 1u);
  EXPECT_EQ(f.state->entries.begin()->first, support::Bytes(key.begin(), key.end()));
  EXPECT_EQ(f.state->entries.begin()->second, (support::Bytes{0x03, 0x05}));
  // A persistent write goes to the logic's account only; the sender's storage stays untouched.
  EXPECT_TRUE(f.sender->entries.empty());
}

TEST(EngineCall, DriverViews) {
  LogicFixture f(echoManifest().Get());
  TestInteraction ixn("Echo", {0x0d, 0x0f}, common::IxLogicDeploy);
  IxnView view(&ixn);
  EXPECT_EQ(view.Kind(), "IxLogicDeploy");
  EXPECT_EQ(view.Callsite(), "Echo");
  EXPECT_EQ(view.Calldata(), kEmptyDocument);
  EXPECT_EQ(view.FuelLimit(), 100000u);
  EXPECT_EQ(view.FuelPrice(), 1);
  // The view only points at the interaction. After Detach it answers with empty values instead of
  // reading through that pointer, so a view that is still held somewhere does not reach an
  // interaction that is gone.
  view.Detach();
  EXPECT_EQ(view.Kind(), "");
  EXPECT_TRUE(view.Calldata().empty());

  CtxView ctx(f.state);
  EXPECT_EQ(ctx.LogicID(), f.logic->LogicID().String());
  EXPECT_EQ(ctx.Address(), testing::TestAddress(0xAA).Array());

  auto engine = f.Spawn();
  EXPECT_EQ(engine->GetEnvDriver()->ClusterID(), "Vornel");
  EXPECT_EQ(engine->GetPersistentDriver()->LogicID(), f.logic->LogicID().String());
  // Outside a call there is no sender.
  EXPECT_EQ(engine->GetSenderEphemeralDriver(), nullptr);
  EXPECT_EQ(engine->Kind(), "VOLM");
}

TEST(EngineCall, MalformedElementsAreHostErrors) {
  {
    // Each block compiles its own logic, because damage to a descriptor would carry over into the
    // next check. In all of them the routine named by the callsite cannot be loaded, so there is
    // no result at all.
    LogicFixture f(echoManifest().Get());
    f.logic->Descriptor().elements.at(1).data = support::Bytes{0x0e, 0x33};
    auto r = f.Call(TestInteraction("Echo"));
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().Message().starts_with("malformed element 0x1: ")) << r.error().Message();
  }
  {
    LogicFixture f(echoManifest().Get());
    f.logic->Descriptor().elements.at(2).kind = "gadget";
    auto r = f.Call(TestInteraction("Nothing"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Message(),
              "malformed element 0x2: cannot load element [0x2] into engine: invalid element kind: gadget");
  }
  {
    LogicFixture f(echoManifest().Get());
    f.logic->Descriptor().elements.erase(4);
    auto r = f.Call(TestInteraction("Init!", {}, common::IxLogicDeploy));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Message(), "missing element 0x4");
  }
  {
    // A callsite that names a state element: the state loads, but is no
    // routine.
    LogicFixture f(echoManifest().Get());
    f.logic->Descriptor().callsites["Echo"].ptr = 0;
    auto r = f.Call(TestInteraction("Echo"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Message(), "routine not found for callsite: element at 0x0 is a 'state' element, not 'routine'");
  }
}

// Elements of every kind: a typedef, a class with a method, a constant.
ManifestBuilder elementsManifest() {
  // The class and its method refer to each other: the class's method table pairs element 3 with
  // code 8, the one looked up as Str, and the method at 3 depends on the class at 2. Element 5 is
  // a plain invokable routine, which the tests also use as an element of the wrong kind. Element 9
  // has to stay free.
  ManifestBuilder b;
  b.State(0, {}, Fields{Field(0, "n", "u64")});
  b.Typedef(1, {}, "[]u64");
  b.Class(2, {}, "P", Fields{Field(0, "x", "u64")}, std::vector<MethodFieldSchema>{{3, 8}});
  b.Method(3, {2}, "__str__", "P", Fields{Field(0, "self", "P")}, Fields{Field(0, "s", "string")});
  b.Constant(4, {}, "u64", "032a");
  b.Invokable(5);
  return b;
}

TEST(EngineElements, LookupsByKind) {
  LogicFixture f(elementsManifest().Get());
  auto engine = f.Spawn();

  auto constant = engine->GetConstant(4);
  ASSERT_TRUE(constant) << constant.error().Message();
  EXPECT_EQ((*constant)->Data, (support::Bytes{0x03, 0x2a}));
  auto again = engine->GetConstant(4);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *constant);  // cached: the same object

  auto typedef_ = engine->GetTypedef(1);
  ASSERT_TRUE(typedef_) << typedef_.error().Message();
  EXPECT_EQ((*typedef_)->String(), "[]u64");
  // Class elements are found through GetTypedef as well, since a class is also a type.
  auto cls = engine->GetTypedef(2);
  ASSERT_TRUE(cls) << cls.error().Message();
  EXPECT_EQ((*cls)->String(), "P");

  auto fields = engine->GetPersistentStateFields();
  ASSERT_NE(fields, nullptr);
  EXPECT_EQ(fields->String(), "(u64)");

  auto routine = engine->GetRoutine(5);
  ASSERT_TRUE(routine) << routine.error().Message();
  EXPECT_EQ((*routine)->name, "Run");

  // Wrong kinds are errors both before and after the element is cached.
  struct Case {
    std::string name;
    std::function<support::Status()> lookup;
    std::string error;
  };
  // Drops the value and keeps only the error, so lookups with different return types fit into one
  // table.
  auto status = [](auto r) -> support::Status {
    if (!r) return std::unexpected(r.error());
    return {};
  };
  const Case cases[] = {
      {"routine at a constant", [&] { return status(engine->GetRoutine(4)); },
       "element at 0x4 is a 'constant' element, not 'routine'"},
      {"constant at a routine", [&] { return status(engine->GetConstant(5)); },
       "element at 0x5 is a 'routine' element, not 'constant'"},
      {"typedef at a method", [&] { return status(engine->GetTypedef(3)); },
       "element at 0x3 is a 'method' element, not 'typedef'"},
      {"typedef at a state", [&] { return status(engine->GetTypedef(0)); },
       "element at 0x0 is a 'state' element, not 'typedef'"},
      {"nothing there", [&] { return status(engine->GetRoutine(9)); }, "could not find element at 0x9"},
  };
  for (const Case& c : cases) {
    // On the second pass the element has already been looked up once on this engine, so an answer
    // from the cache must give the same error as the first load.
    for (int pass = 0; pass < 2; ++pass) {
      auto st = c.lookup();
      ASSERT_FALSE(st) << c.name;
      EXPECT_EQ(st.error().Message(), c.error) << c.name << " pass " << pass;
    }
  }
  // A bad element is not cached: it fails the same way every time.
  f.logic->Descriptor().elements.at(1).data = support::Bytes{0xff};
  // The first engine already holds the good typedef in its cache, so a new one is needed to read
  // the damaged data.
  auto fresh = f.Spawn();
  EXPECT_FALSE(fresh->GetTypedef(1));
  EXPECT_FALSE(fresh->GetTypedef(1));
}

// Stored data that is not a pack (here "AAAA" from a damaged logic file,
// three zero bytes: a null) is refused, never read as an empty record.
TEST(EngineElements, DataThatIsNoPackIsRefused) {
  // Three zero bytes begin with the marker for null, hence the "null" at the end of the expected
  // errors. Data that is not set at all is reported as "empty" instead.
  const support::Bytes aaaa{0x00, 0x00, 0x00};
  {
    LogicFixture f(echoManifest().Get());
    f.logic->Descriptor().elements.at(2).data = aaaa;
    auto r = f.Call(TestInteraction("Nothing"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Message(),
              "malformed element 0x2: cannot load element [0x2] into engine: routine data is not a pack: null");
  }
  struct Case {
    std::uint64_t ptr;
    std::optional<support::Bytes> data;
    std::string error;
  };
  const Case cases[] = {
      {1, aaaa, "cannot load element [0x1] into engine: typedef data is not a pack: null"},
      {2, support::Bytes{0x03, 0x05}, "cannot load element [0x2] into engine: class data is not a pack: posint"},
      {5, std::nullopt, "cannot load element [0x5] into engine: routine data is not a pack: empty"},
      {4, aaaa, "cannot load element [0x4] into engine: constant data is not a pack: null"},
      {5, aaaa, "cannot load element [0x5] into engine: routine data is not a pack: null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ptr);
    LogicFixture f(elementsManifest().Get());
    f.logic->Descriptor().elements.at(c.ptr).data = c.data;
    auto engine = f.Spawn();
    auto status = [](auto r) -> support::Status {
      if (!r) return std::unexpected(r.error());
      return {};
    };
    support::Status st;
    // Each element is asked for through the lookup that fits its kind, so the error can come only
    // from its data and not from a mismatch of kinds.
    switch (c.ptr) {
      case 1:
      case 2: st = status(engine->GetTypedef(c.ptr)); break;
      case 4: st = status(engine->GetConstant(c.ptr)); break;
      default: st = status(engine->GetRoutine(c.ptr)); break;
    }
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().Message(), c.error);
  }
  {
    // A method that does not load is no method of its class.
    LogicFixture f(elementsManifest().Get());
    f.logic->Descriptor().elements.at(3).data = aaaa;
    auto engine = f.Spawn();
    // The class itself still loads. Only looking up the method finds nothing, so one bad method
    // does not make its type unusable.
    auto cls = engine->GetTypedef(2);
    ASSERT_TRUE(cls);
    EXPECT_EQ(engine->LookupMethod(*cls, opcode::MethodCode::Str), nullptr);
  }
  // A state without fields is written as null, and stays readable.
  LogicFixture f(elementsManifest().Get());
  // For a state, null is a valid form that means no fields, while the same marker is refused for
  // the other kinds of element above.
  f.logic->Descriptor().elements.at(0).data = support::Bytes{0x00};
  auto fields = f.Spawn()->GetPersistentStateFields();
  ASSERT_NE(fields, nullptr);
  EXPECT_EQ(fields->String(), "()");
}

TEST(EngineElements, MethodsByTypeKind) {
  LogicFixture f(elementsManifest().Get());
  auto engine = f.Spawn();
  auto cls = engine->GetTypedef(2);
  ASSERT_TRUE(cls);

  const runtime::Method* str = engine->LookupMethod(*cls, opcode::MethodCode::Str);
  ASSERT_NE(str, nullptr);
  EXPECT_EQ(str->Name(), "__str__");
  // A null pointer is the ordinary answer when a type has no such method, and callers have to
  // check for it. The same holds below for a primitive without Lt and for an array without Len.
  EXPECT_EQ(engine->LookupMethod(*cls, opcode::MethodCode::Len), nullptr);

  const auto boolType = datatypes::PrimitiveType(datatypes::PrimitiveCode::Bool);
  ASSERT_NE(engine->LookupMethod(boolType, opcode::MethodCode::Bool), nullptr);
  EXPECT_EQ(engine->LookupMethod(boolType, opcode::MethodCode::Lt), nullptr);
  auto varray = engine->GetTypedef(1);
  ASSERT_TRUE(varray);
  EXPECT_EQ(engine->LookupMethod(*varray, opcode::MethodCode::Len), nullptr);

  // A class whose method table names an element that is no method finds
  // nothing rather than running the other element.
  auto odd = datatypes::NewClass("Q", nullptr, datatypes::MethodMap{{opcode::MethodCode::Str, 5}});
  EXPECT_EQ(engine->LookupMethod(odd, opcode::MethodCode::Str), nullptr);
}

TEST(EngineCall, SpecialMethodOutputOfTheWrongTypeRaises) {
  // Show() makes a P and asks for its text. The compiler refuses a __str__
  // that returns a u64, so the stored method is replaced by one.
  ManifestBuilder b = elementsManifest();
  b.Routine(6, {2, 3}, "Show", InvokableCallsite, Asm({"LDPTR1 $1 0x02", "MAKE $0 $1", "STR $2 $0", "YIELD $2 &0"}),
            std::nullopt, Fields{Field(0, "s", "string")});
  LogicFixture f(b.Get());
  // The call first succeeds with the method as compiled, so the failure further down can come only
  // from the replaced output type.
  auto ok = f.Call(TestInteraction("Show"));
  ASSERT_TRUE(ok) << ok.error().Message();
  EXPECT_TRUE((*ok)->Ok()) << decodeError(**ok).String();

  // This is a reference into the logic's descriptor, so writing to it changes the stored element.
  // The next Call spawns a new engine, which decodes the changed bytes instead of using a cached
  // method.
  auto& methodElement = f.logic->Descriptor().elements.at(3);
  auto method = runtime::DecodeRoutineMethod(*methodElement.data);
  ASSERT_TRUE(method) << method.error().Message();
  // The outputs are replaced as a whole, because slot 0 already holds the string field.
  method->fields.Outputs = datatypes::TypeFields();
  method->fields.Outputs.Insert(0, {"s", datatypes::PrimitiveType(datatypes::PrimitiveCode::U64)});
  methodElement.data = *runtime::EncodeRoutineMethod(*method);
  auto bad = f.Call(TestInteraction("Show"));
  ASSERT_TRUE(bad) << bad.error().Message();
  ASSERT_FALSE((*bad)->Ok());
  const exception::Exception e = decodeError(**bad);
  EXPECT_EQ(e.Class(), "builtin.TypeError");
  EXPECT_EQ(e.Error(), "invalid output of __str__: not a string");
}

TEST(EngineRun, ValidatesInputsAndFillsOutputs) {
  LogicFixture f(elementsManifest().Get());
  auto engine = f.Spawn();
  // Run is called directly here, without an interaction or call data, so the registers are passed
  // by hand and a failure comes back as the exception itself, not as encoded bytes in a result.
  const runtime::Builtin* sha = engine->LookupBuiltin(0);
  ASSERT_NE(sha, nullptr);

  runtime::RegisterSet wrong;
  wrong.Set(0, values::U64(1));
  auto refused = engine->Run(*sha, wrong);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Class(), "builtin.CallError");
  EXPECT_TRUE(refused.error().Error().starts_with("invalid inputs: type mismatch for field &0 'data'"))
      << refused.error().Error();
  // The inputs are checked before anything is charged, so the refused builtin costs nothing.
  EXPECT_EQ(engine->FuelLevel(), 100000u);

  // A routine that yields nothing gets its outputs' zero values; one that
  // yields a value of another type fails.
  runtime::Routine quiet;
  // This routine has no instructions at all, so its output n can only come from the step that
  // fills in zero values.
  quiet.name = "Quiet";
  quiet.fields.Outputs.Insert(0, {"n", datatypes::PrimitiveType(datatypes::PrimitiveCode::U64)});
  auto filled = engine->Run(quiet, {});
  ASSERT_TRUE(filled) << filled.error().Error();
  EXPECT_EQ(filled->Get(0).AsU64().Value(), 0u);

  // The copy keeps the u64 output n but takes a Bool and yields it unchanged. Its input is valid,
  // so only the check of the outputs can fail.
  runtime::Routine liar = quiet;
  liar.instructs = runtime::Instructions(
      {*runtime::Instruction::New(opcode::OpCode::OBTAIN, std::vector<std::uint8_t>{0, 0}),
       *runtime::Instruction::New(opcode::OpCode::YIELD, std::vector<std::uint8_t>{0, 0})});
  liar.fields.Inputs.Insert(0, {"b", datatypes::PrimitiveType(datatypes::PrimitiveCode::Bool)});
  runtime::RegisterSet in;
  in.Set(0, values::Bool(true));
  auto lied = engine->Run(liar, in);
  ASSERT_FALSE(lied);
  // Bad inputs and bad outputs raise the same class; only the start of the message tells them
  // apart.
  EXPECT_EQ(lied.error().Class(), "builtin.CallError");
  EXPECT_TRUE(lied.error().Error().starts_with("invalid outputs: type mismatch for field &0 'n'"))
      << lied.error().Error();
}

}  // namespace
}  // namespace volm
