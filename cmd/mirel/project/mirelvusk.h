#pragma once
// The project file "mirel.vusk": a TOML document naming the module to
// compile and the target settings, read into plain records.
#include <expected>
#include <string>
#include <string_view>

#include "manifest/formats.h"
#include "support/error.h"

namespace mirel {

struct MirelvuskMirel {
  std::string version;
  bool operator==(const MirelvuskMirel&) const = default;
};

struct MirelvuskModule {
  std::string name;
  std::string version;
  std::string license;
  std::string repository;
  std::string authors;
  bool operator==(const MirelvuskModule&) const = default;
};

struct MirelvuskTargetXaro {
  manifest::ManifestFormat format = manifest::ManifestFormat::YAML;
  std::string output;  // the manifest file's base name
  bool operator==(const MirelvuskTargetXaro&) const = default;
};

struct MirelvuskTargetVolm {
  manifest::BinFormat format = manifest::BinFormat::BIN;
  bool operator==(const MirelvuskTargetVolm&) const = default;
};

struct MirelvuskTarget {
  std::string os;
  std::string arch;  // only "VOLM" is compiled
  MirelvuskTargetXaro xaro;
  MirelvuskTargetVolm volm;
  bool operator==(const MirelvuskTarget&) const = default;
};

struct MirelVusk {
  MirelvuskMirel mirel;
  MirelvuskModule module;
  MirelvuskTarget target;
  bool operator==(const MirelVusk&) const = default;
};

// The project file's text and the project folder (the path's folder by the
// rule of project_folder, as text, not joined with the file name).
struct MirelvuskFile {
  std::string text;
  std::string folder;
};

// Reads "mirel.vusk" in the project folder of path (the compile argument as
// typed, "" when there is none). Failures read as the system's text alone
// ("No such file or directory"), or "file is not valid UTF-8".
support::Result<MirelvuskFile> read_mirelvusk(std::string_view path);

// Maps the whole text onto MirelVusk. A failure is the text that follows
// "Error in mirel.vusk format: ": a syntax error, a repeated key or table,
// or the first fault of the mapping, each placed in the file (the line and
// column, the source line and carets) or, where it has no place, followed
// by the dotted path that leads to it.
std::expected<MirelVusk, std::string> parse_mirelvusk(std::string_view text);

}  // namespace mirel
