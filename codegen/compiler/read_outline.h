#pragma once
// The outline of a module's parsed files (codegen/outline.h): the one
// reading of their top-level definitions that the element layout and the
// manifest work from.
//
//   auto outline = read_outline(files);
//   outline.routines[0];  // {"f", "invokable", "", {{"a", "u64"}}, {}} for
//                         // `endpoint invokable f(a U64)` written first
#include <vector>

#include "codegen/outline.h"
#include "parser/ast.h"

namespace codegen::compiler {

// Every file in order. Types keep the text they are written with; a
// method's kind is "local".
ModuleOutline read_outline(const std::vector<parser::ParsedFile>& files);

}  // namespace codegen::compiler
