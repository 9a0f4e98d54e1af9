#pragma once
// The manifest's JSON form, written straight as text: the layout of the
// JSON library's dump(2) of serialize_manifest_json (text_forms.h), keys
// in the same order, indented by two blanks, an empty list as "[]", and no
// final line feed. No JSON value of the manifest is made, so running out of
// memory part-way leaves nothing whose clean-up needs more.
#include <string>

#include "manifest/manifest.h"
#include "manifest/yaml_form.h"

namespace manifest {

std::string manifest_json_text(const Manifest& manifest);

// The same text handed to pieces a few tens of kilobytes at a time (an
// element is never split).
void write_manifest_json(const Manifest& manifest, const ManifestPieces& pieces);

}  // namespace manifest
