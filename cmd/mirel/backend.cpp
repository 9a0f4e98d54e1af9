/*
 * Runs a module's parsed files through three steps: build the module, compile it, build the
 * manifest. A failed step ends the run and hands its errors back unchanged. Both ways in share
 * module_manifest and differ in what becomes of the module: compile_module_manifest frees it and
 * returns the manifest, while program_backend's call leaves it to the exit and returns a writer
 * that holds the manifest.
 */
#include "cmd/mirel/backend.h"

#include <cstdint>
#include <memory>
#include <utility>

#include "codegen/compiler/driver.h"
#include "manifest/build.h"
#include "manifest/text_forms.h"
#include "support/exit_keep.h"

namespace mirel {

namespace {

// What the module is once the manifest is built: freed, or, by the program
// that ends right after, left to its end.
enum class ModuleAfter : std::uint8_t { Free, LeaveToExit };

diagnostics::LocatedResult<manifest::Manifest> module_manifest(const std::vector<parser::ParsedFile>& files,
                                                               manifest::BinFormat format, ListingTable* listings,
                                                               ModuleAfter after) {
  // The listings are read back from the bytecode only when someone reads them.
  const bool listed = listings != nullptr || format == manifest::BinFormat::ASM;
  auto module = codegen::compiler::build_module(files);
  if (!module) return std::unexpected(std::move(module.error()));
  auto compiled = codegen::compiler::compile_built_module(
      *module, listed ? codegen::compiler::Listings::Make : codegen::compiler::Listings::Skip);
  // Comes before the error check, so a failed compile gives up its module too. From here on
  // *module is moved from and must not be read.
  if (after == ModuleAfter::LeaveToExit) support::LeaveToExit(std::move(*module));
  if (!compiled) return std::unexpected(std::move(compiled.error()));
  auto built = manifest::build_manifest(compiled->module, compiled->layout, format);
  if (!built) return std::unexpected(std::move(built.error()));
  if (listings != nullptr) {
    // Must follow build_manifest, because it empties the line vectors of compiled->module. emplace
    // keeps an entry the table already has under the same path, and a failed build leaves the
    // table untouched.
    for (auto& [path, lines] : compiled->module.function_assembly) listings->emplace(path, std::move(lines));
  }
  return built;
}

std::expected<ManifestWriter, diagnostics::LocatedErrors> build_manifest_file(
    const std::vector<parser::ParsedFile>& files, manifest::BinFormat format, ListingTable* listings) {
  auto built = module_manifest(files, format, listings, ModuleAfter::LeaveToExit);
  if (!built) return std::unexpected(std::move(built.error()));
  // std::function needs a callable it can copy, so copies of the writer share one manifest, which
  // lives as long as the last of them.
  auto kept = std::make_shared<const manifest::Manifest>(std::move(*built));
  return ManifestWriter([kept](manifest::ManifestFormat as, const manifest::ManifestPieces& pieces) {
    manifest::write_manifest_file(*kept, as, pieces);
  });
}

}  // namespace

diagnostics::LocatedResult<manifest::Manifest> compile_module_manifest(const std::vector<parser::ParsedFile>& files,
                                                                       manifest::BinFormat format,
                                                                       ListingTable* listings) {
  return module_manifest(files, format, listings, ModuleAfter::Free);
}

const CompilerBackend& program_backend() {
  static const CompilerBackend backend{.compile_manifest = build_manifest_file, .leaves_trees_to_exit = true};
  return backend;
}

}  // namespace mirel
