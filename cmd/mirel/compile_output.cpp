/*
 * Builds the texts that a compile run shows: syntax trees without places, error objects and
 * listings. A tree passes from the parser's JSON text into a JSON value, is stripped in place and
 * is then dumped with two-blank indentation.
 */
#include "cmd/mirel/compile_output.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <exception>
#include <string_view>

#include "cmd/mirel/testing/lines.h"
#include "parser/ast_json.h"
#include "support/invariant.h"

namespace mirel {

namespace {

std::string joined(const std::vector<std::string>& items) { return fmt::format("{}", fmt::join(items, ", ")); }

// The tree as the parser writes it, read back into a value whose objects
// keep their keys in byte order.
nlohmann::json syntax_tree(const parser::ParsedFile& file) {
  try {
    return nlohmann::json::parse(parser::parsed_file_json_text(file));
  } catch (const std::exception& e) {
    // The text comes from the program's own parser, so a failure to read it back is handled as a
    // broken invariant and not as an error for the caller.
    support::Abort(fmt::format("writing the syntax tree of {} as JSON: {}", file.file_name, e.what()));
  }
}

}  // namespace

// Works in place and from the top down: {"location": 1, "node": {"a": 2}} becomes {"a": 2}.
void strip_locations(nlohmann::json& value) {
  if (value.is_array()) {
    for (nlohmann::json& element : value) strip_locations(element);
    return;
  }
  if (!value.is_object()) return;
  value.erase("location");
  value.erase("end_location");
  if (auto node = value.find("node"); node != value.end()) {
    // The value is moved out first because erasing the member would destroy it.
    nlohmann::json moved = std::move(*node);
    value.erase(node);
    if (moved.is_object()) {
      // A moved member replaces one of the same key. The erasures above have already run, so a
      // "location" or "node" that arrives here stays at this level; only its value is visited
      // below.
      for (auto& [key, member] : moved.items()) value[key] = std::move(member);
    } else {
      // A node that is the string "X" becomes the key X, and the array ["a",1] becomes [a,1].
      std::string key = moved.dump();
      std::erase(key, '"');
      value[key] = nullptr;
    }
  }
  for (auto& [key, member] : value.items()) strip_locations(member);
}

std::string json_string(std::string_view text) {
  // The texts come from UTF-8 sources; a stray byte must not end the run.
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string syntax_trees_text(const std::vector<parser::ParsedFile>& files) {
  std::vector<std::string> trees;
  trees.reserve(files.size());
  for (const parser::ParsedFile& file : files) {
    nlohmann::json tree = syntax_tree(file);
    strip_locations(tree);
    trees.push_back(tree.dump(2, ' ', false, nlohmann::json::error_handler_t::replace));
  }
  return "[" + joined(trees) + "]\n";
}

// The items are inserted as they stand, so each must already be JSON text; compile_error_object
// quotes its lines itself.
std::string parse_error_object(const std::vector<std::string>& items) {
  return "{\n\"errors\": [" + joined(items) + "]\n}\n";
}

std::string compile_error_object(std::string_view error_text) {
  std::vector<std::string> items;
  for (std::string_view line : testing::split_lines(error_text)) items.push_back(json_string(line));
  return "{\"errors\": [" + joined(items) + "]}\n\n";
}

void print_listing(std::ostream& out, const ListingTable& table) {
  for (const auto& [name, lines] : table) {
    out << "# " << name << '\n';
    for (const auto& [index, text] : lines) out << index << ": " << text << '\n';
  }
}

}  // namespace mirel
