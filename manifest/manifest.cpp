/*
 * Tells a payload's kind and dependencies by visiting its variant, and copies payloads into
 * Element records numbered by position.
 */
#include "manifest/manifest.h"

#include <type_traits>

namespace manifest {

std::string_view element_kind(const ElementData& data) {
  return std::visit(
      [](const auto& d) -> std::string_view {
        using T = std::decay_t<decltype(d)>;
        if constexpr (std::is_same_v<T, BuiltState>) {
          return "state";
        } else if constexpr (std::is_same_v<T, BuiltRoutine>) {
          // Both share one payload type, so the class name decides.
          return d.class_name.empty() ? "routine" : "method";
        } else if constexpr (std::is_same_v<T, BuiltConstant>) {
          return "constant";
        } else if constexpr (std::is_same_v<T, BuiltTypedef>) {
          return "typedef";
        } else {
          // A type added to the variant fails to compile here until it gets its own branch.
          static_assert(std::is_same_v<T, BuiltClass>);
          return "class";
        }
      },
      data);
}

const Deps& element_deps(const ElementData& data) {
  // Static, because it is returned by reference for constants. Other results point into data and
  // live only as long as it does.
  static const Deps kNone;
  return std::visit(
      [](const auto& d) -> const Deps& {
        if constexpr (std::is_same_v<std::decay_t<decltype(d)>, BuiltConstant>) {
          return kNone;
        } else {
          return d.deps;
        }
      },
      data);
}

Element element_kind_record(const ElementData& data) {
  return Element{.ptr = std::nullopt, .deps = element_deps(data), .kind = std::string(element_kind(data)), .data = data};
}

std::vector<Element> manifest_elements(const Manifest& manifest, std::uint64_t first) {
  std::vector<Element> out;
  out.reserve(manifest.elements.size());
  for (const ElementData& data : manifest.elements) {
    Element& e = out.emplace_back(element_kind_record(data));
    // out already holds this element, hence the minus 1: with first = 10 the third gets 10 + (3 -
    // 1) = 12.
    e.ptr = first + (out.size() - 1);
  }
  return out;
}

}  // namespace manifest
