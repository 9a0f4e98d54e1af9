/*
 * Runs manifest commands through the lab and calls the code form conversions directly, checking
 * the printed text and the decoded manifest. A manifest expression on its own prints as ZUNA hex,
 * "as" picks another encoding, and "into" rewrites the code of routines. Texts are saved as files
 * in the lab, so the extension in a name takes part in what is tested. The direct tests change one
 * Manifest in place, so the order of conversions within a test matters.
 */
#include <gtest/gtest.h>

#include "cmd/vornel/cmds/manifest.h"
#include "cmd/vornel/cmds/tests/lab.h"
#include "engineio/json.h"
#include "support/format.h"
#include "volm/elements.h"

namespace vornel::cmds {
namespace {

using engineio::Encoding;
using testing::kManifestA;

// Two routines: one in hex, one in bytecode, and a constant that conversion
// leaves alone.
constexpr std::string_view kMixedJSON =
    R"({"syntax":"0.1.0","engine":{"kind":"VOLM"},"elements":[)"
    R"({"ptr":0,"kind":"constant","data":{"type":"u64","value":"0x032a"}},)"
    R"({"ptr":1,"kind":"routine","data":{"name":"A","kind":"invokable","executes":{"hex":"0x00"}}},)"
    R"({"ptr":2,"kind":"routine","data":{"name":"B","kind":"invokable","executes":{"bin":[16,0,1,0]}}}]})";

// Hex code that is not hex.
constexpr std::string_view kBadHexJSON =
    R"({"syntax":"0.1.0","engine":{"kind":"VOLM"},"elements":[)"
    R"({"ptr":0,"kind":"routine","data":{"name":"A","kind":"invokable","executes":{"hex":"0xzz"}}}]})";

// i is the place in the element list, not the pointer. The cast is to a reference, so an element
// of another kind, such as the constant at place 0 of kMixedJSON, throws std::bad_cast instead of
// giving a null.
const volm::InstructionsSchema& codeAt(const engineio::Manifest& m, std::size_t i) {
  return dynamic_cast<const volm::RoutineSchema&>(*m.elements[i].data).executes;
}

class Manifests : public testing::Lab {
 protected:
  engineio::Manifest read(std::string_view text, Encoding enc) {
    auto m = engineio::NewManifest({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, enc);
    EXPECT_TRUE(m) << m.error().Message();
    return std::move(*m);
  }
  // The name's extension decides how the text is decoded when the line runs, so it has to fit the
  // text.
  std::string expr(const std::string& name, std::string_view text) { return "manifest(\"" + file(name, text) + "\")"; }
};

// ZUNA serves as the common form for comparison: each printed text is saved, read again and turned
// into ZUNA, which must equal the hex of the first reading. Layout differences in JSON or YAML
// therefore don't matter.
TEST_F(Manifests, PrintedFormsReadBackAsTheSameManifest) {
  const std::string a = expr("a.yaml", kManifestA);
  const std::string zuna = run(a);
  ASSERT_TRUE(zuna.starts_with("0x0e")) << zuna;
  EXPECT_EQ(run("convert " + a + " as ZUNA"), zuna);
  // The hex form is itself a manifest expression.
  EXPECT_EQ(run("manifest(" + zuna + ")"), zuna);

  const std::string json = run("convert " + a + " as JSON");
  EXPECT_TRUE(json.starts_with("{\n  \"syntax\": \"0.1.0\",\n  \"engine\": {\n    \"kind\": \"VOLM\"")) << json;
  EXPECT_EQ(run("convert " + expr("a.json", json) + " as ZUNA"), zuna);

  const std::string yaml = run("convert " + a + " as YAML");
  EXPECT_TRUE(yaml.starts_with("syntax: 0.1.0\nengine:\n  kind: VOLM\n")) << yaml;
  EXPECT_EQ(run("convert " + expr("b.yaml", yaml) + " as ZUNA"), zuna);
}

TEST_F(Manifests, ExpressionFaultsAreFaultsOfTheLine) {
  const std::string a = expr("a.yaml", kManifestA);
  const std::string missing = path("gone.yaml");
  struct Case {
    std::string line;
    std::string want;  // a prefix of the output
  };
  // Each want stops where the message starts to depend on the path or on the decoder. The first
  // case differs from a readable form by one space after the bracket and is refused as an
  // expression, before its hex is looked at.
  const Case cases[] = {
      {"manifest( 0x00)", "invalid command: invalid manifest expression"},
      {"manifest(0x)", "invalid command: invalid raw manifest: "},
      {"manifest(\"" + missing + "\")", "invalid command: invalid manifest file: manifest file not found @ '"},
      {"manifest(\"" + file("a.txt", "") + "\")",
       "invalid command: invalid manifest file: manifest file has unsupported extension: '.txt'"},
      // What follows a readable expression is reported after it...
      {"convert " + a + " to JSON", "invalid command: invalid preposition after manifest expr for convert"},
      {"convert " + a + " as BIN", "invalid command: missing encoding format for convert"},
      {"convert " + a + " into YAML", "invalid command: missing codeform for convert"},
      // ...and an unreadable expression before it.
      {"convert manifest(\"" + missing + "\") to JSON", "invalid command: invalid manifest file: "},
      {"convert manifest(\"" + missing + "\") into HEX", "invalid command: invalid manifest file: "},
      {"convert manifest(0x0e) as JSON", "invalid command: invalid raw manifest: "},
  };
  for (const Case& c : cases) {
    const std::string out = run(c.line);
    EXPECT_TRUE(out.starts_with(c.want)) << c.line << "\n" << out;
  }
}

// "into" names a code form and leaves the encoding open, so the output follows the file: YAML for
// a.yaml, JSON for a2.json, ZUNA for raw hex.
TEST_F(Manifests, ConvertedManifestPrintsInTheEncodingOfItsFile) {
  const std::string yaml = run("convert " + expr("a.yaml", kManifestA) + " into HEX");
  EXPECT_TRUE(yaml.starts_with("syntax: 0.1.0\n")) << yaml;
  EXPECT_NE(yaml.find("hex: 0x11010010000105000000"), std::string::npos) << yaml;
  // The mnemonic must be gone as well: the hex is to replace the assembly, not stand beside it.
  EXPECT_EQ(yaml.find("LDPTR1"), std::string::npos) << yaml;

  // The inner command prints the YAML manifest as JSON, which becomes the content of a2.json, so
  // the outer one starts from a real JSON file.
  const std::string json = run("convert " + expr("a2.json", run("convert " + expr("c.yaml", kManifestA) + " as JSON")) +
                               " into BIN");
  EXPECT_TRUE(json.starts_with("{\n")) << json;

  // Raw manifests have no file: ZUNA hex.
  const std::string zuna = run("manifest(\"" + path("a.yaml") + "\")");
  EXPECT_TRUE(run("convert manifest(" + zuna + ") into ASM").starts_with("0x0e"));
}

TEST(OutputEncoding, FollowsTheExtensionOfTheLastPathElement) {
  struct Case {
    std::string path;
    Encoding want;
  };
  // Case is ignored and both slashes separate elements, so the dot in "dir.yaml\\m" belongs to a
  // folder and doesn't count. Of several dots the last one decides. Whatever isn't a known
  // extension, "yml" included, falls back to ZUNA.
  const Case cases[] = {
      {"m.yaml", Encoding::YAML},         {"./dir/m.json", Encoding::JSON}, {"m.Json", Encoding::JSON},
      {"a\\b.YAML", Encoding::YAML},      {"m.zuna", Encoding::ZUNA},       {"a.b.json", Encoding::JSON},
      {"dir.json/m", Encoding::ZUNA},     {"dir.yaml\\m", Encoding::ZUNA},  {"m", Encoding::ZUNA},
      {"", Encoding::ZUNA},               {"m.", Encoding::ZUNA},           {"m.yml", Encoding::ZUNA},
  };
  for (const Case& c : cases) EXPECT_EQ(OutputEncoding(c.path), c.want) << c.path;
}

// Each conversion takes the output of the one before as its input, so a form that lost code or was
// left behind would show up in a later step.
TEST_F(Manifests, CodeFormsConvertBackAndForth) {
  engineio::Manifest m = read(kManifestA, Encoding::YAML);
  ASSERT_TRUE(ConvertToHexCodeform(m));
  // The bytes split as 11 01 00, 10 00 01, 05 00 00 and 00, which are the four lines LDPTR1,
  // CONST, YIELD and TERM expected below.
  EXPECT_EQ(codeAt(m, 1).hex, "0x11010010000105000000");
  EXPECT_EQ(codeAt(m, 2).hex, "0x00");
  EXPECT_FALSE(codeAt(m, 1).asmLines);
  EXPECT_FALSE(codeAt(m, 1).bin.code);

  ASSERT_TRUE(ConvertToBinCodeform(m));
  EXPECT_EQ(codeAt(m, 1).hex, "");
  ASSERT_TRUE(codeAt(m, 1).bin.code);

  ASSERT_TRUE(ConvertToAsmCodeform(m));
  EXPECT_EQ(codeAt(m, 1).asmLines, (std::vector<std::string>{"LDPTR1 $1 0x0", "CONST $0 $1", "YIELD $0 &0", "TERM"}));
  EXPECT_FALSE(codeAt(m, 1).bin.code);
  EXPECT_EQ(codeAt(m, 2).asmLines, std::vector<std::string>{"TERM"});

  // The assembly written back gives the same code.
  ASSERT_TRUE(ConvertToHexCodeform(m));
  EXPECT_EQ(codeAt(m, 1).hex, "0x11010010000105000000");
}

TEST_F(Manifests, MixedCodeBecomesOneForm) {
  engineio::Manifest m = read(kMixedJSON, Encoding::JSON);
  ASSERT_TRUE(ConvertToAsmCodeform(m));
  EXPECT_EQ(codeAt(m, 1).asmLines, std::vector<std::string>{"TERM"});
  // The decimal bytes 16, 0, 1, 0 are 0x10 0x00 0x01 0x00: CONST with its two registers, then
  // TERM.
  EXPECT_EQ(codeAt(m, 2).asmLines, (std::vector<std::string>{"CONST $0 $1", "TERM"}));
  for (std::size_t i : {1, 2}) {
    EXPECT_EQ(codeAt(m, i).hex, "") << i;
    EXPECT_FALSE(codeAt(m, i).bin.code) << i;
  }

  engineio::Manifest h = read(kMixedJSON, Encoding::JSON);
  ASSERT_TRUE(ConvertToHexCodeform(h));
  EXPECT_EQ(codeAt(h, 1).hex, "0x00");
  EXPECT_EQ(codeAt(h, 2).hex, "0x10000100");
}

TEST_F(Manifests, AssemblyWinsOverHexWhenBothAreGiven) {
  engineio::Manifest m = read(kManifestA, Encoding::YAML);
  // The reference is read again after the conversion, so this also relies on the routine record
  // being changed in place and not replaced.
  auto& code = const_cast<volm::InstructionsSchema&>(codeAt(m, 2));
  // This hex would give five bytes starting with CONST, while the element's assembly is a lone
  // TERM. The single byte 0x00 below can thus come only from the assembly.
  code.hex = "0x1000010000";
  ASSERT_TRUE(ConvertToBinCodeform(m));
  EXPECT_EQ(code.bin.code, support::Bytes{0x00});
  EXPECT_EQ(code.hex, "");
  EXPECT_FALSE(code.asmLines);
}

TEST_F(Manifests, ConversionFailures) {
  const std::string bad = expr("bad.json", kBadHexJSON);
  const std::string bin = run("convert " + bad + " into BIN");
  EXPECT_TRUE(bin.starts_with("unable to decode hex string ")) << bin;
  EXPECT_EQ(run("convert " + bad + " into ASM"), "error: " + bin);
  // Asking for hex from hex still decodes the old text, so bad digits are not passed through
  // unchanged.
  EXPECT_EQ(run("convert " + bad + " into HEX"), bin);

  // A routine element whose data is not the VM's routine record.
  engineio::Manifest m = read(kManifestA, Encoding::YAML);
  m.elements[1].data = std::make_unique<volm::ClassSchema>();
  EXPECT_EQ(ConvertToBinCodeform(m).error().Message(), "unable to extract element data");
}

}  // namespace
}  // namespace vornel::cmds
