/*
 * Checks that routines, class methods and constants survive their zuna form, and that executing a
 * routine handles the call stack properly. The encoding tests build a value, encode it, decode it
 * and compare the parts, then try null, damaged or incomplete input. The execution tests run
 * Execute on a StubEngine, whose stack starts with a root frame, and read the error trace to see
 * which frames were present when a run failed. Stack depth and consumed fuel are checked
 * afterwards to show that frames are popped and that refused calls cost nothing.
 */
#include "volm/runtime/routine.h"

#include <gtest/gtest.h>

#include "volm/datatypes/named.h"
#include "volm/runtime/constant.h"
#include "volm/runtime/testing/scope_fixture.h"
#include "zuna/encoder.h"

namespace volm::runtime {
namespace {

using datatypes::PrimitiveCode;
using datatypes::PrimitiveType;
using opcode::OpCode;
using testing::Code;
using testing::StubEngine;

Routine sampleRoutine() {
  Routine r;
  r.fields.Inputs =
      testing::Fields({{"amount", PrimitiveType(PrimitiveCode::U64)}, {"to", PrimitiveType(PrimitiveCode::Address)}});
  r.fields.Outputs = testing::Fields({{"ok", PrimitiveType(PrimitiveCode::Bool)}});
  r.name = "Transfer";
  r.point = 0x1f;
  r.endpoint = true;
  r.instructs = Code({{OpCode::OBTAIN, {1, 0}}, {OpCode::LDPTR2, {2, 1, 0}}, {OpCode::YIELD, {1, 0}},
                      {OpCode::TERM, {}}});
  return r;
}

// Fields are compared with Equals, by content, because decoding builds new type objects.
void expectSameRoutine(const Routine& a, const Routine& b) {
  EXPECT_TRUE(a.fields.Inputs.Equals(b.fields.Inputs));
  EXPECT_TRUE(a.fields.Outputs.Equals(b.fields.Outputs));
  EXPECT_EQ(a.name, b.name);
  EXPECT_EQ(a.point, b.point);
  EXPECT_EQ(a.endpoint, b.endpoint);
  EXPECT_EQ(a.instructs, b.instructs);
}

TEST(RoutineTest, ZunaRoundTrip) {
  const Routine r = sampleRoutine();
  auto bytes = EncodeRoutine(r);
  ASSERT_TRUE(bytes.has_value()) << bytes.error().Message();
  auto back = DecodeRoutine(*bytes);
  ASSERT_TRUE(back.has_value()) << back.error().Message();
  expectSameRoutine(*back, r);

  // Default members must survive as well, so that empty and absent parts decode to the same
  // routine.
  Routine bare;  // no fields, no code, not an endpoint
  auto bareBack = DecodeRoutine(EncodeRoutine(bare).value());
  ASSERT_TRUE(bareBack.has_value());
  expectSameRoutine(*bareBack, bare);
}

TEST(RoutineTest, NullPackDecodesAsEmpty) {
  // The single byte 0x00 is a null pack. It gives default members and not an error, so a decoded
  // method may have no datatype, though encoding refuses such a method.
  auto r = DecodeRoutine(support::Bytes{0x00});
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->name, "");
  EXPECT_EQ(r->instructs.Len(), 0u);
  auto m = DecodeRoutineMethod(support::Bytes{0x00});
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->datatype, nullptr);
}

TEST(RoutineTest, MalformedCodeIsRefusedWhenDecoded) {
  Routine r = sampleRoutine();
  support::Bytes bytes = EncodeRoutine(r).value();
  // Rewrite the encoded LDPTR2 record (opcode 0x12) as LDPTR3, which wants
  // one operand byte more than the record carries.
  bool patched = false;
  // The opcode is matched together with its first operand, register 2, to avoid patching some
  // other 0x12 byte. The bound i + 1 keeps the second read inside the buffer.
  for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
    if (bytes[i] == 0x12 && bytes[i + 1] == 0x02) {
      bytes[i] = 0x13;
      patched = true;
      break;
    }
  }
  // If the encoding changes and the pattern is not found, the test stops here instead of decoding
  // an unchanged routine.
  ASSERT_TRUE(patched);
  auto back = DecodeRoutine(bytes);
  ASSERT_FALSE(back.has_value());
  EXPECT_EQ(back.error().Message(), "insufficient operands for '0x13' [line 1]");
}

TEST(RoutineMethodTest, ZunaRoundTripKeepsTheClass) {
  RoutineMethod m;
  // The class has a field and a method entry of its own, so the round trip has to carry its
  // content and not just its name.
  const auto cls = datatypes::NewClass("Ledger", std::make_shared<const datatypes::TypeFields>(
                                                     testing::Fields({{"total", PrimitiveType(PrimitiveCode::U64)}})),
                                       {{opcode::MethodCode::Bool, 9}});
  m.fields.Inputs = testing::Fields({{"self", cls}});
  m.fields.Outputs = testing::Fields({{"result", PrimitiveType(PrimitiveCode::Bool)}});
  m.name = "__bool__";
  m.point = 9;
  m.code = opcode::MethodCode::Bool;
  m.datatype = cls;
  m.instructs = Code({{OpCode::OBTAIN, {1, 0}}, {OpCode::TERM, {}}});

  auto bytes = EncodeRoutineMethod(m);
  ASSERT_TRUE(bytes.has_value()) << bytes.error().Message();
  auto back = DecodeRoutineMethod(*bytes);
  ASSERT_TRUE(back.has_value()) << back.error().Message();
  EXPECT_TRUE(back->fields.Inputs.Equals(m.fields.Inputs));
  EXPECT_TRUE(back->fields.Outputs.Equals(m.fields.Outputs));
  EXPECT_EQ(back->name, m.name);
  EXPECT_EQ(back->point, 9u);
  EXPECT_EQ(back->code, opcode::MethodCode::Bool);
  // Equals is called through this pointer next, so a null one has to end the test.
  ASSERT_NE(back->datatype, nullptr);
  EXPECT_TRUE(back->datatype->Equals(*cls));
  EXPECT_EQ(back->instructs, m.instructs);

  RoutineMethod untyped;  // a datatype is needed for the binary form
  EXPECT_FALSE(EncodeRoutineMethod(untyped).has_value());
}

TEST(RoutineTest, ExecutePushesItsFrameForTheRun) {
  StubEngine engine;
  Routine r;
  r.name = "Get";
  r.point = 3;
  r.instructs = Code({{OpCode::DEST, {}}, {OpCode::DEST, {}}, {OpCode::JUMP, {4}}});
  auto out = r.Execute(engine, {});
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error().Trace(),
            (std::vector<std::string>{"runtime.root()", "routine.Get() [0x3] ... [0x2: JUMP 0x4]"}));
  EXPECT_EQ(engine.stack.Depth(), 1u);  // popped on the way out

  // A method's frame shows the name of its class where a plain routine's shows the word routine.
  RoutineMethod m;
  m.name = "__str__";
  m.point = 0x21;
  m.datatype = datatypes::NewClass("Ledger", nullptr);
  m.instructs = Code({{OpCode::JUMP, {4}}});
  auto mout = m.Execute(engine, {});
  ASSERT_FALSE(mout.has_value());
  EXPECT_EQ(mout.error().Trace().back(), "Ledger.__str__() [0x21] ... [0x0: JUMP 0x4]");
  EXPECT_EQ(engine.stack.Depth(), 1u);
}

TEST(RoutineTest, WithoutInstructionsGivesEmptyOutputs) {
  StubEngine engine;
  Routine r;
  auto out = r.Execute(engine, {});
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(out->Size(), 0u);
  EXPECT_EQ(engine.Consumed(), 0u);
}

TEST(RoutineTest, MaxCallDepth) {
  StubEngine engine;  // holds the root frame
  // The root frame and 1023 pushes fill the stack to its limit of 1024, so the frame that Execute
  // wants to push would be number 1025. The loop counter serves as the point, which makes the last
  // one 1023, or 0x3ff.
  for (int i = 1; i < 1024; ++i) ASSERT_TRUE(engine.stack.Push(Callframe("routine", "f", i)));
  Routine r;
  r.name = "Deep";
  // A DEST would cost 1 if it ran, which gives the zero checked at the end its meaning.
  r.instructs = Code({{OpCode::DEST, {}}});
  auto out = r.Execute(engine, {});
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error().Class(), "builtin.RuntimeError");
  EXPECT_EQ(out.error().Error(), "max call depth reached");
  ASSERT_EQ(out.error().Trace().size(), 1024u);
  // Deep is missing from the trace because its own frame was refused, so the last entry is the
  // caller's.
  EXPECT_EQ(out.error().Trace().back(), "routine.f() [0x3ff]");
  EXPECT_EQ(engine.stack.Depth(), 1024u);
  EXPECT_EQ(engine.Consumed(), 0u);  // nothing ran
}

TEST(ConstantTest, ZunaForm) {
  // The value bytes are carried as they are and compared as raw data.
  const Constant c{PrimitiveCode::U64, {0x03, 0x2a}};
  auto bytes = EncodeConstant(c);
  ASSERT_TRUE(bytes.has_value());
  auto back = DecodeConstant(*bytes);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, c);

  // Written by hand to pair a type number that is not a primitive code with empty data. The
  // message names the number, so the type is what gets refused.
  zuna::Zunarizer bad;
  bad.ZunarizeInt(9);
  bad.ZunarizeBytes(support::Bytes{});
  auto refused = DecodeConstant(bad.Packed());
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().Message(), "invalid primitive type value: 9");
}

}  // namespace
}  // namespace volm::runtime
