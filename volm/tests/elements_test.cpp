/*
 * Reads and writes the payloads of manifest elements in ZUNA, JSON and YAML and checks that
 * nothing is lost or confused between the forms. Most tests go through a whole manifest: readOne
 * wraps one payload in a JSON manifest, dataOf gives a typed view of it, and roundTrip encodes the
 * manifest and reads it back. Reading picks the record type by the element's kind, so the fixture
 * registers the runtime before each test. Other tests call the conversions of a record directly to
 * pin exact bytes or error texts. No manifest is compiled here, so a payload may be readable and
 * still not compile.
 */
#include "volm/elements.h"

#include <gtest/gtest.h>

#include "engineio/manifest.h"
#include "support/format.h"
#include "volm/testing/manifest_builder.h"
#include "zuna/tests/hex.h"
#include "zuna/zuna.h"

namespace volm {
namespace {

using engineio::Encoding;
using testing::ReadManifest;
using zuna::testing::H;
using zuna::testing::Hex;

class Elements : public ::testing::Test {
 protected:
  // Runs before every test of the fixture, often many times in one process, so the registration
  // has to put up with being repeated.
  void SetUp() override { testing::RegisterVolmRuntime(); }

  // The data of element 0 of a one-element JSON manifest.
  template <class T>
  static std::unique_ptr<engineio::Manifest> readOne(std::string_view kind, std::string_view data) {
    // The payload is pasted in as it is, so it must be valid JSON by itself; a typedef, for one,
    // has to bring its own quotes.
    const std::string text = R"({"syntax":"0.1.0","engine":{"kind":"VOLM"},"elements":[{"ptr":0,"kind":")" +
                             std::string(kind) + R"(","data":)" + std::string(data) + "}]}";
    auto m = ReadManifest(text, Encoding::JSON);
    // The ASSERT macros need a function returning void, so a failed read is recorded with EXPECT
    // and passed on as null. Callers must check the pointer before they use it.
    EXPECT_TRUE(m) << m.error().Message();
    if (!m) return nullptr;
    EXPECT_NE(dynamic_cast<T*>(m->elements[0].data.get()), nullptr);
    return std::make_unique<engineio::Manifest>(std::move(*m));
  }

  // The reference points into the manifest, which must outlive it. A payload of another type
  // throws std::bad_cast and fails the test.
  template <class T>
  static const T& dataOf(const engineio::Manifest& m, std::size_t i = 0) {
    return dynamic_cast<const T&>(*m.elements[i].data);
  }

  // The manifest written in one encoding and read back.
  static engineio::Manifest roundTrip(const engineio::Manifest& m, Encoding enc) {
    auto bytes = m.Encode(enc);
    EXPECT_TRUE(bytes) << bytes.error().Message();
    auto back = engineio::NewManifest(*bytes, enc);
    // On failure the encoded text is printed too, since the parse error alone would not show what
    // was written.
    EXPECT_TRUE(back) << back.error().Message() << "\n" << std::string(bytes->begin(), bytes->end());
    return back ? std::move(*back) : engineio::Manifest{};
  }
};

TEST_F(Elements, GeneratorsExistForTheSixKindsExactly) {
  for (std::string_view kind : {"state", "typedef", "constant", "routine", "method", "class"}) {
    auto gen = GetElementGenerator(kind);
    ASSERT_TRUE(gen) << kind;
    EXPECT_NE((*gen)(), nullptr);
  }
  // Kinds are matched exactly, with case, unlike the engine kind.
  for (std::string_view kind : {"State", "ROUTINE", "event", ""}) EXPECT_FALSE(GetElementGenerator(kind)) << kind;
  EXPECT_NE(dynamic_cast<MethodSchema*>((*GetElementGenerator("method"))().get()), nullptr);

  auto m = ReadManifest(
      R"({"syntax":"0.1.0","engine":{"kind":"VOLM"},"elements":[{"ptr":0,"kind":"event","data":{}}]})", Encoding::JSON);
  // An unknown kind already stops the reading, before there is a manifest to compile.
  ASSERT_FALSE(m);
  EXPECT_EQ(m.error().Message(), "unrecognized element kind: 'event'");
}

TEST_F(Elements, TypedefIsAPlainStringAndASingleWord) {
  auto m = readOne<TypedefSchema>("typedef", R"("[]u64")");
  ASSERT_TRUE(m);
  EXPECT_EQ(dataOf<TypedefSchema>(*m).type, "[]u64");

  zuna::Zunarizer z;
  ASSERT_TRUE(z.Zunarize(m->elements[0].data));
  // The record is written as one word, a lead byte and then the five characters of "[]u64", with
  // no pack around it.
  EXPECT_EQ(Hex(z.Bytes()), "06 5B 5D 75 36 34");
  for (Encoding enc : {Encoding::ZUNA, Encoding::JSON, Encoding::YAML}) {
    // The manifest from roundTrip is a temporary. It lives to the end of the comparison, so the
    // reference from dataOf may be used inside it but not be kept.
    EXPECT_EQ(dataOf<TypedefSchema>(roundTrip(*m, enc)).type, "[]u64");
  }
}

TEST_F(Elements, TypefieldZunaForm) {
  const TypefieldSchema f{0, "x", "u64"};
  auto bytes = zuna::Zunarize(f);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(support::HexEncode(*bytes), "0e3f03061678753634");
  // Starts from slot 9 so that the decoded 0 has to be written; a decoder that skipped zero values
  // would leave the 9 and fail the comparison.
  TypefieldSchema back{9, "", ""};
  ASSERT_TRUE(zuna::Dezunarize(back, *bytes));
  EXPECT_EQ(back, f);
}

// One routine with every list absent and one with every list empty: each
// form keeps them apart, and the ZUNA bytes (so the hash) differ.
TEST_F(Elements, AbsentAndEmptyStayApartInEveryForm) {
  auto absent = readOne<RoutineSchema>("routine", R"({"name":"F","kind":"invokable","executes":{"hex":"00"}})");
  auto empty =
      readOne<RoutineSchema>("routine", R"({"name":"F","kind":"invokable","accepts":[],"returns":[],"catches":[],
                     "executes":{"bin":[],"asm":[]}})");
  ASSERT_TRUE(absent && empty);
  EXPECT_NE(*absent->Encode(Encoding::ZUNA), *empty->Encode(Encoding::ZUNA));

  for (Encoding enc : {Encoding::ZUNA, Encoding::JSON, Encoding::YAML}) {
    SCOPED_TRACE(static_cast<int>(enc));
    const engineio::Manifest a = roundTrip(*absent, enc);
    const engineio::Manifest e = roundTrip(*empty, enc);
    const auto& ra = dataOf<RoutineSchema>(a);
    const auto& re = dataOf<RoutineSchema>(e);
    // One list turning up as present, even an empty one, makes this fail.
    EXPECT_FALSE(ra.accepts || ra.returns || ra.catches || ra.executes.asmLines || ra.executes.bin.code);
    EXPECT_EQ(ra.executes.hex, "00");
    ASSERT_TRUE(re.accepts && re.returns && re.catches && re.executes.asmLines && re.executes.bin.code);
    EXPECT_TRUE(re.accepts->empty() && re.executes.asmLines->empty() && re.executes.bin.code->empty());
    // Back in ZUNA, the manifest must give the same bytes as before the trip, whichever form it
    // went through. This is what keeps its hash the same across the forms.
    EXPECT_EQ(*a.Encode(Encoding::ZUNA), *absent->Encode(Encoding::ZUNA));
    EXPECT_EQ(*e.Encode(Encoding::ZUNA), *empty->Encode(Encoding::ZUNA));
  }

  auto json = dataOf<RoutineSchema>(*absent).ToJSON();
  ASSERT_TRUE(json);
  // The text is compared as a whole, so the order of the keys counts too. Absent lists are written
  // as null and not left out.
  EXPECT_EQ(engineio::DumpJSON(*json), R"({"name":"F","kind":"invokable","accepts":null,"returns":null,)"
                                       R"("executes":{"bin":null,"hex":"00","asm":null},"catches":null})");
}

TEST_F(Elements, BinInstructsForms) {
  BinInstructs bin{support::Bytes{16, 0, 1}};
  EXPECT_EQ(engineio::DumpJSON(bin.ToJSON()), "[16,0,1]");
  EXPECT_EQ(engineio::DumpJSON(BinInstructs{}.ToJSON()), "null");

  struct Case {
    std::string json;
    std::optional<support::Bytes> want;  // nullopt: absent
    std::string err;
  };
  const Case cases[] = {
      {"[16,0,1]", support::Bytes{16, 0, 1}, ""},
      {R"("EAAB")", support::Bytes{16, 0, 1}, ""},  // base64
      {"[]", support::Bytes{}, ""},
      {"null", std::nullopt, ""},
      {"[256]", std::nullopt, "json: cannot unmarshal number 256 into value of type uint8"},
      {"[-1]", std::nullopt, "json: cannot unmarshal number -1 into value of type uint8"},
      {R"("E*AB")", std::nullopt, "illegal base64 data at input byte 1"},
      {"{}", std::nullopt, "json: cannot unmarshal object into value of type BinInstructs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    // Starts with a value in place so that the null case has to clear it. From a fresh record, a
    // reader that ignored null would pass as well.
    BinInstructs got{support::Bytes{9}};
    auto st = got.FromJSON(*engineio::ParseJSON(c.json));
    if (!c.err.empty()) {
      ASSERT_FALSE(st);
      EXPECT_EQ(st.error().Message(), c.err);
      continue;
    }
    ASSERT_TRUE(st) << st.error().Message();
    EXPECT_EQ(got.code, c.want);
  }

  BinInstructs y;
  ASSERT_TRUE(y.FromYAML(YAML::Load("[16, 0, 255]")));
  EXPECT_EQ(y.code, (support::Bytes{16, 0, 255}));
  // An element must fit in a uint8: 255 above is the largest that does, and 300 is refused with
  // the line it stands on.
  auto bad = y.FromYAML(YAML::Load("[300]"));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().Message(), "yaml: line 1: cannot unmarshal !!str `300` into uint8");
}

// Keys: JSON matches them ignoring case and ignores unknown ones (the Mirel
// compiler writes "kind" into methods); YAML matches exactly. Missing keys
// leave zero values.
TEST_F(Elements, KeysAndMissingValues) {
  auto m = readOne<MethodSchema>(
      "method",
      R"({"NAME":"__str__","class":"Point","kind":"local","returns":[{"slot":0,"label":"s","type":"string"}]})");
  ASSERT_TRUE(m);
  const auto& method = dataOf<MethodSchema>(*m);
  EXPECT_EQ(method.name, "__str__");
  EXPECT_EQ(method.className, "Point");
  ASSERT_TRUE(method.returns);
  EXPECT_EQ(method.returns->at(0), (TypefieldSchema{0, "s", "string"}));
  EXPECT_FALSE(method.accepts);

  auto y = ReadManifest(
      "syntax: 0.1.0\nengine: {kind: VOLM}\nelements:\n"
      "- {ptr: 0, kind: state, data: {Kind: ephemeral, fields: [{slot: 1, label: a, type: u64}]}}\n"
      "- {ptr: 1, kind: routine, data: {name: G}}\n",
      Encoding::YAML);
  ASSERT_TRUE(y) << y.error().Message();
  const auto& state = dataOf<StateSchema>(*y, 0);
  // The misspelt key is ignored without an error, so the state keeps the zero value of its kind,
  // which is persistent and not the ephemeral that was written.
  EXPECT_EQ(state.kind, engineio::PersistentState);  // "Kind" is not "kind"
  // Slot 1 without a slot 0 is read as it stands; gaps in the slots are refused only when the
  // manifest is compiled.
  EXPECT_EQ(state.fields->at(0), (TypefieldSchema{1, "a", "u64"}));
  const auto& routine = dataOf<RoutineSchema>(*y, 1);
  // With no "kind" given, a routine is local, so it gets no callsite unless its kind is written
  // out.
  EXPECT_TRUE(routine.IsLocal());
  EXPECT_EQ(routine.executes, InstructionsSchema{});
}

TEST_F(Elements, MalformedDataFails) {
  struct Case {
    std::string kind, data, err;
  };
  const Case cases[] = {
      {"routine", R"({"kind":"remote"})", "invalid CallsiteKind value"},
      {"state", R"({"kind":"temporary"})", "invalid ContextStateKind value"},
      {"class", R"({"fields":[{"slot":256}]})", "json: cannot unmarshal number 256 into value of type uint8"},
      {"class", R"({"methods":{}})", "json: cannot unmarshal object into value of type []MethodFieldSchema"},
      {"constant", R"(["u64"])", "json: cannot unmarshal array into value of type ConstantSchema"},
      {"typedef", R"({"type":"u64"})", "json: cannot unmarshal object into value of type string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    // Calls ReadManifest itself because readOne records a failed read as a test failure, and here
    // the failure is what is wanted.
    auto m = ReadManifest(R"({"syntax":"0.1.0","engine":{"kind":"VOLM"},"elements":[{"ptr":0,"kind":")" + c.kind +
                              R"(","data":)" + c.data + "}]}",
                          Encoding::JSON);
    ASSERT_FALSE(m);
    EXPECT_EQ(m.error().Message(), c.err);
  }
}

TEST_F(Elements, ZunaPayloads) {
  // A null payload leaves the record empty.
  for (std::string_view kind : {"state", "typedef", "constant", "routine", "method", "class"}) {
    auto obj = (*GetElementGenerator(kind))();
    auto d = zuna::NewDezunarizer(H("00"));
    ASSERT_TRUE(d);
    EXPECT_TRUE(obj->Dezunarize(*d)) << kind;
  }
  // A method table entry of code 259 keeps its number; compiling uses its
  // low byte (see the compiler tests).
  ClassSchema cls;
  cls.name = "Point";
  cls.methods = std::vector<MethodFieldSchema>{{3, 259}};
  auto bytes = zuna::Zunarize(static_cast<const engineio::ManifestElementObject&>(cls));
  ASSERT_TRUE(bytes);
  ClassSchema back;
  auto d = zuna::NewDezunarizer(*bytes);
  ASSERT_TRUE(back.Dezunarize(*d));
  EXPECT_EQ(back.name, "Point");
  EXPECT_FALSE(back.fields);
  EXPECT_EQ(back.methods, cls.methods);

  // A word where a pack of fields belongs fails with the decoder's error.
  StateSchema state;
  zuna::Zunarizer z;
  z.ZunarizeString("persistent");
  z.ZunarizeString("x");
  // The first string is a valid kind, so decoding gets past it and fails on the second, where the
  // fields should be.
  auto bad = zuna::NewDezunarizer(z.Packed());
  ASSERT_TRUE(bad);
  auto st = state.Dezunarize(*bad);
  ASSERT_FALSE(st);
  // Looks only for the part that names the wrong wire type, so the wording around it may change.
  EXPECT_NE(st.error().Message().find("unexpected wiretype 'word'"), std::string::npos) << st.error().Message();
}

}  // namespace
}  // namespace volm
