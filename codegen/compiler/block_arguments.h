#pragma once
// Arguments given a new value inside a block. An argument's register is
// made at its first use; one made inside an `if`, a loop or a state scope
// would lose its binding when the block closes, and the next read would
// load the argument afresh, without the value the block gave it. Such an
// argument is loaded once, before the body, so every later read sees the
// value last given.
//
//   endpoint invokable Bump(n U64, up Bool) -> (r U64):
//       if up:
//           n += 1          // Obtain n moves before the body
//       yield r n
#include <set>
#include <string>

#include "codegen/compiler/function_context.h"
#include "parser/ast_stmt.h"

namespace codegen::compiler {

// The names that statements nested in a block of the body give a whole new
// value: assignment and call targets, `++`/`--`, `observe` into existing
// variables, `x.Set(...)` and `x.make(...)` stored back. A field, element
// or entry store changes the value in place and is not counted.
std::set<std::string> names_set_in_blocks(const parser::Block& body);

// Loads, in argument order, each argument of the function that the body
// sets inside a block.
void load_arguments_set_in_blocks(const FunctionContext& ctx, const parser::Block& body);

}  // namespace codegen::compiler
