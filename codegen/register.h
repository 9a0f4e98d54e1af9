#pragma once
// A virtual register of the module: the value a function computes lives in
// one until the assembler maps it onto a VM register. The module's register
// table holds the records; instructions name them by id, and each
// function's RegisterNumbers gives their VM register numbers.
//
//   Register r{RegisterId(2), CodegenType(TypeKind::U64), VariableId(1), std::nullopt};
//   diagnostics::debug::debug_text(r);
//   // Register { id: RegisterId(2), ty: U64, var: Some(VariableId(1)),
//   //            constant: None }
#include <cstdint>
#include <optional>

#include "codegen/ids.h"
#include "codegen/types.h"
#include "diagnostics/debug_text.h"

namespace codegen {

struct Register {
  RegisterId id;
  CodegenType ty;
  // The variable whose current value it holds ("bound").
  std::optional<VariableId> var;
  // The module constant loaded into it.
  std::optional<std::uint64_t> constant;

  friend bool operator==(const Register&, const Register&) = default;
};

void debug_fmt(diagnostics::debug::Writer& w, const Register& reg);

}  // namespace codegen
