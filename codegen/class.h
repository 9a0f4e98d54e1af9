#pragma once
// A class of the module: a record type whose fields the VM addresses by
// one-byte slots and whose methods by one-byte method codes.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "codegen/ids.h"
#include "codegen/types.h"
#include "diagnostics/debug_text.h"

namespace codegen {

struct Field {
  std::string name;
  CodegenType ty;

  friend bool operator==(const Field&, const Field&) = default;
};

struct Class {
  ClassId id;
  // Unique in the module.
  std::string name;
  // In declaration order; the position is the field's slot.
  std::vector<Field> fields;
  // (name, method code), in the order the methods were added.
  std::vector<std::pair<std::string, std::uint8_t>> methods;

  friend bool operator==(const Class&, const Class&) = default;
};

// `Field { name: "a", ty: U64 }`;
// `Class { id: ClassId(0), name: "T", fields: [...], methods: [("get", 16)] }`.
void debug_fmt(diagnostics::debug::Writer& w, const Field& field);
void debug_fmt(diagnostics::debug::Writer& w, const Class& cls);

}  // namespace codegen
