#pragma once
// The compiler's back end as mirel's commands use it: the manifest builder
// and the code generator's function listings, reached through one small
// record of calls. The commands hold no other tie to them, so the program's
// own back end is wired in one place (program_backend) and tests hand in
// their own.
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "diagnostics/errors.h"
#include "manifest/formats.h"
#include "manifest/manifest.h"
#include "manifest/yaml_form.h"
#include "parser/ast.h"

namespace mirel {

// A built manifest written in one of the manifest formats: the manifest
// file's exact bytes (the JSON text indented by two blanks without a final
// line feed, the YAML emitter's text, or the ZUNA bytes), handed to the
// pieces sink in order, in one piece or several.
using ManifestWriter = std::function<void(manifest::ManifestFormat, const manifest::ManifestPieces&)>;

// One instruction of a compiled function: its index from 0 and its
// assembly text.
using ListingLine = std::pair<std::uint64_t, std::string>;
// Functions by full name ("//main", "Coin/worth"), in byte order of the
// names, each with its instructions in order.
using ListingTable = std::map<std::string, std::vector<ListingLine>>;

struct CompilerBackend {
  // Builds the manifest of a module's parsed files, routines and methods in
  // the given code form; when listings is not null, also fills it with every
  // function's listing, decoded from its final bytecode, of the same
  // compile. The compiler's errors come back as values: the command words
  // them for a log, or for the error object of --ast.
  std::function<std::expected<ManifestWriter, diagnostics::LocatedErrors>(const std::vector<parser::ParsedFile>&,
                                                                          manifest::BinFormat, ListingTable* listings)>
      compile_manifest;
  // Whether the command leaves its syntax trees to the end of the process
  // instead of freeing them: the program's own back end, whose process
  // ends right after, does (and leaves its module too).
  bool leaves_trees_to_exit = false;
};

// Compiles a module's files and builds its manifest, routines and methods
// in the given code form; when listings is not null, also fills it as
// CompilerBackend does. The compiler's errors come back unchanged ("no
// source files to compile" for none).
diagnostics::LocatedResult<manifest::Manifest> compile_module_manifest(const std::vector<parser::ParsedFile>& files,
                                                                       manifest::BinFormat format,
                                                                       ListingTable* listings = nullptr);

// The back end this program is built with.
const CompilerBackend& program_backend();

}  // namespace mirel
