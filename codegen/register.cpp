/*
 * Writes a register as debug text, its four fields in declaration order.
 */
#include "codegen/register.h"

namespace codegen {

void debug_fmt(diagnostics::debug::Writer& w, const Register& reg) {
  w.record("Register")
      .field("id", reg.id)
      .field("ty", reg.ty)
      .field("var", reg.var)
      .field("constant", reg.constant);
}

}  // namespace codegen
