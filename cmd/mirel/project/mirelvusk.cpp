/*
 * Loads the project file's text and, as a separate step, turns such text into a MirelVusk. Each
 * map function lists readers bound to the members of one record and hands them to map_record,
 * which picks the reader for each key. A reader for a nested record calls that record's map
 * function, so the calls follow the shape of the document and the dotted path grows with them. The
 * first fault ends the mapping and passes back up unchanged to parse_mirelvusk, which places it in
 * the text.
 */
#include "cmd/mirel/project/mirelvusk.h"

#include <array>
#include <filesystem>
#include <utility>

#include "cmd/mirel/project/mirelvusk_mapping.h"
#include "cmd/mirel/project/sources.h"
#include "common/unicode/unicode.h"
#include "support/readfile.h"

namespace mirel {

namespace {

using vusk_mapping::FieldReader;
using vusk_mapping::Mapped;
using vusk_mapping::RecordReader;

// The reader holds a reference to out, so it must not outlive the record; the map functions use
// theirs only within their own call.
FieldReader text_field(std::string_view key, std::string& out) {
  return {key, [&out](const toml::node& value, const std::string& path) {
            return vusk_mapping::read_text(value, path, out);
          }};
}

// The position in names becomes the enumerator, so names must list the values in the enum's order,
// from 0: a match on the second name gives the value 1. A fault leaves out at its default. names
// is held by reference and must outlive the reader.
template <class Enum, std::size_t N>
FieldReader variant_field(std::string_view key, const std::array<std::string_view, N>& names, Enum& out) {
  return {key, [&names, &out](const toml::node& value, const std::string& path) {
            std::size_t index = 0;
            auto fault = vusk_mapping::read_variant(value, path, names, index);
            if (!fault) out = static_cast<Enum>(index);
            return fault;
          }};
}

template <class Record>
FieldReader record_field(std::string_view key, Mapped (*map)(const toml::node&, const std::string&, Record&),
                         Record& out) {
  return {key, [map, &out](const toml::node& value, const std::string& path) { return map(value, path, out); }};
}

Mapped map_mirel(const toml::node& value, const std::string& path, MirelvuskMirel& out) {
  const FieldReader fields[] = {text_field("version", out.version)};
  return vusk_mapping::map_record(value, path, RecordReader{"MirelvuskMirel", fields});
}

// The order of this list matters. Of several missing fields the first one listed is reported, and
// a module written as an array is filled by position, name first; fewer than five elements are a
// fault, further ones are ignored.
Mapped map_module(const toml::node& value, const std::string& path, MirelvuskModule& out) {
  const FieldReader fields[] = {
      text_field("name", out.name),       text_field("version", out.version),
      text_field("license", out.license), text_field("repository", out.repository),
      text_field("authors", out.authors),
  };
  return vusk_mapping::map_record(value, path, RecordReader{"MirelvuskModule", fields});
}

Mapped map_xaro(const toml::node& value, const std::string& path, MirelvuskTargetXaro& out) {
  // format is required although the record has a default for it: map_record reports any listed key
  // that the table lacks.
  const FieldReader fields[] = {
      variant_field("format", manifest::kManifestFormatNames, out.format),
      text_field("output", out.output),
  };
  return vusk_mapping::map_record(value, path, RecordReader{"MirelvuskTargetXaro", fields});
}

Mapped map_volm(const toml::node& value, const std::string& path, MirelvuskTargetVolm& out) {
  const FieldReader fields[] = {variant_field("format", manifest::kBinFormatNames, out.format)};
  return vusk_mapping::map_record(value, path, RecordReader{"MirelvuskTargetVolm", fields});
}

Mapped map_target(const toml::node& value, const std::string& path, MirelvuskTarget& out) {
  const FieldReader fields[] = {
      text_field("os", out.os),
      text_field("arch", out.arch),
      record_field("xaro", map_xaro, out.xaro),
      record_field("volm", map_volm, out.volm),
  };
  return vusk_mapping::map_record(value, path, RecordReader{"MirelvuskTarget", fields});
}

Mapped map_mirelvusk(const toml::node& root, MirelVusk& out) {
  const FieldReader fields[] = {
      record_field("mirel", map_mirel, out.mirel),
      record_field("module", map_module, out.module),
      record_field("target", map_target, out.target),
  };
  // The empty path marks the root: child paths then start as "module", without a leading dot, and
  // a key missing here is reported without a place in the file.
  return vusk_mapping::map_record(root, "", RecordReader{"MirelVusk", fields});
}

}  // namespace

support::Result<MirelvuskFile> read_mirelvusk(std::string_view path) {
  std::string folder = project_folder(path);
  // Built before folder is moved into the result below.
  const std::string file = (std::filesystem::path(folder) / "mirel.vusk").string();
  auto text = support::ReadWholeFile(file, kMaxSourceBytes);
  if (!text) return support::Fail(text.error());
  // Checked here because parse_mirelvusk does not tell bad encoding apart from other syntax
  // errors.
  if (!common::unicode::IsValidUtf8(*text)) return support::Fail("file is not valid UTF-8");
  return MirelvuskFile{std::move(*text), std::move(folder)};
}

std::expected<MirelVusk, std::string> parse_mirelvusk(std::string_view text) {
  toml::table root;
  try {
    // Throws on a syntax error or a repeated key; the catch turns that into the same placed
    // message as a mapping fault, with no path.
    root = toml::parse(text);
  } catch (const toml::parse_error& error) {
    return std::unexpected(vusk_mapping::place_fault(
        text, vusk_mapping::MappingFault{std::string(error.description()), error.source(), {}}));
  }
  MirelVusk out;
  // The fault's line and column refer to this same text. An empty text parses to an empty root and
  // fails with just "missing field" and the name mirel. A partly filled out is dropped.
  if (auto fault = map_mirelvusk(root, out)) return std::unexpected(vusk_mapping::place_fault(text, *fault));
  return out;
}

}  // namespace mirel
