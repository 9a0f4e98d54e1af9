// The builder's writers against the lab's readers: every example project is
// compiled in each code form, written in each manifest form, read back by
// the lab's element records (volm/elements.h), and every element the lab
// sees must carry exactly what the builder put in it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "engineio/manifest.h"
#include "manifest/build.h"
#include "manifest/tests/fixture.h"
#include "manifest/text_forms.h"
#include "parser/parse.h"
#include "volm/elements.h"
#include "volm/testing/manifest_builder.h"

namespace manifest {
namespace {

namespace fs = std::filesystem;

// The sources of one example project, parsed, in name order.
std::vector<parser::ParsedFile> parse_project(const fs::path& folder) {
  std::vector<fs::path> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() == ".mirel") names.push_back(entry.path());
  }
  // Directory iteration has no specified order, and the order of the files decides where elements
  // stand in the manifest, so sorting keeps the pointers the same from run to run.
  std::sort(names.begin(), names.end());
  std::vector<parser::ParsedFile> files;
  for (const fs::path& name : names) {
    // Binary mode hands the parser the file's bytes without any translation of line endings.
    std::ifstream in(name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    auto file = parser::parse_program(text.str());
    EXPECT_TRUE(file.has_value()) << name;
    // One unparsable source drops the whole project, and the caller's check for an empty list then
    // ends the test.
    if (!file) return {};
    file->file_name = name.filename().string();
    files.push_back(std::move(*file));
  }
  return files;
}

engineio::Encoding encoding_of(ManifestFormat format) {
  switch (format) {
    case ManifestFormat::YAML: return engineio::Encoding::YAML;
    case ManifestFormat::JSON: return engineio::Encoding::JSON;
    case ManifestFormat::ZUNA: return engineio::Encoding::ZUNA;
  }
  // Reached only for a value outside the three enumerators; the switch has no default, so a
  // compiler can warn when a new format is not handled.
  return engineio::Encoding::ZUNA;
}

std::vector<BuiltTypefield> fields_read(const volm::FieldList& fields) {
  std::vector<BuiltTypefield> out;
  // A list that is absent reads as an empty one, so the comparison does not depend on which of the
  // two a format gives for no fields.
  for (const volm::TypefieldSchema& f : fields.value_or(std::vector<volm::TypefieldSchema>{})) {
    out.push_back({f.slot, f.label, f.type});
  }
  return out;
}

// The code as the builder's record holds it: a form the writers leave out
// reads as empty.
BuiltInstructions code_read(const volm::InstructionsSchema& code) {
  // Bytes and listing are optional in the lab's record, while the hex text is a plain string and
  // needs no fallback. For the HEX form this gives empty bytes, the hex text and an empty listing.
  return {code.bin.code.value_or(support::Bytes{}), code.hex, code.asmLines.value_or(std::vector<std::string>{})};
}

// Compares one element the lab read with the builder's payload.
void expect_same(const engineio::ManifestElement& read, const ElementData& built) {
  // Borrowed from the element, which must outlive this call.
  const engineio::ManifestElementObject* data = read.data.get();
  // A failed ASSERT leaves only the function or lambda it stands in, so the caller goes on to the
  // next element after a mismatch.
  ASSERT_NE(data, nullptr);
  // The builder's payload decides which record is expected; dynamic_cast then gives null if the
  // lab decoded the element as some other type, and the ASSERT catches it before any field is
  // read.
  std::visit(
      [&](const auto& b) {
        using T = std::decay_t<decltype(b)>;
        if constexpr (std::is_same_v<T, BuiltConstant>) {
          const auto* c = dynamic_cast<const volm::ConstantSchema*>(data);
          ASSERT_NE(c, nullptr);
          EXPECT_EQ(c->type, b.type);
          EXPECT_EQ(c->value, b.value);
        } else if constexpr (std::is_same_v<T, BuiltTypedef>) {
          const auto* t = dynamic_cast<const volm::TypedefSchema*>(data);
          ASSERT_NE(t, nullptr);
          // The typedef's dependencies are not compared here, because the lab keeps them on the
          // element, where the test itself checks them.
          EXPECT_EQ(t->type, b.type);
        } else if constexpr (std::is_same_v<T, BuiltState>) {
          const auto* s = dynamic_cast<const volm::StateSchema*>(data);
          ASSERT_NE(s, nullptr);
          EXPECT_EQ(s->kind.String(), b.kind);
          EXPECT_EQ(fields_read(s->fields), b.fields);
        } else if constexpr (std::is_same_v<T, BuiltClass>) {
          const auto* c = dynamic_cast<const volm::ClassSchema*>(data);
          ASSERT_NE(c, nullptr);
          EXPECT_EQ(c->name, b.name);
          EXPECT_EQ(fields_read(c->fields), b.fields);
          std::vector<BuiltMethodField> methods;
          for (const auto& m : c->methods.value_or(std::vector<volm::MethodFieldSchema>{})) {
            // The code is narrowed to the one-byte type of the builder's record so that whole
            // lists can be compared, order included.
            methods.push_back({m.ptr, static_cast<std::uint8_t>(m.code)});
          }
          EXPECT_EQ(methods, b.methods);
        } else if (b.class_name.empty()) {
          // Routines and methods share one builder type, so this choice is made at run time by the
          // class name, unlike the branches above, which are settled at compile time.
          const auto* r = dynamic_cast<const volm::RoutineSchema*>(data);
          ASSERT_NE(r, nullptr);
          EXPECT_EQ(r->name, b.name);
          EXPECT_EQ(r->kind.String(), b.kind);
          EXPECT_EQ(fields_read(r->accepts), b.accepts);
          EXPECT_EQ(fields_read(r->returns), b.returns);
          EXPECT_EQ(code_read(r->executes), b.executes);
        } else {
          // The lab has a separate record for methods, identified by class name; the routine's
          // kind is not compared in this branch.
          const auto* m = dynamic_cast<const volm::MethodSchema*>(data);
          ASSERT_NE(m, nullptr);
          EXPECT_EQ(m->name, b.name);
          EXPECT_EQ(m->className, b.class_name);
          EXPECT_EQ(fields_read(m->accepts), b.accepts);
          EXPECT_EQ(fields_read(m->returns), b.returns);
          EXPECT_EQ(code_read(m->executes), b.executes);
        }
      },
      built);
}

TEST(LabReader, ReadsWhatTheBuilderWroteForEveryExample) {
  volm::testing::RegisterVolmRuntime();
  std::size_t projects = 0;
  // EXAMPLES_DIR has to be defined by the build as the path of the examples folder.
  for (const auto& entry : fs::directory_iterator(EXAMPLES_DIR)) {
    if (!entry.is_directory()) continue;
    ++projects;
    const std::vector<parser::ParsedFile> files = parse_project(entry.path());
    ASSERT_FALSE(files.empty()) << entry.path();
    // Three code forms times three manifest formats give nine round trips per project. The project
    // is compiled once per code form, and that one manifest is written in each format.
    for (const BinFormat code : {BinFormat::BIN, BinFormat::ASM, BinFormat::HEX}) {
      const auto built = testing::compile_manifest(files, code);
      ASSERT_TRUE(built.has_value()) << entry.path() << ": " << diagnostics::located_errors_text(built.error());
      const std::vector<Element> elements = manifest_elements(*built, 0);
      for (const ManifestFormat format : {ManifestFormat::YAML, ManifestFormat::JSON, ManifestFormat::ZUNA}) {
        // expect_same does not know which project or format it is checking, so this label is what
        // tells its failures apart.
        SCOPED_TRACE(entry.path().filename().string() + " " + std::string(bin_format_name(code)) + " " +
                     std::string(manifest_format_name(format)));
        const std::string bytes = manifest_file_bytes(*built, format);
        auto read = volm::testing::ReadManifest(bytes, encoding_of(format));
        ASSERT_TRUE(read.has_value()) << read.error().Message();
        EXPECT_EQ(read->syntax, kManifestSyntax);
        EXPECT_EQ(read->engine.kind, kEngineKind);
        // Guards the loop below, which indexes both lists by the same position.
        ASSERT_EQ(read->elements.size(), elements.size());
        for (std::size_t i = 0; i < elements.size(); ++i) {
          const engineio::ManifestElement& e = read->elements[i];
          EXPECT_EQ(e.ptr, elements[i].ptr);
          EXPECT_EQ(e.kind, elements[i].kind);
          // Missing dependencies count as none, as with the other optional lists.
          EXPECT_EQ(e.deps.value_or(Deps{}), elements[i].deps);
          expect_same(e, elements[i].data);
        }
      }
    }
  }
  // Without a minimum, an empty or wrong examples folder would let the test pass having compared
  // nothing.
  EXPECT_GE(projects, 5u);
}

}  // namespace
}  // namespace manifest
