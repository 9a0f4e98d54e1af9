#pragma once
// Short builders for the code generator's tests.
#include <string>

#include "codegen/types.h"
#include "diagnostics/errors.h"
#include "volm/values/uint256.h"

namespace codegen::testing {

inline CodegenType T(TypeKind kind) { return CodegenType(kind); }

// 2^n for n in 0..255.
inline volm::values::Uint256 pow2(int n) {
  volm::values::Uint256 r(1);
  for (int i = 0; i < n; ++i) r = r + r;
  return r;
}

inline const volm::values::Uint256 kAllOnes = volm::values::Uint256() - volm::values::Uint256(1);

inline std::string message(const CompileError& e) { return diagnostics::compile_error_text(e); }

}  // namespace codegen::testing
