/*
 * Writes fields and classes as debug text; a class record passes its fields on as a list, each
 * element being a Field with its own debug_fmt.
 */
#include "codegen/class.h"

namespace codegen {

void debug_fmt(diagnostics::debug::Writer& w, const Field& field) {
  w.record("Field").field("name", field.name).field("ty", field.ty);
}

void debug_fmt(diagnostics::debug::Writer& w, const Class& cls) {
  w.record("Class").field("id", cls.id).field("name", cls.name).field("fields", cls.fields).field("methods",
                                                                                                   cls.methods);
}

}  // namespace codegen
