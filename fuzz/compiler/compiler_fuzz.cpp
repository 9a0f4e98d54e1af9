// Compiles arbitrary bytes as a one-file Mirel module. A compile must end
// with located errors or with a manifest; a manifest must load into the VM
// (only the lab's known refusals allowed), and its JSON and YAML files must
// decode to the same elements as its ZUNA file.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "codegen/compiler/driver.h"
#include "engineio/manifest.h"
#include "engineio/registry.h"
#include "manifest/build.h"
#include "manifest/text_forms.h"
#include "parser/parse.h"
#include "support/invariant.h"
#include "volm/elements.h"
#include "volm/engine_runtime.h"

namespace {

// Plenty for any module a fuzz input can spell: running out is no finding.
constexpr std::uint64_t kFuel = 1'000'000'000;

// What the lab refuses on purpose: events, ephemeral state, interactable
// and enlister routines, a second persistent state.
constexpr std::array<std::string_view, 5> kRefusals{
    "invalid opcode '0x42'",
    "ephemeral state elements are not supported",
    "interactable routine elements are not supported",
    "enlister routine elements are not supported",
    "duplicate persistent state",
};

bool refused(std::string_view message) {
  for (std::string_view r : kRefusals) {
    if (message.find(r) != std::string_view::npos) return true;
  }
  return false;
}

std::span<const std::uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

template <class List>
void drop_empty(std::optional<List>& list) {
  if (list && list->empty()) list.reset();
}

// The manifest file decoded by the lab's reader, written back as ZUNA.
std::string reencoded(const manifest::Manifest& m, manifest::ManifestFormat format, engineio::Encoding encoding,
                      engineio::Manifest* decoded = nullptr) {
  const std::string file = manifest::manifest_file_bytes(m, format);
  auto read = engineio::NewManifest(bytes_of(file), encoding);
  if (!read) {
    std::fprintf(stderr, "%s manifest does not decode: %s\n%s\n", std::string(manifest::manifest_format_name(format)).c_str(),
                 read.error().Message().c_str(), file.c_str());
    support::Check(false, "compiled manifest does not decode");
  }
  // The text forms leave out an empty dependency list and a routine's empty
  // catches and assembly; ZUNA writes them as empty lists. An absent list
  // reads as an empty one, so both mean the same element.
  for (engineio::ManifestElement& element : read->elements) {
    drop_empty(element.deps);
    if (auto* routine = dynamic_cast<volm::RoutineSchema*>(element.data.get())) {
      drop_empty(routine->catches);
      drop_empty(routine->executes.asmLines);
    } else if (auto* method = dynamic_cast<volm::MethodSchema*>(element.data.get())) {
      drop_empty(method->catches);
      drop_empty(method->executes.asmLines);
    }
  }
  auto zuna = read->Encode(engineio::Encoding::ZUNA);
  support::Check(zuna.has_value(), "decoded manifest does not encode");
  if (decoded != nullptr) *decoded = std::move(*read);
  return std::string(zuna->begin(), zuna->end());
}

// The module's manifest, code as bytecode, or the compile's errors.
diagnostics::LocatedResult<manifest::Manifest> compile(const std::vector<parser::ParsedFile>& files) {
  auto compiled = codegen::compiler::compile_module(files);
  if (!compiled) return std::unexpected(std::move(compiled.error()));
  return manifest::build_manifest(compiled->module, compiled->layout, manifest::BinFormat::BIN);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  engineio::RegisterRuntime(std::make_shared<volm::Runtime>(volm::NewRuntime()), nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view source(reinterpret_cast<const char*>(data), size);
  auto file = parser::parse_program(source);
  if (!file) return 0;
  file->file_name = "fuzz.mirel";
  std::vector<parser::ParsedFile> files;
  files.push_back(std::move(*file));
  auto compiled = compile(files);
  if (!compiled) {
    support::Check(!compiled.error().errors.empty(), "a failed compile without errors");
    return 0;
  }

  engineio::Manifest loaded;
  const std::string zuna = reencoded(*compiled, manifest::ManifestFormat::ZUNA, engineio::Encoding::ZUNA, &loaded);
  support::Check(reencoded(*compiled, manifest::ManifestFormat::JSON, engineio::Encoding::JSON) == zuna,
                 "JSON manifest decodes to other elements");
  support::Check(reencoded(*compiled, manifest::ManifestFormat::YAML, engineio::Encoding::YAML) == zuna,
                 "YAML manifest decodes to other elements");

  const auto runtime = engineio::FetchEngineRuntime(loaded.Header().LogicEngine());
  support::Check(runtime != nullptr, "no runtime for the manifest's engine");
  auto vm = runtime->CompileManifest(kFuel, loaded);
  if (!vm.descriptor && !refused(vm.descriptor.error().Message())) {
    std::fprintf(stderr, "the lab refuses the manifest: %s\n", vm.descriptor.error().Message().c_str());
    support::Check(false, "compiled manifest does not load");
  }
  return 0;
}
