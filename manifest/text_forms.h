#pragma once
// The manifest's JSON and YAML forms: the same keys in the same order.
// Keys that would carry nothing are left out: an element's empty "deps", a
// routine's empty "kind" and "class" (so only methods have "class"); a
// routine's catches are never written. The code record has one key: "asm"
// when there are lines, else "hex" when there is text, else "bin" (a list
// of byte values, [] for no code). A typedef's data is its type text. The
// writers of the files' text are in json_form.h and yaml_form.h.
//
//   serialize_manifest_json(m).dump(2);   // the manifest file's text
#include <string>

#include <nlohmann/json.hpp>

#include "manifest/formats.h"
#include "manifest/manifest.h"
#include "manifest/yaml_form.h"

namespace manifest {

nlohmann::ordered_json serialize_manifest_json(const Manifest& manifest);

// The manifest file's bytes in a format: the JSON indented by two blanks
// without a final line feed (serialize_manifest_json's dump(2)), the YAML
// text, or the ZUNA bytes.
std::string manifest_file_bytes(const Manifest& manifest, ManifestFormat format);

// The same bytes handed to pieces in order: the JSON and YAML text in pieces
// of a few tens of kilobytes, the ZUNA bytes in one.
void write_manifest_file(const Manifest& manifest, ManifestFormat format, const ManifestPieces& pieces);

}  // namespace manifest
