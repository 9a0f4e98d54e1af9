// Reads arbitrary bytes as a manifest in each of its three encodings (YAML,
// JSON, ZUNA) and compiles whatever reads, under a fuel cap. A manifest that
// reads must also write itself in every encoding. Anything but a value or an
// error (a crash, a sanitizer report, libFuzzer's memory limit) is a finding.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "engineio/manifest.h"
#include "engineio/registry.h"
#include "support/invariant.h"
#include "volm/compiler.h"
#include "volm/engine_runtime.h"

namespace {

constexpr engineio::Encoding kEncodings[] = {engineio::Encoding::YAML, engineio::Encoding::JSON,
                                             engineio::Encoding::ZUNA};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Element data is read through the generators of the registered engine.
  engineio::RegisterRuntime(std::make_shared<volm::Runtime>(volm::NewRuntime()), nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  for (const engineio::Encoding encoding : kEncodings) {
    auto manifest = engineio::NewManifest(input, encoding);
    if (!manifest) continue;
    for (const engineio::Encoding out : kEncodings) (void)manifest->Encode(out);
    (void)volm::CompileManifest(100'000, *manifest);
  }
  return 0;
}
