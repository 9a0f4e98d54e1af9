#include "manifest/text_forms.h"

#include <type_traits>
#include <variant>

#include <fmt/format.h>

#include "manifest/zuna_form.h"
#include "support/invariant.h"

namespace manifest {
namespace {

using nlohmann::ordered_json;

ordered_json json_fields(const std::vector<TypefieldSchema>& fields) {
  ordered_json out = ordered_json::array();
  for (const TypefieldSchema& f : fields) out.push_back({{"slot", f.slot}, {"label", f.label}, {"type", f.type}});
  return out;
}

ordered_json json_executes(const InstructionsSchema& code) {
  if (!code.assembly.empty()) return {{"asm", code.assembly}};
  if (!code.hex.empty()) return {{"hex", code.hex}};
  ordered_json bin = ordered_json::array();
  for (const std::uint8_t b : code.bin) bin.push_back(b);
  return {{"bin", std::move(bin)}};
}

ordered_json json_data(const ElementData& data) {
  return std::visit(
      [](const auto& d) -> ordered_json {
        using T = std::decay_t<decltype(d)>;
        if constexpr (std::is_same_v<T, StateSchema>) {
          return {{"kind", parser::state_kind_name(d.kind)}, {"fields", json_fields(d.fields)}};
        } else if constexpr (std::is_same_v<T, RoutineSchema>) {
          ordered_json out = ordered_json::object();
          out["name"] = d.name;
          if (!d.kind.empty()) out["kind"] = d.kind;
          if (!d.class_name.empty()) out["class"] = d.class_name;
          out["accepts"] = json_fields(d.accepts);
          out["returns"] = json_fields(d.returns);
          out["executes"] = json_executes(d.executes);
          return out;
        } else if constexpr (std::is_same_v<T, ConstantSchema>) {
          return {{"type", d.type}, {"value", d.value}};
        } else if constexpr (std::is_same_v<T, TypedefSchema>) {
          return d.type;
        } else {
          static_assert(std::is_same_v<T, ClassSchema>);
          ordered_json methods = ordered_json::array();
          for (const MethodFieldSchema& m : d.methods) methods.push_back({{"ptr", m.ptr}, {"code", m.code}});
          return {{"name", d.name}, {"fields", json_fields(d.fields)}, {"methods", std::move(methods)}};
        }
      },
      data);
}

void yaml_fields(YAML::Emitter& out, const std::vector<TypefieldSchema>& fields) {
  out << YAML::BeginSeq;
  for (const TypefieldSchema& f : fields) {
    // One-byte numbers as numbers: the emitter writes a char as a character.
    out << YAML::BeginMap << YAML::Key << "slot" << YAML::Value << static_cast<unsigned>(f.slot) << YAML::Key
        << "label" << YAML::Value << f.label << YAML::Key << "type" << YAML::Value << f.type << YAML::EndMap;
  }
  out << YAML::EndSeq;
}

void yaml_executes(YAML::Emitter& out, const InstructionsSchema& code) {
  out << YAML::BeginMap;
  if (!code.assembly.empty()) {
    out << YAML::Key << "asm" << YAML::Value << YAML::BeginSeq;
    for (const std::string& line : code.assembly) out << line;
    out << YAML::EndSeq;
  } else if (!code.hex.empty()) {
    out << YAML::Key << "hex" << YAML::Value << code.hex;
  } else {
    out << YAML::Key << "bin" << YAML::Value << YAML::BeginSeq;
    for (const std::uint8_t b : code.bin) out << static_cast<unsigned>(b);
    out << YAML::EndSeq;
  }
  out << YAML::EndMap;
}

void yaml_data(YAML::Emitter& out, const ElementData& data) {
  std::visit(
      [&out](const auto& d) {
        using T = std::decay_t<decltype(d)>;
        if constexpr (std::is_same_v<T, TypedefSchema>) {
          out << d.type;
          return;
        } else {
          out << YAML::BeginMap;
          if constexpr (std::is_same_v<T, StateSchema>) {
            out << YAML::Key << "kind" << YAML::Value << std::string(parser::state_kind_name(d.kind));
            out << YAML::Key << "fields" << YAML::Value;
            yaml_fields(out, d.fields);
          } else if constexpr (std::is_same_v<T, RoutineSchema>) {
            out << YAML::Key << "name" << YAML::Value << d.name;
            if (!d.kind.empty()) out << YAML::Key << "kind" << YAML::Value << d.kind;
            if (!d.class_name.empty()) out << YAML::Key << "class" << YAML::Value << d.class_name;
            out << YAML::Key << "accepts" << YAML::Value;
            yaml_fields(out, d.accepts);
            out << YAML::Key << "returns" << YAML::Value;
            yaml_fields(out, d.returns);
            out << YAML::Key << "executes" << YAML::Value;
            yaml_executes(out, d.executes);
          } else if constexpr (std::is_same_v<T, ConstantSchema>) {
            out << YAML::Key << "type" << YAML::Value << d.type << YAML::Key << "value" << YAML::Value << d.value;
          } else {
            static_assert(std::is_same_v<T, ClassSchema>);
            out << YAML::Key << "name" << YAML::Value << d.name;
            out << YAML::Key << "fields" << YAML::Value;
            yaml_fields(out, d.fields);
            out << YAML::Key << "methods" << YAML::Value << YAML::BeginSeq;
            for (const MethodFieldSchema& m : d.methods) {
              out << YAML::BeginMap << YAML::Key << "ptr" << YAML::Value << m.ptr << YAML::Key << "code"
                  << YAML::Value << static_cast<unsigned>(m.code) << YAML::EndMap;
            }
            out << YAML::EndSeq;
          }
          out << YAML::EndMap;
        }
      },
      data);
}

}  // namespace

ordered_json serialize_manifest_json(const Manifest& manifest) {
  ordered_json elements = ordered_json::array();
  for (const Element& e : manifest_elements(manifest, 0)) {
    ordered_json element = ordered_json::object();
    element["ptr"] = e.ptr ? ordered_json(*e.ptr) : ordered_json(nullptr);
    if (!e.deps.empty()) element["deps"] = e.deps;
    element["kind"] = e.kind;
    element["data"] = json_data(e.data);
    elements.push_back(std::move(element));
  }
  ordered_json out = ordered_json::object();
  out["syntax"] = kManifestSyntax;
  out["engine"] = {{"kind", kEngineKind}, {"flags", ordered_json::array()}};
  out["elements"] = std::move(elements);
  return out;
}

support::Status serialize_manifest_yaml(const Manifest& manifest, YAML::Emitter& out) {
  out << YAML::BeginMap;
  out << YAML::Key << "syntax" << YAML::Value << std::string(kManifestSyntax);
  out << YAML::Key << "engine" << YAML::Value << YAML::BeginMap;
  out << YAML::Key << "kind" << YAML::Value << std::string(kEngineKind);
  out << YAML::Key << "flags" << YAML::Value << YAML::BeginSeq << YAML::EndSeq << YAML::EndMap;
  out << YAML::Key << "elements" << YAML::Value << YAML::BeginSeq;
  for (const Element& e : manifest_elements(manifest, 0)) {
    out << YAML::BeginMap << YAML::Key << "ptr" << YAML::Value;
    if (e.ptr) {
      out << *e.ptr;
    } else {
      out << YAML::Null;
    }
    if (!e.deps.empty()) {
      out << YAML::Key << "deps" << YAML::Value << YAML::BeginSeq;
      for (const std::uint64_t dep : e.deps) out << dep;
      out << YAML::EndSeq;
    }
    out << YAML::Key << "kind" << YAML::Value << e.kind;
    out << YAML::Key << "data" << YAML::Value;
    yaml_data(out, e.data);
    out << YAML::EndMap;
  }
  out << YAML::EndSeq << YAML::EndMap;
  if (!out.good()) return support::Fail(out.GetLastError());
  return {};
}

std::string manifest_file_bytes(const Manifest& manifest, ManifestFormat format) {
  switch (format) {
    case ManifestFormat::YAML: {
      YAML::Emitter out;
      const auto written = serialize_manifest_yaml(manifest, out);
      support::Check(written.has_value(), written ? "" : "manifest: YAML writer: " + written.error().Message());
      return out.c_str();
    }
    case ManifestFormat::JSON:
      return serialize_manifest_json(manifest).dump(2);
    case ManifestFormat::ZUNA: {
      const support::Bytes bytes = manifest_zuna_bytes(manifest);
      return {bytes.begin(), bytes.end()};
    }
  }
  support::Abort("manifest: unknown manifest format");
}

}  // namespace manifest
