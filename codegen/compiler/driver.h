#pragma once
// The compile driver: a module's parsed files become its symbol tables and
// compiled bodies (build_module), then its bytecode, listings and export
// tables (compile_module).
//
//   auto out = compile_module(files);
//   out->module.function_bytecode.at("//Avg");   // 04 00 00 04 01 01 65 ...
//   out->layout.elements[2];                     // what stands at pointer 2
//
// Errors: build_module reports every declaration and body error of a pass,
// each at its statement (or the place its compiler found) and with its
// file's name; a pass with errors ends the build. compile_module adds the
// deployer check and the back end's single errors, which have no place.
#include <cstdint>
#include <vector>

#include "codegen/element_order.h"
#include "codegen/exports.h"
#include "codegen/module.h"
#include "diagnostics/errors.h"
#include "parser/ast.h"

namespace codegen::compiler {

// What compile_module gives: the compiled module, and the element layout
// its pointers were resolved through, which the manifest builder follows.
struct CompileOutput {
  CompiledModule module;
  ElementLayout layout;
};

// Checks that every file names the first file's module, then declares the
// classes, functions and constants (pass 1), requires an endpoint, declares
// the class members (pass 2) and compiles every top-level statement
// (pass 3). "no source files to compile" for none; "invalid module:
// compiling module 'A', but file 'b.mirel' belongs to module 'B'" for a
// stranger, whatever else is wrong; "invalid module: no endpoints in module"
// after a clean pass 1 without one. A constant whose literal does not parse
// or whose type cannot be made ends the build with that error alone.
diagnostics::LocatedResult<CodegenModule> build_module(const std::vector<parser::ParsedFile>& files);

// Whether any listed function is not local (so a caller can reach it).
bool has_endpoints(const std::vector<ModuleFunction>& functions, const std::vector<FunctionId>& indexes);

// Whether compile_module reads each function's bytecode back into its
// listing: a manifest of BIN or HEX code without a `--debug` listing has
// no use for it, and the read is a good part of the compile.
enum class Listings : std::uint8_t { Skip, Make };

// Builds the module, requires a deployer where there is state ("missing
// deployer function"), lays the elements out in the manifest's order,
// assembles and optimizes every function and encodes it once: its
// bytecode, and decoded again, its listing (function_assembly is left
// empty with Listings::Skip). The same files give the same output every
// time.
diagnostics::LocatedResult<CompileOutput> compile_module(const std::vector<parser::ParsedFile>& files,
                                                         Listings listings = Listings::Make);
// compile_module's steps after build_module, on the module it built, which
// is left assembled and optimized.
diagnostics::LocatedResult<CompileOutput> compile_built_module(CodegenModule& module,
                                                               Listings listings = Listings::Make);

}  // namespace codegen::compiler
