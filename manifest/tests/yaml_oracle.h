/*
 * Feeds a manifest to one yaml-cpp emitter, from the head through each element in pointer order.
 * oracle_yaml owns the emitter and opens the outer map; the helpers it reaches through oracle_data
 * each write exactly one value, so a caller must have written the key and YAML::Value just before.
 * oracle_string stands apart, with an emitter of its own for a single string.
 */
#pragma once
// The manifest's YAML form as yaml-cpp's emitter writes it with its default
// settings: the reference the direct writer (yaml_form.h) must match byte
// for byte, since the lab reads the file with yaml-cpp.
#include <cstdint>
#include <string>
#include <type_traits>
#include <variant>

#include <yaml-cpp/yaml.h>

#include "manifest/manifest.h"

namespace manifest::testing {

// An empty list still opens and closes a sequence, so "fields", "accepts" and "returns" are
// written even when they hold nothing.
inline void oracle_fields(YAML::Emitter& out, const std::vector<BuiltTypefield>& fields) {
  out << YAML::BeginSeq;
  for (const BuiltTypefield& f : fields) {
    // One-byte numbers as numbers: the emitter writes a char as a character.
    out << YAML::BeginMap << YAML::Key << "slot" << YAML::Value << static_cast<unsigned>(f.slot) << YAML::Key
        << "label" << YAML::Value << f.label << YAML::Key << "type" << YAML::Value << f.type << YAML::EndMap;
  }
  out << YAML::EndSeq;
}

// The order of the tests decides which key is written: lines win over hex text, and hex text over
// bytes. A record with nothing set ends in the last branch, as an empty "bin" sequence.
inline void oracle_executes(YAML::Emitter& out, const BuiltInstructions& code) {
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

inline void oracle_data(YAML::Emitter& out, const ElementData& data) {
  std::visit(
      [&out](const auto& d) {
        using T = std::decay_t<decltype(d)>;
        // A typedef's data is a bare scalar, so this branch leaves before a map is opened; the
        // other kinds share the BeginMap and EndMap around them.
        if constexpr (std::is_same_v<T, BuiltTypedef>) {
          out << d.type;
          return;
        } else {
          out << YAML::BeginMap;
          if constexpr (std::is_same_v<T, BuiltState>) {
            out << YAML::Key << "kind" << YAML::Value << d.kind;
            out << YAML::Key << "fields" << YAML::Value;
            oracle_fields(out, d.fields);
          } else if constexpr (std::is_same_v<T, BuiltRoutine>) {
            out << YAML::Key << "name" << YAML::Value << d.name;
            // Key and value are skipped together: an empty kind would otherwise be written as an
            // empty quoted string, which the direct writer leaves out.
            if (!d.kind.empty()) out << YAML::Key << "kind" << YAML::Value << d.kind;
            if (!d.class_name.empty()) out << YAML::Key << "class" << YAML::Value << d.class_name;
            out << YAML::Key << "accepts" << YAML::Value;
            oracle_fields(out, d.accepts);
            out << YAML::Key << "returns" << YAML::Value;
            oracle_fields(out, d.returns);
            out << YAML::Key << "executes" << YAML::Value;
            oracle_executes(out, d.executes);
          } else if constexpr (std::is_same_v<T, BuiltConstant>) {
            out << YAML::Key << "type" << YAML::Value << d.type << YAML::Key << "value" << YAML::Value << d.value;
          } else {
            // The last branch takes whatever type is left, so the assertion stops a new kind of
            // element from compiling until it has a branch here.
            static_assert(std::is_same_v<T, BuiltClass>);
            out << YAML::Key << "name" << YAML::Value << d.name;
            out << YAML::Key << "fields" << YAML::Value;
            oracle_fields(out, d.fields);
            out << YAML::Key << "methods" << YAML::Value << YAML::BeginSeq;
            for (const BuiltMethodField& m : d.methods) {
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

// The whole file's text; empty when the emitter reports an error.
inline std::string oracle_yaml(const Manifest& manifest) {
  YAML::Emitter out;
  out << YAML::BeginMap;
  out << YAML::Key << "syntax" << YAML::Value << std::string(kManifestSyntax);
  out << YAML::Key << "engine" << YAML::Value << YAML::BeginMap;
  out << YAML::Key << "kind" << YAML::Value << std::string(kEngineKind);
  out << YAML::Key << "flags" << YAML::Value << YAML::BeginSeq << YAML::EndSeq << YAML::EndMap;
  out << YAML::Key << "elements" << YAML::Value << YAML::BeginSeq;
  // The elements come with their pointers filled in, which value() below relies on.
  for (const Element& e : manifest_elements(manifest, 0)) {
    out << YAML::BeginMap << YAML::Key << "ptr" << YAML::Value << e.ptr.value();
    if (!e.deps.empty()) {
      out << YAML::Key << "deps" << YAML::Value << YAML::BeginSeq;
      for (const std::uint64_t dep : e.deps) out << dep;
      out << YAML::EndSeq;
    }
    out << YAML::Key << "kind" << YAML::Value << e.kind;
    out << YAML::Key << "data" << YAML::Value;
    oracle_data(out, e.data);
    out << YAML::EndMap;
  }
  out << YAML::EndSeq << YAML::EndMap;
  // An emitter error leaves good() false, and the empty result cannot be mistaken for a manifest,
  // whose text has at least the head. The characters belong to the emitter, so they are copied
  // into the returned string before it is destroyed.
  return out.good() ? out.c_str() : "";
}

// One string value as the emitter writes it inside a block sequence.
inline std::string oracle_string(const std::string& text) {
  YAML::Emitter out;
  out << YAML::BeginSeq << text << YAML::EndSeq;
  const std::string written = out.c_str();
  // For the text a the emitter writes "- a", and dropping two characters leaves a. Text of another
  // shape comes back inside a message, so that a comparison fails and shows it.
  return written.starts_with("- ") ? written.substr(2) : "(not a sequence item: " + written + ")";
}

}  // namespace manifest::testing
