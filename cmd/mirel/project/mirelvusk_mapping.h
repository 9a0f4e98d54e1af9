#pragma once
// The one rule by which a TOML document is mapped onto the project file's
// records, with the fault messages users see and the block that places a
// fault in the file.
//
// A record is read from a table (entries in document order, keys compared
// exactly, unknown keys skipped whatever they hold, every field required)
// or from an array of its values in field order; the first fault ends the
// mapping, and a missing key is found only after the whole table was seen.
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <toml++/toml.h>

namespace mirel::vusk_mapping {

// A fault of the mapping: its message and where it lies. A fault with no
// region (the root table, a table only implied by a deeper header) is named
// by the dotted path of the keys that lead to it.
struct MappingFault {
  std::string message;
  std::optional<toml::source_region> at;
  std::string path;
};
// Nothing on success.
using Mapped = std::optional<MappingFault>;

// Reads one value into its field; path is the value's dotted key path.
using ValueReader = std::function<Mapped(const toml::node& value, const std::string& path)>;

struct FieldReader {
  std::string_view key;
  ValueReader read;
};

// A record: its name ("MirelvuskTarget") and its fields in declaration order.
struct RecordReader {
  std::string_view name;
  std::span<const FieldReader> fields;
};

// Maps a table, an array or any other value onto the record's fields.
Mapped map_record(const toml::node& value, const std::string& path, const RecordReader& record);

// A text field: TOML strings only.
Mapped read_text(const toml::node& value, const std::string& path, std::string& out);

// An enumeration given as its name (one of names, exactly) or as a table of
// one entry, the name, holding an empty table. Sets index on success.
Mapped read_variant(const toml::node& value, const std::string& path, std::span<const std::string_view> names,
                    std::size_t& index);

// The kind and value of a TOML value as the type messages word it:
// string "a\"b", integer `2`, floating point `1.5`, boolean `true`,
// sequence, map.
std::string kind_found(const toml::node& value);

// The fault's message, preceded by "line L, column C:", the source line and
// carets under the faulty text when it has a region, else followed by
// " in <path>" when the path is not empty.
std::string place_fault(std::string_view text, const MappingFault& fault);

}  // namespace mirel::vusk_mapping
