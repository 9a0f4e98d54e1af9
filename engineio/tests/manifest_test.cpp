/*
 * Pins how a manifest is read from and written to JSON, YAML and ZUNA, down to the exact bytes,
 * hashes and error messages. The tests share a fixture that registers the test runtime first,
 * because the engine named in a manifest has to be found before its elements can be read. From
 * there text goes through the reader into a Manifest, and back out through Encode in one or more
 * forms. The failure tests compare whole messages, so a change of wording in the reader shows up
 * here.
 */
#include <gtest/gtest.h>

#include "engineio/manifest.h"
#include "engineio/testing/test_runtime.h"
#include "support/format.h"
#include "zuna/tests/hex.h"

namespace engineio {
namespace {

using zuna::testing::H;
using zuna::testing::Hex;

class Manifests : public ::testing::Test {
 protected:
  // Runs before each test, so registering the runtime repeatedly in one process has to be
  // harmless.
  void SetUp() override { testing::RegisterTestRuntime(); }

  // The length travels with the pointer, so a NUL byte counts as input: a string of one zero byte
  // and an empty string reach the reader as different inputs. The span only borrows text for the
  // duration of the call.
  static support::Result<Manifest> read(std::string_view text, Encoding enc) {
    return NewManifest(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), enc);
  }
  // A failed encode is recorded as a non-fatal failure and gives an empty string. ASSERT_TRUE
  // can't be used here, since it returns without a value and this function returns a string.
  static std::string encoded(const Manifest& m, Encoding enc) {
    auto b = m.Encode(enc);
    EXPECT_TRUE(b) << (b ? "" : b.error().Message());
    return b ? std::string(b->begin(), b->end()) : "";
  }
};

// Absent and empty flags are different ZUNA bytes and so different hashes.
TEST_F(Manifests, EncodeAndHashKeepAbsentApartFromEmpty) {
  struct Case {
    std::string json;
    std::string zuna;
    std::string hash;
  };
  // The two rows differ only in "flags":[] against no flags key. The empty list puts one more 0F
  // at the end of the bytes and changes the tag before the engine kind.
  const Case cases[] = {
      {R"({"syntax":"0.1.0","engine":{"kind":"VOLM","flags":[]},"elements":[]})",
       "0E 4F 06 5E DE 01 30 2E 31 2E 30 2F 06 4E 56 4F 4C 4D 0F 0F",
       "3c7528b111646739c3b93e07c8b14468ebecb30322b82a399f5a50533fcd26d5"},
      {R"({"syntax":"0.1.0","engine":{"kind":"VOLM"},"elements":[]})",
       "0E 4F 06 5E CE 01 30 2E 31 2E 30 2F 06 40 56 4F 4C 4D 0F",
       "599225326d501d3801c842b418f0b7a97d9c622afce4d00b81cb4f77b93c1e6e"},
  };
  for (const Case& c : cases) {
    auto m = read(c.json, Encoding::JSON);
    ASSERT_TRUE(m) << m.error().Message();
    EXPECT_EQ(Hex(*m->Encode(Encoding::ZUNA)), c.zuna);
    EXPECT_EQ(support::HexEncode(*m->Hash()), c.hash);
    // The hash is of the ZUNA form, whichever form the manifest came from.
    auto z = NewManifest(H(c.zuna), Encoding::ZUNA);
    // Reading the ZUNA bytes back and hashing again shows that nothing the hash depends on was
    // lost on the way through JSON.
    ASSERT_TRUE(z) << z.error().Message();
    EXPECT_EQ(support::HexEncode(*z->Hash()), c.hash);
  }
}

// The reader accepts "volm" although the runtime is found under "VOLM". Since the stored bytes
// keep the lower case, and the hash is taken over those bytes, two manifests that differ only in
// the case of the kind hash differently.
TEST_F(Manifests, EngineKindIsLookedUpInUpperCaseButKeepsItsCase) {
  auto m = read(R"({"syntax":"0.1.0","engine":{"kind":"volm"},"elements":[{"ptr":0,"kind":"typedef","data":"u64"}]})",
                Encoding::JSON);
  ASSERT_TRUE(m) << m.error().Message();
  EXPECT_EQ(m->Header().LogicEngine(), "VOLM");
  EXPECT_EQ(m->engine.kind, "volm");
  // A plain substring search works because ZUNA stores text as its own bytes.
  EXPECT_NE(encoded(*m, Encoding::ZUNA).find("volm"), std::string::npos);
}

TEST_F(Manifests, DecodingFailures) {
  struct Case {
    const char* name;
    Encoding enc;
    std::string input;
    std::string want;
  };
  // A valid tail shared by the syntax and engine rows, so that the header alone can be the cause
  // of their errors.
  const std::string elements = R"("elements":[{"ptr":0,"kind":"typedef","data":"u64"}])";
  // Some rows fix an order of checks. With engine EVM and an element that is itself incomplete,
  // the engine error is the one reported, so the header is judged before the elements. YAML with
  // the key "Syntax", and empty YAML, both leave the syntax unset and end in the same syntax
  // error. One zero byte of ZUNA reads as a manifest with nothing set, while no bytes at all
  // already fail at the tag.
  const Case cases[] = {
      {"syntax", Encoding::JSON, R"({"syntax":"0.1.1","engine":{"kind":"VOLM"},)" + elements + "}",
       "unsupported manifest syntax"},
      {"engine", Encoding::JSON, R"({"syntax":"0.1.0","engine":{"kind":"EVM"},)" + elements + "}",
       "unsupported manifest engine: element registry not found"},
      {"header before elements", Encoding::JSON,
       R"({"syntax":"0.1.0","engine":{"kind":"EVM"},"elements":[{"kind":"State"}]})",
       "unsupported manifest engine: element registry not found"},
      {"element kind is exact", Encoding::JSON,
       R"({"syntax":"0.1.0","engine":{"kind":"VOLM"},"elements":[{"ptr":1,"kind":"State","data":{}}]})",
       "unrecognized element kind: 'State'"},
      {"missing data is empty input", Encoding::JSON,
       R"({"syntax":"0.1.0","engine":{"kind":"VOLM"},"elements":[{"ptr":1,"kind":"typedef"}]})",
       "json: [json.exception.parse_error.101] parse error at line 1, column 1: syntax error while parsing value "
       "- unexpected end of input; expected '[', '{', or a literal"},
      {"element data error", Encoding::JSON,
       R"({"syntax":"0.1.0","engine":{"kind":"VOLM"},"elements":[{"kind":"routine","data":{"kind":"Local"}}]})",
       "invalid CallsiteKind value"},
      {"wrong json type", Encoding::JSON, R"({"syntax":1})",
       "json: cannot unmarshal number 1 into value of type string"},
      {"malformed json", Encoding::JSON, "{", "json: [json.exception.parse_error.101] parse error at line 1, column "
       "2: syntax error while parsing object key - unexpected end of input; expected string literal"},
      {"yaml keys are exact", Encoding::YAML, "Syntax: 0.1.0\nengine:\n  kind: VOLM\n", "unsupported manifest syntax"},
      {"empty yaml", Encoding::YAML, "", "unsupported manifest syntax"},
      {"yaml sequence", Encoding::YAML, "- 1\n", "yaml: line 1: cannot unmarshal !!seq into Manifest"},
      {"zuna null", Encoding::ZUNA, std::string(1, '\0'), "unsupported manifest syntax"},
      {"zuna nothing", Encoding::ZUNA, "", "incompatible wire: malformed tag: varint terminated prematurely"},
      {"encoding", static_cast<Encoding>(3), "{}", "unsupported manifest encoding"},
  };
  for (const Case& c : cases) {
    auto m = read(c.input, c.enc);
    // This must stop the test on success, because error() on the next line may be called only on a
    // failed result.
    ASSERT_FALSE(m) << c.name;
    EXPECT_EQ(m.error().Message(), c.want) << c.name;
  }
  // Encode refuses an unknown encoding as well, even for a manifest with nothing in it.
  Manifest empty;
  EXPECT_EQ(empty.Encode(static_cast<Encoding>(-1)).error().Message(), "unsupported manifest encoding");
}

// A value the reader did not expect is quoted by a short prefix and its
// length: a long element kind costs one short line, in every form.
TEST_F(Manifests, MessagesQuoteLongValuesShort) {
  // 1 << 20 is 1048576, the byte count the expected messages quote.
  const std::string kind(1 << 20, 'k');
  // The first 80 bytes of the value, then dots: the part of a long value that a message may show.
  const std::string shown = std::string(80, 'k') + "...";
  Manifest m;
  m.syntax = "0.1.0";
  m.engine.kind = "VOLM";
  // The manifest is built by hand because the reader would refuse this kind. Encode writes the
  // kind without looking it up, which is what makes the inputs below possible.
  m.elements.push_back(ManifestElement{0, std::nullopt, kind, std::make_unique<testing::TextElement>()});
  const std::string json = encoded(m, Encoding::JSON);
  struct Case {
    const char* name;
    Encoding enc;
    std::string input;
    std::string want;
  };
  const Case cases[] = {
      {"json", Encoding::JSON, json, "unrecognized element kind: '" + shown + "' (1048576 bytes)"},
      {"yaml", Encoding::YAML, encoded(m, Encoding::YAML),
       "unrecognized element kind: '" + shown + "' (1048576 bytes)"},
      {"zuna", Encoding::ZUNA, encoded(m, Encoding::ZUNA),
       "unrecognized element kind: '" + shown + "' (1048576 bytes)"},
      {"yaml scalar", Encoding::YAML, "syntax: 0.1.0\nengine: {kind: VOLM}\nelements:\n  - ptr: " + kind + "\n",
       "yaml: line 4: cannot unmarshal !!str `" + shown + "` (1048576 bytes) into uint64"},
      // The parser's own message quotes the token it stopped in.
      {"unclosed string", Encoding::JSON, json.substr(0, json.size() / 2),
       "json: [json.exception.parse_error.101] parse error at line 1, column " + std::to_string(json.size() / 2 + 1) +
           ": syntax error while parsing value - invalid string: missing closing quote; last read: '\"" +
           std::string(79, 'k') + "...' (" + std::to_string(json.size() / 2 - json.find(kind) + 1) + " bytes)"},
  };
  for (const Case& c : cases) {
    // The local variable hides the method of the same name, even within its own initializer, so
    // the call needs this->.
    auto read = this->read(c.input, c.enc);
    ASSERT_FALSE(read) << c.name;
    EXPECT_EQ(read.error().Message(), c.want) << c.name;
  }
}

// Neither "SYNTAX" nor "Syntax" is the exact key, and the second of them is the one that counts:
// had 0.1.1 been kept, the read would have been refused.
TEST_F(Manifests, JSONKeysMatchIgnoringCase) {
  auto m = read(R"({"SYNTAX":"0.1.1","Syntax":"0.1.0","Engine":{"KIND":"VOLM","Flags":["a"]},
                   "ELEMENTS":[{"PTR":4,"Deps":[1],"Kind":"routine","DATA":{"NAME":"run","kind":"invokable"}}]})",
                Encoding::JSON);
  ASSERT_TRUE(m) << m.error().Message();
  // Writing goes back to the lower-case names in a fixed order, inside the element data too,
  // whatever spelling was read.
  EXPECT_EQ(encoded(*m, Encoding::JSON),
            R"({"syntax":"0.1.0","engine":{"kind":"VOLM","flags":["a"]},)"
            R"("elements":[{"ptr":4,"deps":[1],"kind":"routine","data":{"name":"run","kind":"invokable"}}]})");
}

// Every form reads back to the same manifest: elements in file order with
// their pointers, dependency lists (absent, empty, given) and data.
TEST_F(Manifests, FormsRoundTrip) {
  // The pointers run 7, 2, 0, so sorting the elements by pointer would break the comparisons
  // below. The three deps values are null, [] and a filled list.
  const std::string json =
      R"({"syntax":"0.1.0","engine":{"kind":"VOLM","flags":null},"elements":[)"
      R"({"ptr":7,"deps":null,"kind":"typedef","data":"map[string]u64"},)"
      R"({"ptr":2,"deps":[],"kind":"routine","data":{"name":"Seed!","kind":"deployer"}},)"
      R"({"ptr":0,"deps":[7,2],"kind":"routine","data":{"name":"","kind":"local"}}]})";
  auto m = read(json, Encoding::JSON);
  ASSERT_TRUE(m) << m.error().Message();
  EXPECT_EQ(encoded(*m, Encoding::JSON), json);
  // Absent lists become ~ and empty ones [], which keeps them apart on the way back. The empty
  // name has to be quoted, because an empty plain scalar in YAML is null and not text.
  EXPECT_EQ(encoded(*m, Encoding::YAML),
            "syntax: 0.1.0\n"
            "engine:\n"
            "  kind: VOLM\n"
            "  flags: ~\n"
            "elements:\n"
            "  - ptr: 7\n"
            "    deps: ~\n"
            "    kind: typedef\n"
            "    data: map[string]u64\n"
            "  - ptr: 2\n"
            "    deps: []\n"
            "    kind: routine\n"
            "    data:\n"
            "      name: Seed!\n"
            "      kind: deployer\n"
            "  - ptr: 0\n"
            "    deps:\n"
            "      - 7\n"
            "      - 2\n"
            "    kind: routine\n"
            "    data:\n"
            "      name: \"\"\n"
            "      kind: local\n");
  // Both texts serve as the reference in the loop: the ZUNA bytes are what gets hashed, and the
  // JSON makes a difference readable when one turns up.
  const std::string zuna = encoded(*m, Encoding::ZUNA);
  for (Encoding enc : {Encoding::ZUNA, Encoding::JSON, Encoding::YAML}) {
    auto back = read(encoded(*m, enc), enc);
    ASSERT_TRUE(back) << static_cast<int>(enc) << ": " << back.error().Message();
    EXPECT_EQ(encoded(*back, Encoding::ZUNA), zuna) << static_cast<int>(enc);
    EXPECT_EQ(encoded(*back, Encoding::JSON), json) << static_cast<int>(enc);
  }
}

// Null data still creates the element's object and leaves it at its defaults. In YAML a missing
// data key counts as null, whereas in JSON a missing key is an error, as the decoding failures
// show.
TEST_F(Manifests, NullElementDataLeavesTheObjectEmpty) {
  for (auto [text, enc] : {std::pair<std::string, Encoding>{R"({"syntax":"0.1.0","engine":{"kind":"VOLM"},
                             "elements":[{"ptr":1,"kind":"typedef","data":null}]})", Encoding::JSON},
                           {"syntax: 0.1.0\nengine: {kind: VOLM}\nelements:\n  - {ptr: 1, kind: typedef}\n",
                            Encoding::YAML}}) {
    auto m = read(text, enc);
    ASSERT_TRUE(m) << m.error().Message();
    // Stops the test before elements[0] is touched if the element was dropped.
    ASSERT_EQ(m->elements.size(), 1u);
    // The cast to a reference throws on a wrong type, so an object of another class fails the test
    // instead of being misread.
    EXPECT_EQ(dynamic_cast<const testing::TextElement&>(*m->elements[0].data).text, "");
  }
}

}  // namespace
}  // namespace engineio
