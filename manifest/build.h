#pragma once
// From a compiled module to its manifest. The elements stand in the order
// of the compile's element layout (codegen/element_order.h): the builder
// fills each place from the compiled module's tables and declarations, and
// takes every dependency pointer from that same layout. It never sees the
// syntax tree.
//
//   auto m = build_manifest(compiled, layout, BinFormat::HEX);
//   // m->elements[3]: the BuiltRoutine of "//clamp", its code as "0x..."
//
// Errors are compile errors without a place: "State persistent not defined"
// for a routine that touches a state kind the walk had not met (also
// ephemeral), "too many fields in Coin: 300" for a field list that one-byte
// slots cannot number. A compiled module that breaks its own tables (a
// function without code, a method its class does not list) aborts.
#include <string>
#include <vector>

#include "codegen/compiled_module.h"
#include "codegen/element_order.h"
#include "diagnostics/errors.h"
#include "manifest/formats.h"
#include "manifest/manifest.h"

namespace manifest {

// A routine's element holds its code as BIN, then in `format`; a method's
// accepts begin with "self" typed by its class, in place of its first
// declared argument.
diagnostics::LocatedResult<Manifest> build_manifest(const codegen::CompiledModule& module,
                                                    const codegen::ElementLayout& layout, BinFormat format);

}  // namespace manifest
