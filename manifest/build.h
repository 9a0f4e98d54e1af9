#pragma once
// From a compiled module to its manifest. The elements stand in the order
// of the compile's element layout (codegen/element_order.h): the builder
// fills each place from the compiled module's tables and the syntax tree,
// and takes every dependency pointer from that same layout.
//
//   auto m = build_manifest(compiled, files, layout, BinFormat::HEX);
//   // m->elements[3]: the BuiltRoutine of "//clamp", its code as "0x..."
//
// Errors are compile errors without a place: "State persistent not defined"
// for a routine that touches a state kind the walk had not met (also
// ephemeral), "too many fields in Coin: 300" for a field list that one-byte
// slots cannot number. A compiled module that breaks its own tables (a
// function without code, a method its class does not list) aborts.
#include <string>
#include <vector>

#include "codegen/element_order.h"
#include "codegen/exports.h"
#include "diagnostics/errors.h"
#include "manifest/formats.h"
#include "manifest/manifest.h"
#include "parser/ast.h"

namespace manifest {

using ArgList = std::vector<parser::Located<parser::ArgData>>;

// The element of one function (class_name empty) or method, code as BIN,
// deps its constant pointers. A method's accepts begin with "self" typed by
// its class, in place of its first declared argument.
diagnostics::CompileResult<BuiltRoutine> routine_element(const codegen::CompiledModule& module, const std::string& name,
                                                         const std::string& path, const ArgList& args,
                                                         const ArgList& returns, parser::FunctionKind kind,
                                                         const std::string& class_name);

diagnostics::LocatedResult<Manifest> build_manifest(const codegen::CompiledModule& module,
                                                    const std::vector<parser::ParsedFile>& files,
                                                    const codegen::ElementLayout& layout, BinFormat format);

// Compiles a module's files and builds its manifest; the compiler's errors
// come back unchanged ("no source files to compile" for none).
diagnostics::LocatedResult<Manifest> compile_manifest(const std::vector<parser::ParsedFile>& files, BinFormat format);

}  // namespace manifest
