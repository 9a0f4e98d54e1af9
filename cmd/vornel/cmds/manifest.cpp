// Manifest expressions, printing and code-form conversion, and the manifest
// and convert commands.
#include "cmd/vornel/cmds/manifest.h"

#include <cctype>

#include <fmt/format.h>

#include "cmd/vornel/cmds/cmds.h"
#include "cmd/vornel/core/filestore.h"
#include "engineio/json.h"
#include "engineio/yaml.h"
#include "support/format.h"
#include "volm/elements.h"
#include "volm/opcode/convert.h"

namespace vornel::cmds {

namespace {

using engineio::Encoding;
using volm::InstructionsSchema;

// The code of a routine or method element, or null when the element's data
// is not the VM's record of its kind.
InstructionsSchema* codeOf(engineio::ManifestElement& element) {
  // Whatever is not a routine is taken for a method, so callers must filter kinds first, as
  // eachCode does. The pointer leads into the record the element owns: writes through it change
  // the manifest itself, and it must not outlive the element.
  if (element.kind == volm::kRoutineElement) {
    auto* routine = dynamic_cast<volm::RoutineSchema*>(element.data.get());
    return routine == nullptr ? nullptr : &routine->executes;
  }
  auto* method = dynamic_cast<volm::MethodSchema*>(element.data.get());
  return method == nullptr ? nullptr : &method->executes;
}

// Runs convert on the code of every routine and method element.
template <class Convert>
support::Status eachCode(engineio::Manifest& manifest, Convert convert) {
  // Elements are converted in order and the first failure stops the loop, so earlier ones are
  // already rewritten by then. The convert command drops its manifest on failure and never prints
  // such a mix.
  for (engineio::ManifestElement& element : manifest.elements) {
    if (element.kind != volm::kRoutineElement && element.kind != volm::kMethodElement) continue;
    InstructionsSchema* code = codeOf(element);
    if (code == nullptr) return support::Fail("unable to extract element data");
    if (auto st = convert(*code); !st) return st;
  }
  return {};
}

// A list that is present but empty counts as no code, like an absent one, so an empty asm list is
// never handed to Asm2Bin.
bool hasLines(const InstructionsSchema& code) { return code.asmLines && !code.asmLines->empty(); }
bool hasBin(const InstructionsSchema& code) { return code.bin.code && !code.bin.code->empty(); }

// Hex goes first so that assembly, when both are present, overwrites its bytecode. The hex is
// still decoded in that case, so bad hex fails the conversion even though its result would be
// replaced. Code that holds bytecode alone passes unchanged.
support::Status toBin(InstructionsSchema& code) {
  if (!code.hex.empty()) {
    auto bin = volm::opcode::Hex2Bin(code.hex);
    if (!bin) return std::unexpected(std::move(bin.error()));
    code.bin.code = std::move(*bin);
    code.hex.clear();
  }
  if (hasLines(code)) {
    auto bin = volm::opcode::Asm2Bin(*code.asmLines);
    if (!bin) return std::unexpected(std::move(bin.error()));
    code.bin.code = std::move(*bin);
    code.hex.clear();
    code.asmLines.reset();
  }
  return {};
}

// Existing hex is not kept as it stands: toBin decodes it and Bin2Hex writes it again. The
// bytecode is reset afterwards so that the same code is not left in two forms.
support::Status toHex(InstructionsSchema& code) {
  if (auto st = toBin(code); !st) return st;
  if (hasBin(code)) {
    code.hex = volm::opcode::Bin2Hex(*code.bin.code);
    code.bin.code.reset();
  }
  return {};
}

// Assembly without hex skips toBin, so it is not assembled just to be disassembled. With hex
// present toBin handles both forms, so an assembler failure on that path carries the "error"
// prefix too.
support::Status toAsm(InstructionsSchema& code) {
  if (!code.hex.empty()) {
    if (auto st = toBin(code); !st) return support::Fail(st.error().Wrap("error"));
  }
  if (hasBin(code)) {
    auto lines = volm::opcode::Bin2Asm(*code.bin.code);
    if (!lines) return std::unexpected(std::move(lines.error()));
    code.asmLines = std::move(*lines);
    code.bin.code.reset();
    code.hex.clear();
  }
  return {};
}

// A manifest that cannot be read is a fault of the command line.
std::string unreadable(const support::Error& err) { return InvalidCommand{err.Message(), std::nullopt}.Output(); }

std::optional<Encoding> encodingNamed(std::string_view word) {
  if (word == "JSON") return Encoding::JSON;
  if (word == "YAML") return Encoding::YAML;
  if (word == "ZUNA") return Encoding::ZUNA;
  return std::nullopt;
}

}  // namespace

support::Result<engineio::Manifest> ReadManifest(const ManifestSource& source) {
  if (source.form == ManifestSource::Form::Raw) {
    auto m = engineio::NewManifest(source.raw, Encoding::ZUNA);
    if (!m) return std::unexpected(m.error().Wrap("invalid raw manifest"));
    return m;
  }
  auto m = engineio::ReadManifestFile(source.path, core::kMaxLabFileBytes);
  if (!m) return std::unexpected(m.error().Wrap("invalid manifest file"));
  return m;
}

// Failures come back as ordinary text, so a caller cannot tell them from a printed manifest by
// type.
std::string PrintManifest(const engineio::Manifest& manifest, Encoding encoding) {
  switch (encoding) {
    case Encoding::JSON: {
      auto j = manifest.ToJSON();
      if (!j) return fmt::format("unable to json marshal manifest: {}", support::EscapeControls(j.error().Message()));
      return engineio::DumpJSON(*j, 2);
    }
    case Encoding::YAML: {
      auto node = manifest.ToYAML();
      if (!node) {
        return fmt::format("unable to yaml marshal manifest: {}", support::EscapeControls(node.error().Message()));
      }
      auto text = engineio::EmitYAML(*node);
      if (!text) {
        return fmt::format("unable to yaml marshal manifest: {}", support::EscapeControls(text.error().Message()));
      }
      return std::move(*text);
    }
    // ZUNA leaves the switch for the code below, so that every path ends in a return.
    case Encoding::ZUNA: break;
  }
  auto bytes = manifest.Encode(Encoding::ZUNA);
  if (!bytes) {
    return fmt::format("unable to zuna serialize manifest: {}", support::EscapeControls(bytes.error().Message()));
  }
  return support::HexPrefixed(*bytes);
}

Encoding OutputEncoding(std::string_view path) {
  // The test reads i before lowering it, so the body sees size - 1 down to 0 and an empty path
  // never enters the loop. Scanning from the end, "a.json.bak" stops at "bak" and "v1.json/lab"
  // meets the slash first; both give ZUNA.
  for (std::size_t i = path.size(); i-- > 0;) {
    const char c = path[i];
    if (c == '/' || c == '\\') break;
    if (c != '.') continue;
    std::string ext(path.substr(i + 1));
    // toupper is undefined for negative values other than EOF, which a char may hold where it is
    // signed, hence the cast.
    for (char& e : ext) e = static_cast<char>(std::toupper(static_cast<unsigned char>(e)));
    if (ext == "JSON") return Encoding::JSON;
    if (ext == "YAML") return Encoding::YAML;
    break;
  }
  return Encoding::ZUNA;
}

support::Status ConvertToBinCodeform(engineio::Manifest& manifest) { return eachCode(manifest, toBin); }
support::Status ConvertToHexCodeform(engineio::Manifest& manifest) { return eachCode(manifest, toHex); }
support::Status ConvertToAsmCodeform(engineio::Manifest& manifest) { return eachCode(manifest, toAsm); }

std::string Run(core::Environment&, const InvalidCommand& cmd) {
  // A fault in the manifest takes precedence over the command's own message; a manifest that reads
  // well is dropped.
  if (cmd.manifestFirst) {
    if (auto m = ReadManifest(*cmd.manifestFirst); !m) return unreadable(m.error());
  }
  return cmd.Output();
}

std::string Run(core::Environment&, const PrintManifestCommand& cmd) {
  auto m = ReadManifest(cmd.manifest);
  if (!m) return unreadable(m.error());
  return PrintManifest(*m, Encoding::ZUNA);
}

std::string Run(core::Environment&, const ConvertEncodingCommand& cmd) {
  auto m = ReadManifest(cmd.manifest);
  if (!m) return unreadable(m.error());
  // The parser only lets the three encoding words through.
  const auto encoding = encodingNamed(cmd.encoding);
  if (!encoding) return InvalidCommand{"missing encoding format for convert", std::nullopt}.Output();
  return PrintManifest(*m, *encoding);
}

std::string Run(core::Environment&, const ConvertCodeformCommand& cmd) {
  // Reading comes before the code form is looked at, so an unreadable manifest is reported first
  // even when the code form is unknown too.
  auto m = ReadManifest(cmd.manifest);
  if (!m) return unreadable(m.error());
  support::Status st;
  if (cmd.codeform == "BIN") {
    st = ConvertToBinCodeform(*m);
  } else if (cmd.codeform == "HEX") {
    st = ConvertToHexCodeform(*m);
  } else if (cmd.codeform == "ASM") {
    st = ConvertToAsmCodeform(*m);
  } else {
    return InvalidCommand{"missing codeform for convert", std::nullopt}.Output();
  }
  if (!st) return support::EscapeControls(st.error().Message());
  return PrintManifest(*m, OutputEncoding(cmd.manifest.path));
}

}  // namespace vornel::cmds
