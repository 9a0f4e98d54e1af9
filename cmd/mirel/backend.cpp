#include "cmd/mirel/backend.h"

#include <memory>
#include <utility>

#include "codegen/compiler/driver.h"
#include "manifest/build.h"
#include "manifest/text_forms.h"

namespace mirel {

namespace {

support::Result<ManifestWriter> build_manifest_file(const std::vector<parser::ParsedFile>& files,
                                                    manifest::BinFormat format, ListingTable* listings) {
  const bool listed = listings != nullptr || format == manifest::BinFormat::ASM;
  auto compiled = codegen::compiler::compile_module(
      files, listed ? codegen::compiler::Listings::Make : codegen::compiler::Listings::Skip);
  if (!compiled) return support::Fail(diagnostics::located_errors_text(compiled.error()));
  auto built = manifest::build_manifest(compiled->module, files, compiled->layout, format);
  if (!built) return support::Fail(diagnostics::located_errors_text(built.error()));
  if (listings != nullptr) {
    for (auto& [path, lines] : compiled->module.function_assembly) listings->emplace(path, std::move(lines));
  }
  auto kept = std::make_shared<const manifest::Manifest>(std::move(*built));
  return ManifestWriter([kept](manifest::ManifestFormat as) { return manifest::manifest_file_bytes(*kept, as); });
}

}  // namespace

const CompilerBackend& program_backend() {
  static const CompilerBackend backend{.compile_manifest = build_manifest_file};
  return backend;
}

}  // namespace mirel
