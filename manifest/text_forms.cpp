/*
 * Builds the JSON tree of a manifest and sends a manifest to the writer of the format asked for.
 * serialize_manifest_json walks the elements and json_data chooses the keys by type. The JSON
 * file's text comes from the writer in json_form.h, not from this tree, and the tests hold the two
 * equal, so a change of keys here has to be made there and in the YAML writer too.
 */
#include "manifest/text_forms.h"

#include <cstdint>
#include <type_traits>
#include <variant>

#include "manifest/json_form.h"
#include "manifest/yaml_form.h"
#include "manifest/zuna_form.h"
#include "support/invariant.h"

namespace manifest {
namespace {

using nlohmann::ordered_json;

// Starting from array() makes an empty list come out as [], where a default value would be null.
// Each braced list of key and value pairs becomes one object.
ordered_json json_fields(const std::vector<BuiltTypefield>& fields) {
  ordered_json out = ordered_json::array();
  for (const BuiltTypefield& f : fields) out.push_back({{"slot", f.slot}, {"label", f.label}, {"type", f.type}});
  return out;
}

ordered_json json_executes(const BuiltInstructions& code) {
  if (!code.assembly.empty()) return {{"asm", code.assembly}};
  if (!code.hex.empty()) return {{"hex", code.hex}};
  ordered_json bin = ordered_json::array();
  for (const std::uint8_t b : code.bin) bin.push_back(b);
  return {{"bin", std::move(bin)}};
}

ordered_json json_data(const ElementData& data) {
  // The lambda names its return type because the branches return braced lists, an object and a
  // plain string, from which no common type could be deduced.
  return std::visit(
      [](const auto& d) -> ordered_json {
        using T = std::decay_t<decltype(d)>;
        if constexpr (std::is_same_v<T, BuiltState>) {
          return {{"kind", d.kind}, {"fields", json_fields(d.fields)}};
        } else if constexpr (std::is_same_v<T, BuiltRoutine>) {
          // The routine is built key by key since two keys are optional. ordered_json keeps the
          // order of insertion, so the order of these lines is the order in the file.
          ordered_json out = ordered_json::object();
          out["name"] = d.name;
          if (!d.kind.empty()) out["kind"] = d.kind;
          if (!d.class_name.empty()) out["class"] = d.class_name;
          out["accepts"] = json_fields(d.accepts);
          out["returns"] = json_fields(d.returns);
          out["executes"] = json_executes(d.executes);
          return out;
        } else if constexpr (std::is_same_v<T, BuiltConstant>) {
          return {{"type", d.type}, {"value", d.value}};
        } else if constexpr (std::is_same_v<T, BuiltTypedef>) {
          return d.type;
        } else {
          // A new alternative of ElementData without a branch above fails to compile here, rather
          // than being read as a class.
          static_assert(std::is_same_v<T, BuiltClass>);
          ordered_json methods = ordered_json::array();
          for (const BuiltMethodField& m : d.methods) methods.push_back({{"ptr", m.ptr}, {"code", m.code}});
          return {{"name", d.name}, {"fields", json_fields(d.fields)}, {"methods", std::move(methods)}};
        }
      },
      data);
}

}  // namespace

ordered_json serialize_manifest_json(const Manifest& manifest) {
  ordered_json elements = ordered_json::array();
  // An element's pointer is its index, so reordering the elements would break the deps and method
  // pointers that name them.
  for (std::uint64_t ptr = 0; ptr < manifest.elements.size(); ++ptr) {
    const ElementData& data = manifest.elements[ptr];
    ordered_json element = ordered_json::object();
    element["ptr"] = ptr;
    if (const Deps& deps = element_deps(data); !deps.empty()) element["deps"] = deps;
    element["kind"] = element_kind(data);
    element["data"] = json_data(data);
    elements.push_back(std::move(element));
  }
  ordered_json out = ordered_json::object();
  out["syntax"] = kManifestSyntax;
  out["engine"] = {{"kind", kEngineKind}, {"flags", ordered_json::array()}};
  out["elements"] = std::move(elements);
  return out;
}

std::string manifest_file_bytes(const Manifest& manifest, ManifestFormat format) {
  switch (format) {
    case ManifestFormat::YAML:
      return manifest_yaml_text(manifest);
    case ManifestFormat::JSON:
      return manifest_json_text(manifest);
    case ManifestFormat::ZUNA: {
      const support::Bytes bytes = manifest_zuna_bytes(manifest);
      return {bytes.begin(), bytes.end()};
    }
  }
  // Each case above returns, so only a value outside the enumerators gets here.
  support::Abort("manifest: unknown manifest format");
}

void write_manifest_file(const Manifest& manifest, ManifestFormat format, const ManifestPieces& pieces) {
  if (format == ManifestFormat::YAML) {
    write_manifest_yaml(manifest, pieces);
  } else if (format == ManifestFormat::JSON) {
    write_manifest_json(manifest, pieces);
  } else {
    // ZUNA goes out as one piece, and an unknown format aborts inside manifest_file_bytes. The
    // string is a temporary that lives until the call returns, so a sink that keeps the text must
    // copy it.
    pieces(manifest_file_bytes(manifest, format));
  }
}

}  // namespace manifest
