#pragma once
// The manifest envelope: a syntax version, the engine a logic is written
// for, and numbered elements whose data only that engine understands. It is
// read from ZUNA, JSON or YAML; each element's data is read by an object
// that the registered runtime's generator for the element's kind makes.
//
// Absent and empty lists ("flags", "deps") stay distinct in every form:
// they change the ZUNA bytes and so the hash.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <yaml-cpp/yaml.h>

#include "engineio/engine.h"
#include "engineio/json.h"
#include "engineio/kinds.h"
#include "support/error.h"
#include "support/hostvalue.h"
#include "zuna/record.h"

namespace zuna {
class Dezunarizer;
}

namespace engineio {

// The only manifest syntax accepted.
inline constexpr std::string_view kManifestSyntax = "0.1.0";

struct ManifestEngine {
  std::string kind;                               // the engine kind as written; looked up in upper case
  std::optional<std::vector<std::string>> flags;  // carried, not interpreted

  static constexpr auto ZunaRecord() {
    return zuna::Record("ManifestEngine", zuna::Field("Kind", &ManifestEngine::kind),
                        zuna::Field("Flags", &ManifestEngine::flags));
  }
  friend bool operator==(const ManifestEngine&, const ManifestEngine&) = default;
};

// The part of a manifest that is checked without the engine.
struct ManifestHeader {
  std::string syntax;
  ManifestEngine engine;

  // The engine kind in upper case: the key the runtime is looked up by.
  EngineKind LogicEngine() const;
};

struct ManifestElement {
  std::uint64_t ptr = 0;
  std::optional<std::vector<std::uint64_t>> deps;
  ElementKind kind;
  std::unique_ptr<ManifestElementObject> data;

  static constexpr auto ZunaRecord() {
    return zuna::Record("ManifestElement", zuna::Field("Ptr", &ManifestElement::ptr),
                        zuna::Field("Deps", &ManifestElement::deps), zuna::Field("Kind", &ManifestElement::kind),
                        zuna::Field("Data", &ManifestElement::data));
  }
};

// A manifest owns its element data, so it moves but does not copy; a copy is
// Encode and NewManifest.
struct Manifest {
  std::string syntax;
  ManifestEngine engine;
  std::vector<ManifestElement> elements;

  static constexpr auto ZunaRecord() {
    return zuna::Record("Manifest", zuna::Field("Syntax", &Manifest::syntax), zuna::Field("Engine", &Manifest::engine),
                        zuna::Field("Elements", &Manifest::elements));
  }

  ManifestHeader Header() const { return ManifestHeader{syntax, engine}; }

  // The manifest in one encoding: ZUNA bytes, compact JSON text or YAML
  // text. Other encodings fail with "unsupported manifest encoding".
  support::Result<support::Bytes> Encode(Encoding encoding) const;
  // BLAKE2b-256 of the ZUNA form.
  support::Result<support::Bytes32> Hash() const;

  // The JSON and YAML documents that Encode writes, for hosts that embed or
  // indent them.
  support::Result<Json> ToJSON() const;
  support::Result<YAML::Node> ToYAML() const;

  // The decoding steps of the three forms. Each reads the envelope, checks
  // the header (syntax, registered engine) and then reads every element's
  // data through the runtime's generator. On failure the manifest is left
  // as it was.
  support::Status Dezunarize(zuna::Dezunarizer& d);
  support::Status FromJSON(const Json& j);
  support::Status UnmarshalJSON(std::string_view data);
  support::Status UnmarshalYAML(const YAML::Node& node);
};

// Decodes a manifest from bytes in one encoding; other encodings fail with
// "unsupported manifest encoding".
support::Result<Manifest> NewManifest(std::span<const std::uint8_t> data, Encoding encoding);

// Reads a manifest file; its extension (".json", ".zuna" or ".yaml", exact)
// picks the encoding. Only a regular file of at most maxBytes is read:
// "failed to read manifest file: PATH is not a regular file" (or "is larger
// than ...").
support::Result<Manifest> ReadManifestFile(std::string_view path, std::size_t maxBytes);

}  // namespace engineio
