#include "manifest/json_form.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "codegen/testing/module_generator.h"
#include "manifest/tests/fixture.h"
#include "manifest/text_forms.h"
#include "support/tests/failing_allocations.h"

namespace manifest {
namespace {

using testing::field;

// Strings on both sides of each escape: quotes, backslashes, control
// characters, beyond ASCII, long.
const std::vector<std::string> kStrings = {
    "",
    "a",
    "\"a\"",
    "a\\b",
    "/",
    "\x01",
    "\x1f",
    "\b\f\n\r\t",
    "\x7f",
    "é€ x",
    "\xf0\x9f\x98\x80",
    std::string("a\0b", 3),
    std::string(2000, 'x'),
};

// The first `count` strings in every place of the shape that holds one,
// and each kind of code and element.
Manifest strings_manifest(std::size_t count = kStrings.size()) {
  Manifest m;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string& s = kStrings[i];
    m.elements.push_back(BuiltConstant{s, s});
    m.elements.push_back(BuiltTypedef{s, {0, 7}});
    m.elements.push_back(BuiltState{"persistent", {field(0, s, s), field(255, s, s)}, {}});
    m.elements.push_back(BuiltClass{s, {field(1, s, s)}, {{3, 16}, {0, 255}}, {1}});
    m.elements.push_back(BuiltClass{s, {}, {}, {}});
    m.elements.push_back(BuiltRoutine{s, s, s, {field(2, s, s)}, {}, {{}, "", {s, "CARGS $1"}}, {}, {}});
    m.elements.push_back(BuiltRoutine{s, "", "", {}, {}, {{}, s, {}}, {}, {}});
  }
  std::vector<std::uint8_t> code(300);
  for (std::size_t i = 0; i < code.size(); ++i) code[i] = static_cast<std::uint8_t>(i * 7);
  m.elements.push_back(BuiltRoutine{"long", "local", "", {}, {}, {code, "", {}}, {}, {18446744073709551615u}});
  m.elements.push_back(BuiltRoutine{"f", "local", "", {}, {}, {}, {}, {}});
  return m;
}

// A manifest of every kind: by hand, of the vault and of generated modules,
// in each code form.
std::vector<std::pair<std::string, Manifest>> sample_manifests() {
  // Large: 3,000 routines, about 900 KB.
  Manifest large;
  for (std::uint64_t i = 0; i < 3000; ++i) {
    const std::vector<std::uint8_t> code(40, static_cast<std::uint8_t>(i));
    large.elements.push_back(BuiltRoutine{"r" + std::to_string(i), "local", "", {}, {}, {code, "", {}}, {}, {i}});
  }
  std::vector<std::pair<std::string, Manifest>> manifests{{"empty", Manifest{}},
                                                          {"strings", strings_manifest()},
                                                          {"large", std::move(large)}};
  for (const BinFormat format : {BinFormat::BIN, BinFormat::ASM, BinFormat::HEX}) {
    const std::string form(bin_format_name(format));
    auto vault = testing::vault().build(format);
    EXPECT_TRUE(vault.has_value());
    if (vault) manifests.emplace_back("vault " + form, *vault);
    for (std::uint64_t seed = 0; seed < 4; ++seed) {
      auto file = parser::parse_program(codegen::testing::generate_module(seed).source);
      EXPECT_TRUE(file.has_value()) << seed;
      if (!file) continue;
      std::vector<parser::ParsedFile> files;
      files.push_back(std::move(*file));
      auto compiled = testing::compile_manifest(files, format);
      EXPECT_TRUE(compiled.has_value()) << seed;
      if (compiled) manifests.emplace_back("generated " + std::to_string(seed) + " " + form, std::move(*compiled));
    }
  }
  return manifests;
}

// The text is the JSON value's, as the JSON library writes it; in pieces,
// each but the first starting an element, it is the same.
TEST(ManifestJsonText, TheValuesTextInPiecesOrWhole) {
  for (const auto& [name, m] : sample_manifests()) {
    SCOPED_TRACE(name);
    const std::string expected = serialize_manifest_json(m).dump(2);
    EXPECT_EQ(manifest_json_text(m), expected);
    EXPECT_EQ(manifest_file_bytes(m, ManifestFormat::JSON), expected);
    std::vector<std::string> pieces;
    write_manifest_file(m, ManifestFormat::JSON, [&pieces](std::string_view p) { pieces.emplace_back(p); });
    std::string joined;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      const std::string& p = pieces[i];
      // The last piece may be the closing brackets alone, when the element
      // before them filled a piece.
      const bool trailer = i + 1 == pieces.size() && p == "\n  ]\n}";
      if (!joined.empty() && !trailer) {
        EXPECT_TRUE(p.starts_with(",\n    {\n      \"ptr\": ")) << p.substr(0, 40);
      }
      joined += p;
    }
    EXPECT_EQ(joined, expected);
    if (name == "large") {
      EXPECT_GT(pieces.size(), 10U);
    }
  }
}

// Text that is not UTF-8 is refused as the JSON library refuses it: the
// builder never hands such text to the writers.
TEST(ManifestJsonText, TextThatIsNotUtf8IsRefused) {
  Manifest m;
  m.elements.push_back(BuiltConstant{"u64", "\xff"});
  EXPECT_THROW(serialize_manifest_json(m).dump(2), nlohmann::json::type_error);
  EXPECT_THROW(manifest_json_text(m), nlohmann::json::type_error);
}

// Memory that runs out at any allocation of the writing ends it with
// std::bad_alloc, never an abort; the pieces handed out by then are the
// start of the text.
TEST(ManifestJsonText, RunningOutOfMemoryAnywhereEndsTheWritingCleanly) {
  if (!support::testing::kMemoryRunsOut) GTEST_SKIP() << "needs this program's own operator new";
  const Manifest m = strings_manifest(4);
  const std::string whole = manifest_json_text(m);
  long ran_out = 0;
  for (long allowed = 0;; ++allowed) {
    std::string written;
    written.reserve(whole.size());
    try {
      const support::testing::MemoryRunsOut memory(allowed);
      write_manifest_json(m, [&written](std::string_view p) { written.append(p); });
    } catch (const std::bad_alloc&) {
      ASSERT_TRUE(whole.starts_with(written)) << "after " << allowed << " allocations";
      ++ran_out;
      continue;
    }
    EXPECT_EQ(written, whole);
    break;
  }
  EXPECT_GT(ran_out, 100);
}

}  // namespace
}  // namespace manifest
