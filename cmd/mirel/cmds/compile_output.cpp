#include "cmd/mirel/cmds/compile_output.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <exception>
#include <string_view>

#include "parser/ast_json.h"
#include "support/lines.h"

namespace mirel {

namespace {

using OrderedJson = nlohmann::ordered_json;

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

// Writes indented JSON laid out as nlohmann's dump(2) lays it out, with
// every object's keys in byte order, in pieces rather than as one text: a
// deeply nested tree's indentation alone can take hundreds of megabytes.
class IndentedWriter {
 public:
  explicit IndentedWriter(std::ostream& out) : out_(out) {}
  // What was written before a failure (out of memory) is not printed.
  ~IndentedWriter() {
    if (std::uncaught_exceptions() == 0) flush();
  }
  IndentedWriter(const IndentedWriter&) = delete;
  IndentedWriter& operator=(const IndentedWriter&) = delete;

  void text(std::string_view t) {
    buffer_.append(t);
    if (buffer_.size() >= kChunk) flush();
  }

  void value(const OrderedJson& v, std::size_t depth) {
    if (v.is_object() && !v.empty()) {
      using Member = OrderedJson::object_t::value_type;
      std::vector<const Member*> members;
      members.reserve(v.size());
      for (const Member& member : v.get_ref<const OrderedJson::object_t&>()) members.push_back(&member);
      std::ranges::sort(members, {}, [](const Member* m) -> const std::string& { return m->first; });
      text("{\n");
      for (std::size_t i = 0; i < members.size(); ++i) {
        if (i > 0) text(",\n");
        indent(depth + 1);
        text(scalar_text(OrderedJson(members[i]->first)));
        text(": ");
        value(members[i]->second, depth + 1);
      }
      close(depth, "}");
    } else if (v.is_array() && !v.empty()) {
      text("[\n");
      for (std::size_t i = 0; i < v.size(); ++i) {
        if (i > 0) text(",\n");
        indent(depth + 1);
        value(v[i], depth + 1);
      }
      close(depth, "]");
    } else {
      text(scalar_text(v));
    }
  }

  void flush() {
    out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    buffer_.clear();
  }

 private:
  static constexpr std::size_t kChunk = std::size_t{1} << 20;

  void indent(std::size_t depth) { buffer_.append(2 * depth, ' '); }
  void close(std::size_t depth, std::string_view bracket) {
    text("\n");
    indent(depth);
    text(bracket);
  }

  std::ostream& out_;
  std::string buffer_;
};

}  // namespace

void strip_locations(nlohmann::json& value) { strip(value); }

std::string json_string(std::string_view text) { return scalar_text(nlohmann::json(text)); }

void write_syntax_trees(std::ostream& out, const std::vector<parser::ParsedFile>& files) {
  IndentedWriter writer(out);
  writer.text("[");
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (i > 0) writer.text(", ");
    // The parser's own value of the tree, stripped in place: built once,
    // and its text only ever exists in pieces.
    OrderedJson tree = parser::serialize_parsed_file_json(files[i]);
    strip(tree);
    writer.value(tree, 0);
  }
  writer.text("]\n");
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
