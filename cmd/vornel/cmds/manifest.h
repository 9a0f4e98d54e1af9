#pragma once
// Manifests as the lab commands take them: read from a manifest expression,
// printed in one of the three encodings, and with their routine and method
// code rewritten into one code form.
#include <string>
#include <string_view>

#include "cmd/vornel/parse/commands.h"
#include "engineio/manifest.h"
#include "support/error.h"

namespace vornel::cmds {

// The manifest an expression names: ZUNA bytes ("invalid raw manifest: ...")
// or a file whose extension picks the encoding ("invalid manifest file:
// ..."). Each read gives a fresh copy, so converting it changes nothing else.
support::Result<engineio::Manifest> ReadManifest(const ManifestSource& source);

// The manifest as JSON (indented by two blanks), YAML (indented by two) or
// "0x" and the hex of its ZUNA form. A failure is the output:
// "unable to json marshal manifest: ...", "unable to yaml marshal manifest:
// ...", "unable to zuna serialize manifest: ...".
std::string PrintManifest(const engineio::Manifest& manifest, engineio::Encoding encoding);

// The encoding that a converted manifest is printed in: the extension of the
// file it came from (the text after the last "." of the last path element),
// JSON or YAML in any letter case; ZUNA for anything else and for a manifest
// given as hex.
engineio::Encoding OutputEncoding(std::string_view path);

// Rewrite the code of every "routine" and "method" element in place; other
// elements are left alone. The data of such an element must be the VM's
// routine or method record, else "unable to extract element data". The first
// converter error ends the conversion and is returned.
//   BIN: hex code, then assembly, becomes bytecode (assembly wins when both
//        are present); the converted forms are cleared.
//   HEX: as BIN, then bytecode becomes "0x" and hex digits.
//   ASM: hex code first becomes bytecode (a failure reads "error: ..."), then
//        bytecode becomes assembly lines; code already in assembly stays.
support::Status ConvertToBinCodeform(engineio::Manifest& manifest);
support::Status ConvertToHexCodeform(engineio::Manifest& manifest);
support::Status ConvertToAsmCodeform(engineio::Manifest& manifest);

}  // namespace vornel::cmds
