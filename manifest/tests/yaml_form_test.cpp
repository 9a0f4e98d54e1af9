#include "manifest/yaml_form.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "codegen/testing/module_generator.h"
#include "codegen/testing/seeded_random.h"
#include "manifest/tests/fixture.h"
#include "manifest/tests/yaml_oracle.h"
#include "manifest/text_forms.h"

namespace manifest {
namespace {

using testing::field;
using testing::oracle_string;
using testing::oracle_yaml;

// Strings on both sides of each rule that decides between a plain and a
// quoted value, and of each escape.
const std::vector<std::string> kTrickyStrings = {
    "", "~", "null", "Null", "NULL", "nulls", "true", "0x0301f4", "-1", "-", "- a", "-a", "?", "? a", "?a", ":",
    ":a", "a:", "a: b", "a:b", "a:\tb", "a #b", "a#b", "#a", " a", "a ", "a\tb", "a\nb", "a\r\nb", "a\rb", "\r",
    "[]u64", "map[string]u64", "{x}", "a,b", ",", "&a", "*a", "!a", "|", ">", "'a'", "\"a\"", "%a", "@a", "`a",
    "a\\b", "\x7f", "\x01", "a\x1f", "\x08\x0c", "é€ x", "\xc2\x85", "\xc2\x80", "\xc2\xa0", "\xef\xbb\xbf",
    "a\xef\xbb\xbf" "b", "\xff", "\xc3", "a\xe2\x82", "\xed\xa0\x80", "\xef\xbf\xbe", "\xf4\x90\x80\x80", "\xf0\x9f\x98\x80",
    std::string("a\0b", 3), std::string(2000, 'x'), std::string(1500, ' ') + "y",
};

// Every tricky string in every place of the shape that holds a string.
Manifest tricky_manifest() {
  Manifest m;
  for (const std::string& s : kTrickyStrings) {
    m.elements.push_back(BuiltConstant{s, s});
    m.elements.push_back(BuiltTypedef{s, {0, 7}});
    m.elements.push_back(BuiltState{"persistent", {field(0, s, s)}, {}});
    m.elements.push_back(BuiltClass{s, {field(1, s, s)}, {{3, 16}}, {1}});
    m.elements.push_back(BuiltRoutine{s, s, s, {field(2, s, s)}, {}, {{}, "", {s, "CARGS $1"}}, {}, {}});
    m.elements.push_back(BuiltRoutine{s, "", "", {}, {}, {{}, s, {}}, {}, {}});
  }
  // Code longer than a piece, with every byte value: lines of each width.
  std::vector<std::uint8_t> code(40'000);
  for (std::size_t i = 0; i < code.size(); ++i) code[i] = static_cast<std::uint8_t>(i * 7);
  m.elements.push_back(BuiltRoutine{"long", "local", "", {}, {}, {code, "", {}}, {}, {}});
  return m;
}

TEST(ManifestYaml, SameBytesAsYamlCpp) {
  std::vector<std::pair<std::string, Manifest>> manifests{{"empty", Manifest{}}, {"tricky", tricky_manifest()}};
  for (const BinFormat format : {BinFormat::BIN, BinFormat::ASM, BinFormat::HEX}) {
    const std::string form(bin_format_name(format));
    auto vault = testing::vault().build(format);
    ASSERT_TRUE(vault.has_value());
    vault->elements.push_back(BuiltTypedef{"[]u64", {2}});
    vault->elements.push_back(BuiltRoutine{"f", "local", "", {}, {}, {}, {}, {}});
    manifests.emplace_back("vault " + form, *vault);
    // Whole compiles of generated modules: every kind of element and code
    // (the forms' endpoints add none).
    for (std::uint64_t seed = 0; seed < 8; ++seed) {
      auto file = parser::parse_program(codegen::testing::generate_module(seed, codegen::testing::kNoForms).source);
      ASSERT_TRUE(file.has_value()) << seed;
      std::vector<parser::ParsedFile> files;
      files.push_back(std::move(*file));
      auto compiled = testing::compile_manifest(files, format);
      ASSERT_TRUE(compiled.has_value()) << seed;
      manifests.emplace_back("generated " + std::to_string(seed) + " " + form, std::move(*compiled));
    }
  }
  for (const auto& [name, m] : manifests) {
    const std::string expected = oracle_yaml(m);
    ASSERT_FALSE(expected.empty()) << name;
    EXPECT_EQ(manifest_yaml_text(m), expected) << name;
    EXPECT_EQ(manifest_file_bytes(m, ManifestFormat::YAML), expected) << name;
  }
}

// The pieces of a manifest's text, joined, are its whole text; a large one
// (3,000 routines, about 600 KB) comes in many, each ending an element.
TEST(ManifestYaml, PiecesJoinIntoTheText) {
  Manifest large;
  for (std::uint64_t i = 0; i < 3000; ++i) {
    const std::vector<std::uint8_t> code(40, static_cast<std::uint8_t>(i));
    large.elements.push_back(BuiltRoutine{"r" + std::to_string(i), "local", "", {}, {}, {code, "", {}}, {}, {i}});
  }
  const std::vector<std::pair<std::string, Manifest>> manifests{
      {"empty", Manifest{}}, {"tricky", tricky_manifest()}, {"large", large}};
  for (const auto& [name, m] : manifests) {
    std::vector<std::string> pieces;
    write_manifest_file(m, ManifestFormat::YAML, [&pieces](std::string_view p) { pieces.emplace_back(p); });
    std::string joined;
    for (const std::string& p : pieces) joined += p;
    EXPECT_EQ(joined, manifest_yaml_text(m)) << name;
    if (name == "large") {
      EXPECT_GT(pieces.size(), 10U);
      for (const std::string& p : pieces) EXPECT_TRUE(p.starts_with("\n  - ptr:") || p.starts_with("syntax:"));
    }
  }
}

std::string escaped(const std::string& s) {
  std::string out;
  for (const unsigned char c : s) out += fmt::format("\\x{:02x}", c);
  return out;
}

// Random strings over the bytes that the rules look at, as yaml-cpp writes
// them: a differential search with a fixed seed.
TEST(ManifestYaml, StringsAsYamlCppWritesThem) {
  static constexpr std::string_view kBytes =
      "aZ09 \t\n\r-?:#,[]{}&*!|>'\"%@`~\\.\x01\x7f\xc2\x85\x80\xa0\xef\xbb\xbf\xe2\xf0\x9f\xed\xff";
  codegen::testing::SeededRandom random(57);
  std::vector<std::string> strings = kTrickyStrings;
  for (int i = 0; i < 20'000; ++i) {
    std::string s;
    for (int n = random.between(0, 6); n > 0; --n) s += kBytes[random.below(kBytes.size())];
    strings.push_back(s);
  }
  int wrong = 0;
  for (const std::string& s : strings) {
    std::string ours;
    append_yaml_string(ours, s);
    const std::string expected = oracle_string(s);
    if (ours != expected && ++wrong <= 10) {
      ADD_FAILURE() << "string " << escaped(s) << ": written " << escaped(ours) << ", yaml-cpp " << escaped(expected);
    }
  }
  EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace manifest
