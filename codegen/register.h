#pragma once
// A virtual register of the module: the value a function computes lives in
// one until the assembler maps it onto a VM register. Instructions carry
// copies; the module's register table holds the records themselves.
//
//   Register r{RegisterId(2), 5, CodegenType(TypeKind::U64), VariableId(1), std::nullopt};
//   diagnostics::debug::debug_text(r);
//   // Register { id: RegisterId(2), alloc: Some(5), ty: U64,
//   //            var: Some(VariableId(1)), constant: None }
#include <cstdint>
#include <optional>

#include "codegen/ids.h"
#include "codegen/types.h"
#include "diagnostics/debug_text.h"

namespace codegen {

struct Register {
  RegisterId id;
  // The VM register number: absent until the assembler numbers the copy.
  std::optional<std::uint64_t> alloc;
  CodegenType ty;
  // The variable whose current value it holds ("bound").
  std::optional<VariableId> var;
  // The module constant loaded into it.
  std::optional<std::uint64_t> constant;

  friend bool operator==(const Register&, const Register&) = default;
};

void debug_fmt(diagnostics::debug::Writer& w, const Register& reg);

}  // namespace codegen
