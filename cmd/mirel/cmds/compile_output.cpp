#include "cmd/mirel/cmds/compile_output.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <string_view>

#include "support/lines.h"

namespace mirel {

namespace {

constexpr auto kReplace = nlohmann::json::error_handler_t::replace;

std::string joined(const std::vector<std::string>& items) { return fmt::format("{}", fmt::join(items, ", ")); }

// The text of a value without objects (a string, a number, null), or of an
// object key. Bytes that are not UTF-8 are shown, not refused.
template <class Json>
std::string scalar_text(const Json& value) {
  return value.dump(-1, ' ', false, kReplace);
}

// The key that names a node that is no object: its JSON text without
// double quotation marks, any object inside written with sorted keys.
template <class Json>
std::string bare_node_key(const Json& node) {
  std::string key = node.is_string() ? scalar_text(node) : nlohmann::json::parse(scalar_text(node)).dump();
  std::erase(key, '"');
  return key;
}

template <class Json>
void strip(Json& value) {
  if (value.is_array()) {
    for (Json& element : value) strip(element);
    return;
  }
  if (!value.is_object()) return;
  value.erase("location");
  value.erase("end_location");
  if (auto node = value.find("node"); node != value.end()) {
    Json moved = std::move(*node);
    value.erase(node);
    if (moved.is_object()) {
      for (auto& [key, member] : moved.items()) value[key] = std::move(member);
    } else {
      value[bare_node_key(moved)] = nullptr;
    }
  }
  for (auto& [key, member] : value.items()) strip(member);
}

}  // namespace

void strip_locations(nlohmann::json& value) { strip(value); }

std::string json_string(std::string_view text) {
  const std::string quoted = scalar_text(nlohmann::json(text));
  // The writer escapes only C0 controls; DEL and the C1 controls (C2 80 to
  // C2 9F in UTF-8) would reach a terminal raw.
  std::string out;
  out.reserve(quoted.size());
  for (std::size_t i = 0; i < quoted.size(); ++i) {
    const auto c = static_cast<unsigned char>(quoted[i]);
    if (c == 0x7f) {
      out += "\\u007f";
    } else if (c == 0xc2 && i + 1 < quoted.size() && (static_cast<unsigned char>(quoted[i + 1]) & 0xe0) == 0x80) {
      out += fmt::format("\\u{:04x}", static_cast<unsigned char>(quoted[++i]));
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

std::string parse_error_object(const std::vector<std::string>& items) {
  return "{\n\"errors\": [" + joined(items) + "]\n}\n";
}

std::string compile_error_object(std::string_view error_text) {
  std::vector<std::string> items;
  for (std::string_view line : support::SplitLines(error_text)) items.push_back(json_string(line));
  return "{\"errors\": [" + joined(items) + "]}\n\n";
}

void print_listing(std::ostream& out, const ListingTable& table) {
  for (const auto& [name, lines] : table) {
    out << "# " << name << '\n';
    for (const auto& [index, text] : lines) out << index << ": " << text << '\n';
  }
}

}  // namespace mirel
