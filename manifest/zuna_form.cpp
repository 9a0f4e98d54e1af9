/*
 * Turns a manifest, or a single record of it, into nested ZUNA packs. Each record function opens a
 * pack on the writer it is given, writes its fields without names and calls the functions of the
 * records inside it, so the call tree mirrors the nesting of the encoding. As position alone tells
 * one field from another, reordering or skipping a write changes the format. The whole manifest
 * and a lone element share one function for the element layout, so the two cannot drift apart.
 */
#include "manifest/zuna_form.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>
#include <variant>

namespace manifest {
namespace {

// Writes what `fill` writes into a fresh writer as one pack of z.
template <class Fill>
void pack(zuna::Zunarizer& z, Fill&& fill) {
  // The pack is appended to z only after fill has returned, so a nested pack is complete before
  // its parent takes it in. A fill that writes nothing still appends a pack, which is how an empty
  // list holds its position.
  zuna::Zunarizer inner;
  fill(inner);
  z.ZunarizePacked(inner);
}

template <class T, class Write>
void pack_list(zuna::Zunarizer& z, const std::vector<T>& items, Write write) {
  pack(z, [&](zuna::Zunarizer& inner) {
    for (const T& item : items) write(item, inner);
  });
}

void zunarize_text(const std::string& text, zuna::Zunarizer& z) { z.ZunarizeString(text); }
void zunarize_pointer(std::uint64_t ptr, zuna::Zunarizer& z) { z.ZunarizeUint(ptr); }

}  // namespace

void zunarize_type_field(const BuiltTypefield& field, zuna::Zunarizer& z) {
  pack(z, [&](zuna::Zunarizer& r) {
    r.ZunarizeUint8(field.slot);
    r.ZunarizeString(field.label);
    r.ZunarizeString(field.type);
  });
}

void zunarize_method_field(const BuiltMethodField& method, zuna::Zunarizer& z) {
  pack(z, [&](zuna::Zunarizer& r) {
    r.ZunarizeUint(method.ptr);
    r.ZunarizeUint8(method.code);
  });
}

void zunarize_executes(const BuiltInstructions& code, zuna::Zunarizer& z) {
  pack(z, [&](zuna::Zunarizer& r) {
    r.ZunarizeBytes(code.bin);
    r.ZunarizeString(code.hex);
    pack_list(r, code.assembly, zunarize_text);
  });
}

void zunarize_routine(const BuiltRoutine& routine, zuna::Zunarizer& z) {
  pack(z, [&](zuna::Zunarizer& r) {
    r.ZunarizeString(routine.name);
    // A method names its class where a routine names its kind.
    r.ZunarizeString(routine.class_name.empty() ? routine.kind : routine.class_name);
    pack_list(r, routine.accepts, zunarize_type_field);
    pack_list(r, routine.returns, zunarize_type_field);
    // The instructions form a pack of their own, so a routine has six entries whatever its code
    // holds.
    zunarize_executes(routine.executes, r);
    pack_list(r, routine.catches, zunarize_text);
  });
}

void zunarize_element_data(const ElementData& data, zuna::Zunarizer& z) {
  std::visit(
      [&z](const auto& d) {
        using T = std::decay_t<decltype(d)>;
        if constexpr (std::is_same_v<T, BuiltState>) {
          pack(z, [&](zuna::Zunarizer& r) {
            r.ZunarizeString(d.kind);
            pack_list(r, d.fields, zunarize_type_field);
          });
        } else if constexpr (std::is_same_v<T, BuiltRoutine>) {
          zunarize_routine(d, z);
        } else if constexpr (std::is_same_v<T, BuiltConstant>) {
          pack(z, [&](zuna::Zunarizer& r) {
            r.ZunarizeString(d.type);
            r.ZunarizeString(d.value);
          });
        } else if constexpr (std::is_same_v<T, BuiltTypedef>) {
          z.ZunarizeString(d.type);
        } else {
          // A new alternative of ElementData fails to compile here until it gets a branch of its
          // own.
          static_assert(std::is_same_v<T, BuiltClass>);
          pack(z, [&](zuna::Zunarizer& r) {
            r.ZunarizeString(d.name);
            pack_list(r, d.fields, zunarize_type_field);
            pack_list(r, d.methods, zunarize_method_field);
          });
        }
      },
      data);
}

namespace {

void zunarize_element_parts(std::optional<std::uint64_t> ptr, const Deps& deps, std::string_view kind,
                            const ElementData& data, zuna::Zunarizer& z) {
  pack(z, [&](zuna::Zunarizer& r) {
    if (ptr) {
      r.ZunarizeUint(*ptr);
    } else {
      // Null holds the first position when there is no pointer, so the dependencies stay second,
      // the kind third and the data fourth.
      r.ZunarizeNull();
    }
    pack_list(r, deps, zunarize_pointer);
    r.ZunarizeString(kind);
    zunarize_element_data(data, r);
  });
}

}  // namespace

void zunarize_element(const Element& element, zuna::Zunarizer& z) {
  zunarize_element_parts(element.ptr, element.deps, element.kind, element.data, z);
}

void zunarize_manifest(const Manifest& manifest, zuna::Zunarizer& z) {
  pack(z, [&](zuna::Zunarizer& r) {
    r.ZunarizeString(kManifestSyntax);
    pack(r, [](zuna::Zunarizer& engine) {
      engine.ZunarizeString(kEngineKind);
      pack(engine, [](zuna::Zunarizer&) {});
    });
    pack(r, [&](zuna::Zunarizer& elements) {
      // An element's pointer is its index, so the third element gets pointer 2 and reordering the
      // elements renumbers them. Dependencies and kind are worked out from the data here, while
      // zunarize_element writes those stored in its Element.
      for (std::uint64_t ptr = 0; ptr < manifest.elements.size(); ++ptr) {
        const ElementData& data = manifest.elements[ptr];
        zunarize_element_parts(ptr, element_deps(data), element_kind(data), data, elements);
      }
    });
  });
}

support::Bytes manifest_zuna_bytes(const Manifest& manifest) {
  zuna::Zunarizer z;
  zunarize_manifest(manifest, z);
  return z.Bytes();
}

}  // namespace manifest
