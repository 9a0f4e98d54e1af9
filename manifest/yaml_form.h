#pragma once
// The manifest's YAML form, written straight into one string for the
// manifest's fixed shape: block maps and sequences indented by two blanks,
// a map inside a sequence opened on the "- " line, an empty sequence as
// "[]" on a line of its own, and no final line feed. These are the bytes yaml-cpp's emitter writes with its default
// settings (the lab reads them with yaml-cpp), at a fraction of its cost.
#include <functional>
#include <string>
#include <string_view>

#include "manifest/manifest.h"

namespace manifest {

std::string manifest_yaml_text(const Manifest& manifest);

// Takes the text in pieces, in order.
using ManifestPieces = std::function<void(std::string_view)>;

// The same text handed to pieces a few tens of kilobytes at a time (an
// element is never split): a large manifest never stands whole in memory.
void write_manifest_yaml(const Manifest& manifest, const ManifestPieces& pieces);

// Appends a string value: plain when YAML reads it back as the same string
// (not "~", "null" or empty, no leading blank or indicator, no ": ", " #",
// tab, line break or unprintable byte, no trailing blank), else in double
// quotes with escapes.
void append_yaml_string(std::string& out, std::string_view text);

}  // namespace manifest
