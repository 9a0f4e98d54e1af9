#pragma once
// The two settings of a project that decide what a compile writes: the
// encoding of the manifest file and the code form of routines and methods.
// Their names are the project file's values; a manifest format's lower-case
// text is also the extension by which the lab picks the file's reader.
#include <array>
#include <cstdint>
#include <string_view>

namespace manifest {

enum class ManifestFormat : std::uint8_t { YAML, JSON, ZUNA };

enum class BinFormat : std::uint8_t {
  BIN,  // bytecode bytes
  ASM,  // assembly lines
  HEX,  // "0x" and lower-case hex of the bytecode
};

// Names in declaration order, indexed by the variant's ordinal.
inline constexpr std::array<std::string_view, 3> kManifestFormatNames{"YAML", "JSON", "ZUNA"};
inline constexpr std::array<std::string_view, 3> kManifestFormatTexts{"yaml", "json", "zuna"};
inline constexpr std::array<std::string_view, 3> kBinFormatNames{"BIN", "ASM", "HEX"};

constexpr std::string_view manifest_format_name(ManifestFormat f) {
  return kManifestFormatNames[static_cast<std::size_t>(f)];
}
// "yaml", "json" or "zuna": the manifest file's extension.
constexpr std::string_view manifest_format_text(ManifestFormat f) {
  return kManifestFormatTexts[static_cast<std::size_t>(f)];
}
constexpr std::string_view bin_format_name(BinFormat f) { return kBinFormatNames[static_cast<std::size_t>(f)]; }

}  // namespace manifest
