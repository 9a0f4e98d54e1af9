#pragma once
// A value handed on: given to a call as an argument, stored into an element
// or an entry, or made part of a new value that is itself handed on. A
// class, array or map value read through fields, elements and entries is
// then the value its holder holds, a level never set held first
// (hold_levels), so that a change made to it through any path is seen
// through every other and nothing needs writing back.
//
//   bump(it: xs[i])      Getidx r xs i; Setidx xs i r; ... Setfld A 0 r
//   ys[0] = Box{c: b.c}  Getfld c b 0; Setfld b 0 c; Make n; Setfld n 0 c; ...
#include <optional>
#include <span>

#include "codegen/compiler/function_context.h"
#include "codegen/compiler/names.h"
#include "codegen/module.h"
#include "parser/ast_expr.h"

namespace codegen::compiler {

// A read through levels, a literal or an `append`: what
// codegen_shared_value compiles otherwise than as it reads.
bool is_held_form(const parser::LocatedExpr& expression);

// Whether codegen_shared_value of the expression reads a level through
// fields, elements or entries (also as a part of a new value), and so may
// set a level never set in its holder.
bool may_set_levels(const parser::LocatedExpr& expression);

// One register, refused at `single_at` otherwise. A new class, array or map
// value (a literal, `append`) has its parts handed on the same way; any
// other value is compiled as it reads.
diagnostics::LocatedResult<RegisterId> codegen_shared_value(const parser::LocatedExpr& expression,
                                                            const FunctionContext& ctx,
                                                            std::optional<RegisterId> receiver,
                                                            std::span<const CodegenType> expected_types,
                                                            diagnostics::Location single_at);

}  // namespace codegen::compiler
