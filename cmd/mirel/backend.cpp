#include "cmd/mirel/backend.h"

namespace mirel {

namespace {

// The code generator and the manifest builder are not part of the program
// yet: every build stops here, and the commands report it as a failed
// compile.
constexpr const char* kNoBuilder = "cannot build the manifest: this mirel has no manifest builder yet";

}  // namespace

const CompilerBackend& program_backend() {
  static const CompilerBackend backend{
      .compile_manifest = [](const std::vector<parser::ParsedFile>&, manifest::BinFormat)
          -> support::Result<ManifestWriter> { return support::Fail(kNoBuilder); },
      .compile_listings = [](const std::vector<parser::ParsedFile>&) -> support::Result<ListingTable> {
        return support::Fail(kNoBuilder);
      },
  };
  return backend;
}

}  // namespace mirel
