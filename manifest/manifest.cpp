#include "manifest/manifest.h"

#include <type_traits>

namespace manifest {

Element element_kind_record(const ElementData& data) {
  Element e{.ptr = std::nullopt, .deps = {}, .kind = {}, .data = data};
  std::visit(
      [&e](const auto& d) {
        using T = std::decay_t<decltype(d)>;
        if constexpr (std::is_same_v<T, StateSchema>) {
          e.kind = "state";
        } else if constexpr (std::is_same_v<T, RoutineSchema>) {
          e.kind = d.class_name.empty() ? "routine" : "method";
        } else if constexpr (std::is_same_v<T, ConstantSchema>) {
          e.kind = "constant";
        } else if constexpr (std::is_same_v<T, TypedefSchema>) {
          e.kind = "typedef";
        } else {
          static_assert(std::is_same_v<T, ClassSchema>);
          e.kind = "class";
        }
        if constexpr (!std::is_same_v<T, ConstantSchema>) e.deps = d.deps;
      },
      data);
  return e;
}

std::vector<Element> manifest_elements(const Manifest& manifest, std::uint64_t first) {
  std::vector<Element> out;
  out.reserve(manifest.elements.size());
  for (const ElementData& data : manifest.elements) {
    Element& e = out.emplace_back(element_kind_record(data));
    e.ptr = first + (out.size() - 1);
  }
  return out;
}

}  // namespace manifest
