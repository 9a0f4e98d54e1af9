#pragma once
// YAML as the stored forms use it (yaml-cpp): a reader and a writer whose
// errors are values, and typed readers. Record keys are matched exactly; a
// null leaves the target as it is; a quoted scalar is always text.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <yaml-cpp/yaml.h>

#include "support/error.h"

namespace engineio {

// The first document of the text; a null node when the text holds none.
// Fails with "yaml: " and the parser's message. An alias shares its anchor's
// node, but every reader copies what it reads: a document whose text and
// nodes, counted once per alias, pass kYAMLExpansion times the input's
// length (plus a small allowance) is refused with "yaml: document too large
// after expanding aliases".
support::Result<YAML::Node> ParseYAML(std::string_view data);
inline constexpr std::size_t kYAMLExpansion = 4;
// Block style, indented by two.
support::Result<std::string> EmitYAML(const YAML::Node& node);

// "yaml: line N: cannot unmarshal !!seq into <type>"; a scalar shows as
// "!!str `text`".
support::Error YAMLTypeError(const YAML::Node& got, std::string_view type);

support::Status ReadYAML(const YAML::Node& n, std::string& out);
// Decimal digits only, in a plain (unquoted) scalar.
support::Status ReadYAML(const YAML::Node& n, std::uint64_t& out);

// A list: null gives the absent list, a sequence a present one. On failure
// out is unchanged.
template <class T>
support::Status ReadYAML(const YAML::Node& n, std::optional<std::vector<T>>& out) {
  if (!n.IsDefined() || n.IsNull()) {
    out.reset();
    return {};
  }
  if (!n.IsSequence()) return support::Fail(YAMLTypeError(n, "list"));
  std::vector<T> items;
  items.reserve(n.size());
  for (const YAML::Node& e : n) {
    if (auto st = ReadYAML(e, items.emplace_back()); !st) return st;
  }
  out = std::move(items);
  return {};
}

// A list as a block sequence ([] when empty), or null when absent.
template <class T>
YAML::Node ListYAML(const std::optional<std::vector<T>>& list) {
  if (!list) return YAML::Node(YAML::NodeType::Null);
  YAML::Node seq(YAML::NodeType::Sequence);
  // An empty block sequence would be written on a line of its own.
  if (list->empty()) seq.SetStyle(YAML::EmitterStyle::Flow);
  for (const T& e : *list) seq.push_back(e);
  return seq;
}

}  // namespace engineio
