#include "engineio/yaml.h"

#include <fmt/format.h>

#include "support/strconv.h"

namespace engineio {

support::Result<YAML::Node> ParseYAML(std::string_view data) {
  try {
    return YAML::Load(std::string(data));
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
    case YAML::NodeType::Scalar: what = fmt::format("!!str `{}`", got.Scalar()); break;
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
