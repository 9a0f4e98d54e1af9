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
  auto built = compile_module_manifest(files, format, listings);
  if (!built) return support::Fail(diagnostics::located_errors_text(built.error()));
  auto kept = std::make_shared<const manifest::Manifest>(std::move(*built));
  return ManifestWriter([kept](manifest::ManifestFormat as, const manifest::ManifestPieces& pieces) {
    manifest::write_manifest_file(*kept, as, pieces);
  });
}

}  // namespace

diagnostics::LocatedResult<manifest::Manifest> compile_module_manifest(const std::vector<parser::ParsedFile>& files,
                                                                       manifest::BinFormat format,
                                                                       ListingTable* listings) {
  // The listings are read back from the bytecode only when someone reads them.
  const bool listed = listings != nullptr || format == manifest::BinFormat::ASM;
  auto compiled = codegen::compiler::compile_module(
      files, listed ? codegen::compiler::Listings::Make : codegen::compiler::Listings::Skip);
  if (!compiled) return std::unexpected(std::move(compiled.error()));
  auto built = manifest::build_manifest(compiled->module, compiled->layout, format);
  if (!built) return std::unexpected(std::move(built.error()));
  if (listings != nullptr) {
    for (auto& [path, lines] : compiled->module.function_assembly) listings->emplace(path, std::move(lines));
  }
  return built;
}

const CompilerBackend& program_backend() {
  static const CompilerBackend backend{.compile_manifest = build_manifest_file};
  return backend;
}

}  // namespace mirel
