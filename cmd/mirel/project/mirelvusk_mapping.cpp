#include "cmd/mirel/project/mirelvusk_mapping.h"

#include <algorithm>
#include <tuple>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "common/unicode/unicode.h"
#include "support/format.h"

namespace mirel::vusk_mapping {

namespace {

bool before(const toml::source_position& a, const toml::source_position& b) {
  return std::tie(a.line, a.column) < std::tie(b.line, b.column);
}

bool within(const toml::source_position& p, const toml::source_region& r) {
  return !before(p, r.begin) && before(p, r.end);
}

// Whether a table can be shown in the file. The reader gives a table that a
// deeper header only implies ([target.xaro] without [target]) the region of
// that header; such a table has a key of its own inside its region.
bool placed_table(const toml::table& table, const std::string& path) {
  if (path.empty() || table.source().begin.line == 0) return false;  // the root
  if (table.is_inline()) return true;
  return std::none_of(table.begin(), table.end(),
                      [&](const auto& entry) { return within(entry.first.source().begin, table.source()); });
}

MappingFault fault_at(const toml::node& value, const std::string& path, std::string message) {
  const bool placed = value.is_table() ? placed_table(*value.as_table(), path) : value.source().begin.line != 0;
  if (!placed) return MappingFault{std::move(message), std::nullopt, path};
  return MappingFault{std::move(message), value.source(), path};
}

bool bare_key(std::string_view key) {
  return !key.empty() && std::all_of(key.begin(), key.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

// The text between double quotes, with quotes, backslashes and control
// characters escaped as JSON writes them. Called by its full name: for a
// std::string, std::quoted is a candidate too.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const auto rune = common::unicode::DecodeRune(text, i);
    switch (rune.value) {
      case U'"': out += "\\\""; break;
      case U'\\': out += "\\\\"; break;
      case U'\b': out += "\\b"; break;
      case U'\f': out += "\\f"; break;
      case U'\n': out += "\\n"; break;
      case U'\r': out += "\\r"; break;
      case U'\t': out += "\\t"; break;
      default:
        if (common::unicode::IsControl(rune.value)) {
          out += fmt::format("\\u{:04x}", static_cast<unsigned>(rune.value));
        } else {
          out.append(text.substr(i, rune.size));
        }
    }
    i += rune.size;
  }
  return out + "\"";
}

std::string child_path(const std::string& path, std::string_view key) {
  const std::string part = bare_key(key) ? std::string(key) : vusk_mapping::quoted(key);
  return path.empty() ? part : path + "." + part;
}

// A table's entries in document order (the reader keeps them by key).
std::vector<std::pair<const toml::key*, const toml::node*>> in_document_order(const toml::table& table) {
  std::vector<std::pair<const toml::key*, const toml::node*>> entries;
  for (const auto& [key, value] : table) entries.emplace_back(&key, &value);
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    if (before(a.first->source().begin, b.first->source().begin)) return true;
    if (before(b.first->source().begin, a.first->source().begin)) return false;
    return before(a.second->source().begin, b.second->source().begin);
  });
  return entries;
}

std::string missing_field(std::string_view key) { return fmt::format("missing field `{}`", key); }

Mapped map_table(const toml::table& table, const std::string& path, const RecordReader& record) {
  std::vector<bool> filled(record.fields.size(), false);
  for (const auto& [key, value] : in_document_order(table)) {
    for (std::size_t i = 0; i < record.fields.size(); ++i) {
      if (record.fields[i].key != key->str()) continue;
      if (auto fault = record.fields[i].read(*value, child_path(path, key->str()))) return fault;
      filled[i] = true;
      break;
    }
  }
  for (std::size_t i = 0; i < record.fields.size(); ++i) {
    if (!filled[i]) return fault_at(table, path, missing_field(record.fields[i].key));
  }
  return std::nullopt;
}

// The kind of a value as the enumeration messages name it.
std::string_view enum_kind(const toml::node& value) {
  switch (value.type()) {
    case toml::node_type::string: return "string";
    case toml::node_type::integer: return "integer";
    case toml::node_type::floating_point: return "float";
    case toml::node_type::boolean: return "boolean";
    case toml::node_type::date:
    case toml::node_type::time:
    case toml::node_type::date_time: return "datetime";
    case toml::node_type::table: return "table";
    default: break;
  }
  // An array of tables is written with [[headers]]; its tables are not
  // inline, unlike those of an array value that holds inline tables.
  const toml::array& array = *value.as_array();
  const bool of_tables = !array.empty() && std::all_of(array.begin(), array.end(), [](const toml::node& element) {
    return element.is_table() && !element.as_table()->is_inline();
  });
  return of_tables ? "array of tables" : "array";
}

MappingFault unknown_variant(std::string_view found, std::span<const std::string_view> names,
                             std::optional<toml::source_region> at, const std::string& path) {
  std::string expected;
  for (const auto name : names) expected += fmt::format("{}`{}`", expected.empty() ? "" : ", ", name);
  return MappingFault{fmt::format("unknown variant `{}`, expected one of {}", support::EscapeControls(found), expected),
                      at, path};
}

std::optional<std::size_t> variant_index(std::string_view text, std::span<const std::string_view> names) {
  const auto it = std::find(names.begin(), names.end(), text);
  if (it == names.end()) return std::nullopt;
  return static_cast<std::size_t>(it - names.begin());
}

// The text of line number `line` (from 1), without its line break.
std::string_view source_line(std::string_view text, std::size_t line) {
  std::size_t start = 0;
  for (std::size_t n = 1; n < line; ++n) {
    const auto nl = text.find('\n', start);
    if (nl == std::string_view::npos) return {};
    start = nl + 1;
  }
  auto rest = text.substr(start);
  rest = rest.substr(0, rest.find('\n'));
  if (!rest.empty() && rest.back() == '\r') rest.remove_suffix(1);
  return rest;
}

// The line as a message shows it: its control characters escaped
// (support::EscapeControls), but tabs kept, so that the carets line up.
std::string shown_line(std::string_view line) {
  std::string out;
  for (std::size_t from = 0;;) {
    const std::size_t tab = line.find('\t', from);
    out += support::EscapeControls(line.substr(from, tab == std::string_view::npos ? tab : tab - from));
    if (tab == std::string_view::npos) return out;
    out += '\t';
    from = tab + 1;
  }
}

// The columns that the character at byte i of the line takes once shown.
std::size_t shown_width(std::string_view line, std::size_t i) {
  const auto rune = common::unicode::DecodeRune(line, i);
  return common::unicode::RuneCount(shown_line(line.substr(i, rune.size)));
}

// Blanks up to the column (tabs kept, so the carets line up), then one caret
// per column that the region's characters on that line take in the shown
// line; a region without extent marks its one character.
std::string caret_line(std::string_view line, const toml::source_region& at) {
  std::string out;
  std::size_t column = 1;
  std::size_t i = 0;
  for (; i < line.size() && column < at.begin.column; ++column) {
    const auto rune = common::unicode::DecodeRune(line, i);
    if (rune.value == U'\t') {
      out += '\t';
    } else {
      out.append(shown_width(line, i), ' ');
    }
    i += rune.size;
  }
  // The columns of the next n characters; past the line's end one each.
  const auto columns = [&](std::size_t n) {
    std::size_t width = 0;
    for (std::size_t j = i; n > 0; --n) {
      if (j >= line.size()) return width + n;
      width += shown_width(line, j);
      j += common::unicode::DecodeRune(line, j).size;
    }
    return width;
  };
  std::size_t width = columns(1);
  if (at.end.line == at.begin.line && at.end.column > at.begin.column) {
    width = columns(at.end.column - at.begin.column);
  } else if (at.end.line > at.begin.line) {
    width = std::max<std::size_t>(1, columns(common::unicode::RuneCount(line.substr(i))));
  }
  return out + std::string(width, '^');
}

}  // namespace

Mapped map_record(const toml::node& value, const std::string& path, const RecordReader& record) {
  const std::size_t count = record.fields.size();
  switch (value.type()) {
    case toml::node_type::table: return map_table(*value.as_table(), path, record);
    case toml::node_type::array: {
      const toml::array& array = *value.as_array();
      if (array.size() < count) {
        return fault_at(value, path,
                        fmt::format("invalid length {}, expected struct {} with {} element{}", array.size(),
                                    record.name, count, count == 1 ? "" : "s"));
      }
      for (std::size_t i = 0; i < count; ++i) {
        if (auto fault = record.fields[i].read(*array.get(i), fmt::format("{}[{}]", path, i))) return fault;
      }
      return std::nullopt;
    }
    // A date-time stands for a table that holds none of the keys.
    case toml::node_type::date:
    case toml::node_type::time:
    case toml::node_type::date_time: return fault_at(value, path, missing_field(record.fields.front().key));
    default:
      return fault_at(value, path, fmt::format("invalid type: {}, expected struct {}", kind_found(value), record.name));
  }
}

Mapped read_text(const toml::node& value, const std::string& path, std::string& out) {
  if (const auto* text = value.as_string()) {
    out = text->get();
    return std::nullopt;
  }
  return fault_at(value, path, fmt::format("invalid type: {}, expected a string", kind_found(value)));
}

Mapped read_variant(const toml::node& value, const std::string& path, std::span<const std::string_view> names,
                    std::size_t& index) {
  if (const auto* text = value.as_string()) {
    const auto found = variant_index(text->get(), names);
    if (!found) return unknown_variant(text->get(), names, value.source(), path);
    index = *found;
    return std::nullopt;
  }
  const auto* table = value.as_table();
  if (table == nullptr) return fault_at(value, path, "wanted string or table");
  if (table->empty()) return fault_at(value, path, "wanted exactly 1 element, found 0 elements");
  if (table->size() > 1) return fault_at(value, path, "wanted exactly 1 element, more than 1 element");
  const auto entry = table->cbegin();
  const toml::key& key = entry->first;
  const toml::node& tagged = entry->second;
  const auto found = variant_index(key.str(), names);
  if (!found) return unknown_variant(key.str(), names, key.source(), path);
  const std::string tagged_path = child_path(path, key.str());
  if (!tagged.is_table())
    return fault_at(tagged, tagged_path, fmt::format("expected table, found {}", enum_kind(tagged)));
  if (!tagged.as_table()->empty()) return fault_at(tagged, tagged_path, "expected empty table");
  index = *found;
  return std::nullopt;
}

std::string kind_found(const toml::node& value) {
  switch (value.type()) {
    case toml::node_type::string: return "string " + vusk_mapping::quoted(value.as_string()->get());
    case toml::node_type::integer: return fmt::format("integer `{}`", value.as_integer()->get());
    case toml::node_type::floating_point: return fmt::format("floating point `{}`", value.as_floating_point()->get());
    case toml::node_type::boolean: return fmt::format("boolean `{}`", value.as_boolean()->get());
    case toml::node_type::array: return "sequence";
    default: return "map";  // tables and the date and time kinds
  }
}

std::string place_fault(std::string_view text, const MappingFault& fault) {
  if (!fault.at || fault.at->begin.line == 0) {
    return fault.path.empty() ? fault.message : fmt::format("{} in {}", fault.message, fault.path);
  }
  const auto line = source_line(text, fault.at->begin.line);
  return fmt::format("line {}, column {}:\n{}\n{}\n{}", fault.at->begin.line, fault.at->begin.column, shown_line(line),
                     caret_line(line, *fault.at), fault.message);
}

}  // namespace mirel::vusk_mapping
