#include "engineio/yaml.h"

#include <fmt/format.h>

#include "support/format.h"
#include "support/strconv.h"

namespace engineio {

namespace {

// Adds the size of node, expanded, to budget's spending: one per node plus
// the bytes of scalars and keys. Stops as soon as the budget is spent, so a
// tree of aliases of aliases is never walked in full.
bool fitsExpanded(const YAML::Node& node, std::size_t& left) {
  const std::size_t own = 1 + (node.IsScalar() ? node.Scalar().size() : 0);
  if (own > left) return false;
  left -= own;
  if (node.IsSequence()) {
    for (const YAML::Node& e : node) {
      if (!fitsExpanded(e, left)) return false;
    }
  } else if (node.IsMap()) {
    for (const auto& kv : node) {
      if (!fitsExpanded(kv.first, left) || !fitsExpanded(kv.second, left)) return false;
    }
  }
  return true;
}

}  // namespace

support::Result<YAML::Node> ParseYAML(std::string_view data) {
  try {
    YAML::Node node = YAML::Load(std::string(data));
    std::size_t budget = kYAMLExpansion * data.size() + 4096;
    if (!fitsExpanded(node, budget)) return support::Fail("yaml: document too large after expanding aliases");
    return node;
  } catch (const YAML::Exception& e) {
    return support::Failf("yaml: {}", e.what());
  }
}

support::Result<std::string> EmitYAML(const YAML::Node& node) {
  try {
    YAML::Emitter out;
    out.SetIndent(2);
    out << node;
    if (!out.good()) return support::Failf("yaml: {}", out.GetLastError());
    std::string text = out.c_str();
    text += '\n';
    return text;
  } catch (const YAML::Exception& e) {
    return support::Failf("yaml: {}", e.what());
  }
}

support::Error YAMLTypeError(const YAML::Node& got, std::string_view type) {
  std::string what;
  switch (got.Type()) {
    case YAML::NodeType::Sequence: what = "!!seq"; break;
    case YAML::NodeType::Map: what = "!!map"; break;
    case YAML::NodeType::Scalar: what = "!!str " + support::QuoteValue(got.Scalar(), "`"); break;
    default: what = "!!null"; break;
  }
  return support::Error(fmt::format("yaml: line {}: cannot unmarshal {} into {}", got.Mark().line + 1, what, type));
}

support::Status ReadYAML(const YAML::Node& n, std::string& out) {
  if (!n.IsDefined() || n.IsNull()) return {};
  if (!n.IsScalar()) return support::Fail(YAMLTypeError(n, "string"));
  out = n.Scalar();
  return {};
}

support::Status ReadYAML(const YAML::Node& n, std::uint64_t& out) {
  if (!n.IsDefined() || n.IsNull()) return {};
  // A quoted scalar ("!" tag) is text, not a number.
  if (!n.IsScalar() || n.Tag() == "!") return support::Fail(YAMLTypeError(n, "uint64"));
  auto v = support::ParseUint(n.Scalar());
  if (!v) return support::Fail(YAMLTypeError(n, "uint64"));
  out = *v;
  return {};
}

}  // namespace engineio
