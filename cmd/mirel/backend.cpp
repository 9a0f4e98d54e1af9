#include "cmd/mirel/backend.h"

#include <memory>
#include <utility>

#include "codegen/driver.h"
#include "manifest/build.h"
#include "manifest/text_forms.h"

namespace mirel {

namespace {

support::Result<ManifestWriter> build_manifest_file(const std::vector<parser::ParsedFile>& files,
                                                    manifest::BinFormat format) {
  auto built = manifest::compile_manifest(files, format);
  if (!built) return support::Fail(parser::located_errors_text(built.error()));
  auto kept = std::make_shared<const manifest::Manifest>(std::move(*built));
  return ManifestWriter([kept](manifest::ManifestFormat as) { return manifest::manifest_file_bytes(*kept, as); });
}

support::Result<ListingTable> build_listings(const std::vector<parser::ParsedFile>& files) {
  auto compiled = codegen::compile_module(files);
  if (!compiled) return support::Fail(parser::located_errors_text(compiled.error()));
  ListingTable table;
  for (auto& [path, lines] : compiled->module.function_assembly) table.emplace(path, std::move(lines));
  return table;
}

}  // namespace

const CompilerBackend& program_backend() {
  static const CompilerBackend backend{.compile_manifest = build_manifest_file, .compile_listings = build_listings};
  return backend;
}

}  // namespace mirel
