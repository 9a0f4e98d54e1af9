/*
 * Pins the JSON form of a manifest by exact text, then holds the other formats to their own
 * writers. Single elements and code records are compared with literal dumps, while the YAML text
 * is parsed back with yaml-cpp and walked beside the JSON tree by expect_same. Most tests start
 * from the built Vault, some with a typedef appended to it.
 */
#include "manifest/text_forms.h"

#include <gtest/gtest.h>

#include <string>

#include <yaml-cpp/yaml.h>

#include "manifest/tests/fixture.h"
#include "manifest/zuna_form.h"

namespace manifest {
namespace {

using nlohmann::ordered_json;

// A failed build is recorded as a test failure, and an empty manifest is then returned so that no
// absent value is read.
Manifest vault_manifest(BinFormat format = BinFormat::BIN) {
  auto built = testing::vault().build(format);
  EXPECT_TRUE(built.has_value());
  return built.value_or(Manifest{});
}

TEST(ManifestJson, HeaderAndOmissions) {
  Manifest m = vault_manifest();
  // The Vault fills pointers 0 to 7, so this typedef becomes e[8]; with no deps, its element has
  // no "deps" key.
  m.elements.push_back(BuiltTypedef{"[]u64", {}});
  const std::string text = serialize_manifest_json(m).dump(2);
  EXPECT_TRUE(text.starts_with(
      "{\n  \"syntax\": \"0.1.0\",\n  \"engine\": {\n    \"kind\": \"VOLM\",\n    \"flags\": []\n  },\n"
      "  \"elements\": ["))
      << text;
  EXPECT_EQ(text.back(), '}');
  EXPECT_EQ(text.find("catches"), std::string::npos);

  const ordered_json json = ordered_json::parse(text);
  const auto& e = json["elements"];
  // LIMIT is 500, which is 01f4 in hex: the last two bytes of the value.
  EXPECT_EQ(e[0].dump(), R"({"ptr":0,"kind":"constant","data":{"type":"u64","value":"0x0301f4"}})");
  EXPECT_EQ(e[2].dump(),
            R"({"ptr":2,"kind":"class","data":{"name":"Coin","fields":[{"slot":0,"label":"value","type":"u64"}],)"
            R"("methods":[{"ptr":7,"code":16}]}})");
  EXPECT_EQ(e[4].dump(), R"({"ptr":4,"kind":"state","data":{"kind":"persistent",)"
                         R"("fields":[{"slot":0,"label":"total","type":"u64"}]}})");
  EXPECT_EQ(e[5].dump(),
            R"({"ptr":5,"deps":[4],"kind":"routine","data":{"name":"Init!","kind":"deployer","accepts":[],)"
            R"("returns":[],"executes":{"bin":[]}}})");
  EXPECT_EQ(e[7].dump(),
            R"({"ptr":7,"deps":[2],"kind":"method","data":{"name":"worth","kind":"local","class":"Coin",)"
            R"("accepts":[{"slot":0,"label":"self","type":"Coin"}],"returns":[{"slot":0,"label":"w","type":"u64"}],)"
            R"("executes":{"bin":[41,0,5,5,0,0]}}})");
  EXPECT_EQ(e[8].dump(), R"({"ptr":8,"kind":"typedef","data":"[]u64"})");
}

TEST(ManifestJson, OneCodeKey) {
  struct Case {
    BuiltInstructions code;
    std::string json;
  };
  // The bytes 0x10 and 0xab come out in decimal, 16 and 171. A hex text of just "0x" still counts
  // as text, while a record with nothing set falls to an empty bin.
  const Case cases[] = {
      {{{0x10, 0xab}, "", {}}, R"({"bin":[16,171]})"},
      {{{}, "0x10ab", {}}, R"({"hex":"0x10ab"})"},
      {{{}, "0x", {}}, R"({"hex":"0x"})"},
      {{{}, "", {"CARGS $1"}}, R"({"asm":["CARGS $1"]})"},
      {{}, R"({"bin":[]})"},
  };
  for (const Case& c : cases) {
    Manifest m;
    m.elements = {BuiltRoutine{"f", "local", "", {}, {}, c.code, {}, {}}};
    EXPECT_EQ(serialize_manifest_json(m)["elements"][0]["data"]["executes"].dump(), c.json);
  }
}

// The YAML tree has the JSON tree's keys in the same order and the same
// values, numbers written as numbers.
void expect_same(const YAML::Node& yaml, const ordered_json& json, const std::string& at) {
  if (json.is_object()) {
    ASSERT_TRUE(yaml.IsMap()) << at;
    ASSERT_EQ(yaml.size(), json.size()) << at;
    auto it = yaml.begin();
    // Walking both maps in step, rather than looking keys up, is what checks their order. The
    // equal sizes asserted above keep the iterator inside the YAML map.
    for (const auto& [key, value] : json.items()) {
      EXPECT_EQ(it->first.as<std::string>(), key) << at;
      expect_same(it->second, value, at + "." + key);
      ++it;
    }
  } else if (json.is_array()) {
    ASSERT_TRUE(yaml.IsSequence()) << at;
    ASSERT_EQ(yaml.size(), json.size()) << at;
    for (std::size_t i = 0; i < json.size(); ++i) expect_same(yaml[i], json[i], at + "[" + std::to_string(i) + "]");
  } else {
    ASSERT_TRUE(yaml.IsScalar()) << at;
    // Scalar() gives a YAML value's text without its quotes, so a JSON string is taken bare too,
    // where dump() would add quotes.
    const std::string want = json.is_string() ? json.get<std::string>() : json.dump();
    EXPECT_EQ(yaml.Scalar(), want) << at;
  }
}

TEST(ManifestYaml, SameKeysInSameOrder) {
  for (const BinFormat format : {BinFormat::BIN, BinFormat::ASM, BinFormat::HEX}) {
    Manifest m = vault_manifest(format);
    m.elements.push_back(BuiltTypedef{"map[string]u64", {2}});
    const std::string text = manifest_file_bytes(m, ManifestFormat::YAML);
    expect_same(YAML::Load(text), serialize_manifest_json(m), bin_format_name(format).data());
  }
}

TEST(ManifestFile, BytesPerFormat) {
  const Manifest m = vault_manifest();
  EXPECT_EQ(manifest_file_bytes(m, ManifestFormat::JSON), serialize_manifest_json(m).dump(2));
  const auto zuna = manifest_zuna_bytes(m);
  // ZUNA bytes can be zero, so the expected string is built from a range, which keeps them.
  EXPECT_EQ(manifest_file_bytes(m, ManifestFormat::ZUNA), std::string(zuna.begin(), zuna.end()));
}

}  // namespace
}  // namespace manifest
